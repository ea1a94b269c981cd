// Transcripts of the requests that hand records out as files: the recovery code, the backup
// file and its round trip through a restore into a fresh folder.
#include <gtest/gtest.h>

#include <regex>

#include "backup/backup.h"
#include "base/base64.h"
#include "base/json.h"
#include "service.h"
#include "service_test_util.h"
#include "vault/header.h"

namespace vault_service {
namespace {

using testing::cheap_vault;
using testing::drive;
using testing::flags_for;
using testing::kPassphrase;
using testing::TempDir;
using testing::call;
namespace json = vault_core::json;

// The JSON of an "ok" line.
Json answer_of(const std::string& line) {
  // A check that returns from the function can't be used here, because it returns a value. A null
  // Json comes back instead, and the callers' is_string and is_object assertions stop the test.
  EXPECT_TRUE(line.starts_with("ok ")) << line;
  if (!line.starts_with("ok ")) return nullptr;
  auto parsed = json::parse(std::string_view(line).substr(3));
  EXPECT_TRUE(parsed.has_value()) << line;
  return parsed ? *parsed : Json(nullptr);
}

using Entries = std::vector<std::pair<std::string, Json>>;

// The records are written through the vault directly, so their ids and contents are known
// beforehand. The driver then makes the backup from that folder, a second run restores it
// elsewhere, and the vault opened directly again shows what arrived.
TEST(FilesDriver, BackupSetUpMadeAndRestoredElsewhere) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  Entries stored;
  {
    // The vault lives only in this block, so it is closed before the driver opens the same folder.
    auto vault = cheap_vault(records, kPassphrase);
    for (const char* text : {"first statement", "second statement"}) {
      auto id = vault.put("statement", text, vault_core::as_bytes(std::string_view(text)),
                          Json::object());
      ASSERT_TRUE(id.has_value());
    }
    // The index is saved after both puts, since the driver learns of the two statements only from
    // what is in the folder.
    ASSERT_TRUE(vault.save_index().has_value());
    stored = vault.items("statement");
  }

  // The order carries the test: status and backup are asked while locked, then without a recovery
  // code, then with one, and again after the lock. Moving a request shifts the indexes used below.
  const auto lines = drive(flags_for(records),
                           "backup_status\n"
                           "unlock {\"passphrase\":\"correct horse\"}\n"
                           "make_backup\n"
                           "backup_status\n"
                           "setup_backup\n"
                           "setup_backup\n"
                           "backup_status\n"
                           "make_backup\n"
                           "lock\n"
                           "make_backup\n"
                           "setup_backup\n",
                           dir.path());
  ASSERT_EQ(lines.size(), 11u) << lines.front();
  // Answers 4 and 7 are missing from this list because they differ on each run: the new recovery
  // code and the sealed backup. They are checked by shape further down.
  const std::vector<std::pair<std::size_t, std::string>> fixed = {
      {0, "err Corvelle is locked"},
      {1, "ok null"},
      {2, "err backups aren't set up yet: create a recovery code first"},
      {3, "ok false"},
      {5, "err a recovery code already exists for these records"},
      {6, "ok true"},
      {8, "ok null"},
      {9, "err Corvelle is locked"},
      {10, "err Corvelle is locked"},
  };
  for (const auto& [at, text] : fixed) EXPECT_EQ(lines[at], text) << at;

  const Json code = answer_of(lines[4]);
  ASSERT_TRUE(code.is_string());
  const std::string code_text = code.get<std::string>();
  // One group of five and four more with a hyphen in front: 25 letters and digits, 29 characters
  // in all.
  EXPECT_TRUE(std::regex_match(code_text, std::regex("[A-Z0-9]{5}(-[A-Z0-9]{5}){4}")))
      << code_text;

  const Json file = answer_of(lines[7]);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file.size(), 2u);
  EXPECT_EQ(file.value("name", ""), "Corvelle backup 2024-03-31.corvelle");
  auto content = vault_core::base64::decode(file.value("b64", ""));
  ASSERT_TRUE(content.has_value());
  const std::string text(content->begin(), content->end());
  EXPECT_TRUE(text.starts_with("VAULT-BACKUP-1\n"));

  // The file, saved as the shell would, restores the same objects under their ids.
  const auto saved = dir.path() / "saved.corvelle";
  vault_core::testing::write_text(saved, text);
  const auto fresh = dir.path() / "elsewhere" / "Corvelle";
  // No unlock comes between the two requests, so "ok true" shows that a restore leaves the records
  // open and that the backup key came along with them.
  const auto restored = drive(flags_for(fresh),
                              "restore_backup {\"code\":\"" + code_text +
                                  "\",\"passphrase\":\"another long one\",\"data_b64\":\"@file:" +
                                  saved.string() + "\"}\n"
                                  "backup_status\n",
                              dir.path());
  EXPECT_EQ(restored, (std::vector<std::string>{"ok null", "ok true"}));
  // The restored folder opens with the passphrase given to the restore, not with the one the
  // source records use.
  auto reopened = vault_core::vault::Vault::unlock(fresh, "another long one");
  ASSERT_TRUE(reopened.has_value());
  const Entries again = reopened->items("statement");
  // The sizes must agree before the loop, which indexes both lists by the same position.
  ASSERT_EQ(again.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(again[i].first, stored[i].first);
    EXPECT_EQ(again[i].second, stored[i].second);
    // The contents are compared after opening, not as stored files, since the two folders are
    // under different passphrases. On a folder that already holds records, cheap_vault opens them.
    EXPECT_EQ(reopened->get(again[i].first).value(),
              cheap_vault(records, kPassphrase).get(stored[i].first).value());
  }
}

// A restore answers in its order whatever the file: records here, then a passphrase too short,
// then the backup's own texts. A backup of another length than its header states (cut short,
// or followed by zeros, or only its first lines) is one that was changed.
TEST(FilesDriver, RestoreOfABackupOfAnotherLengthAnswersInOrder) {
  TempDir dir;
  std::string code;
  vault_core::Bytes good;
  {
    Service s(Config{dir.path() / "source", {}, std::chrono::seconds(300)});
    s.opened(cheap_vault(dir.path() / "source", kPassphrase));
    code = call(s, "setup_backup", "{}").value().get<std::string>();
    good = vault_core::base64::decode(call(s, "make_backup", "{}").value()["b64"].get<std::string>()).value();
  }
  const std::string text(vault_core::as_text(good));
  vault_core::Bytes padded = good;
  // This adds 1 << 20 = 1,048,576 zero bytes after a backup that is otherwise whole.
  padded.resize(good.size() + (1 << 20));
  // "VAULT-BACKUP-1" and its line break take 15 characters, so the search from 15 finds the end of
  // the second line, and the + 1 keeps that line break: two whole lines remain.
  const std::string first_lines = text.substr(0, text.find('\n', 15) + 1);
  const vault_core::Bytes cut(good.begin(), good.end() - 1);
  const std::string kWrongCode = "that recovery code doesn't open this backup, or the file was changed";
  struct Case {
    const char* what;
    // This is only a view, so padded, cut and first_lines must outlive the cases.
    vault_core::ByteView file;
    std::string code;
    std::string passphrase;
    std::string answer;
  };
  // Every file here is bad, so the first two answers prove the order: "short" has 5 characters of
  // the 10 needed and is refused first, then "hello" is refused as a code, and only then does the
  // file itself count.
  const Case cases[] = {
      {"zeros after it, short passphrase", padded, code, "short", "Choose a passphrase of at least 10 characters for this device."},
      {"zeros after it, no code", padded, "hello", "long enough now", "a recovery code is 25 letters and digits, in five groups of five"},
      {"zeros after it", padded, code, "long enough now", kWrongCode},
      {"cut short", cut, code, "long enough now", kWrongCode},
      {"its first lines", vault_core::as_bytes(first_lines), code, "long enough now", kWrongCode},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so records left by one can't change the answer of the
    // next.
    Service s(Config{dir.path() / c.what, {}, std::chrono::seconds(300)});
    const Json args{{"code", c.code}, {"passphrase", c.passphrase}, {"data_b64", vault_core::base64::encode(c.file)}};
    EXPECT_EQ(s.call("restore_backup", args).error(), c.answer) << c.what;
    // A refused restore must not leave a records file, or the next try would be told that records
    // already exist.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / c.what / "VAULT")) << c.what;
  }
  Service s(Config{dir.path() / "restored", {}, std::chrono::seconds(300)});
  const Json args{{"code", code}, {"passphrase", "long enough now"}, {"data_b64", vault_core::base64::encode(good)}};
  // The unchanged backup opens with the same code, so the refusals above come from the altered
  // length. Repeating the same valid request then shows that existing records are refused before
  // anything else.
  EXPECT_EQ(s.call("restore_backup", args).value(), Json(nullptr));
  EXPECT_EQ(s.call("restore_backup", args).error(), "Corvelle already has records on this device");
}

// A folder whose records file is no records header is answered with the JSON reader's text, and
// nothing is left of the copy.
TEST(FilesDriver, AdoptingAFolderWhoseRecordsFileIsNoHeader) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  Service s(Config{records, {}, std::chrono::seconds(300)});
  // The second file is one byte, "x" in Base64. It gives the copy something beside the records
  // file that has to be cleared away.
  const Json files = Json::array({Json{{"path", "VAULT"}, {"b64", vault_core::base64::encode(vault_core::as_bytes("not a header"))}},
                                  Json{{"path", "objects/x.enc"}, {"b64", "eA=="}}});
  auto adopted = s.call("adopt_vault", Json{{"passphrase", "anything"}, {"files", files}});
  ASSERT_FALSE(adopted.has_value());
  // The expected text is taken from the header reader given the same content, so the test follows
  // its wording and fixes only the "bad data: " start.
  EXPECT_EQ(adopted.error(), vault_core::vault::read_header("not a header").error().text());
  EXPECT_TRUE(adopted.error().starts_with("bad data: ")) << adopted.error();
  EXPECT_FALSE(std::filesystem::exists(records));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Corvelle.incoming"));
}

// Records whose backup key an earlier version marked "unused": true are set up like any other:
// the status is true, a second setup is refused, and their backups open with the key's code.
TEST(FilesDriver, RecordsWithAKeyMarkedUnusedAreSetUp) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  std::string code;
  {
    auto v = cheap_vault(records, kPassphrase);
    code = vault_core::backup::set_up(v).value();
    const std::string key_id = v.items("backup-key")[0].first;
    // The key's bytes are read and put back unchanged under the same id; only the metadata gains
    // the mark, so the code returned by set_up still belongs to this key.
    const vault_core::Bytes key = v.get(key_id).value();
    ASSERT_TRUE(v.replace(key_id, key, Json{{"unused", true}}).has_value());
  }
  Service s(Config{records, {}, std::chrono::seconds(300)});
  ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
  EXPECT_EQ(call(s, "backup_status", "{}").value(), Json(true));
  EXPECT_EQ(call(s, "setup_backup", "{}").error(), "a recovery code already exists for these records");
  auto backup = call(s, "make_backup", "{}");
  ASSERT_TRUE(backup) << backup.error();
  Service fresh(Config{dir.path() / "restored", {}, std::chrono::seconds(300)});
  // The code comes from set_up, before the mark was added, so opening this backup shows that the
  // service went on using that key and made no new one.
  EXPECT_EQ(fresh.call("restore_backup", Json{{"code", code}, {"passphrase", "long enough now"}, {"data_b64", (*backup)["b64"]}})
                .value(),
            Json(nullptr));
  EXPECT_EQ(call(fresh, "backup_status", "{}").value(), Json(true));
}

// The passphrase changed through a backup, as the README tells it: the restored records open with
// the new passphrase alone, keep the recovery code (the code written down opens the backups saved
// after), and the folder moved aside still opens with the old passphrase until it is deleted.
TEST(FilesDriver, APassphraseChangedThroughABackupKeepsTheRecoveryCode) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle", aside = dir.path() / "Corvelle moved aside";
  { auto v = cheap_vault(records, kPassphrase); }
  std::string code;
  Json backup;
  {
    // The service is gone at the end of this block, before its folder is renamed. Only the code
    // and the backup are carried out of it.
    Service s(Config{records, {}, std::chrono::seconds(300)});
    ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
    auto made = call(s, "setup_backup", "{}");
    ASSERT_TRUE(made && made->is_string()) << (made ? made->dump() : made.error());
    code = made->get<std::string>();
    auto saved = call(s, "make_backup", "{}");
    ASSERT_TRUE(saved) << saved.error();
    backup = *saved;
  }
  // The move has to come before the restore, which refuses a folder that already has records.
  std::filesystem::rename(records, aside);

  Service s(Config{records, {}, std::chrono::seconds(300)});
  ASSERT_EQ(s.call("restore_backup", Json{{"code", code}, {"passphrase", "a new passphrase"}, {"data_b64", backup["b64"]}})
                .value(),
            Json(nullptr));
  // The restore left the records open, so they are locked first; otherwise the two unlocks below
  // would not show which passphrase opens them.
  ASSERT_TRUE(call(s, "lock", "{}"));
  EXPECT_FALSE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
  ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"a new passphrase"})"));
  EXPECT_EQ(call(s, "backup_status", "{}").value(), Json(true));
  EXPECT_EQ(call(s, "setup_backup", "{}").error(), "a recovery code already exists for these records");
  auto after = call(s, "make_backup", "{}");
  ASSERT_TRUE(after) << after.error();
  Service elsewhere(Config{dir.path() / "elsewhere", {}, std::chrono::seconds(300)});
  // The code dates from before the passphrase change and this backup from after it, so the
  // recovery key was carried over and not made anew.
  EXPECT_EQ(elsewhere.call("restore_backup", Json{{"code", code}, {"passphrase", "another one again"}, {"data_b64", (*after)["b64"]}})
                .value(),
            Json(nullptr));

  Service old(Config{aside, {}, std::chrono::seconds(300)});
  EXPECT_TRUE(call(old, "unlock", R"({"passphrase":"correct horse"})"));
}

}  // namespace
}  // namespace vault_service
