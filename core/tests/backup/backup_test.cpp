/*
 * Checks the way from an open vault to a backup file and back. Setting up creates a recovery code
 * and stores a key derived from it among the records; a backup is then sealed with that key, and a
 * restore derives the same key from the typed code and the salt in the file. The file is a magic
 * line, a header line of JSON and a sealed payload, and the seal also covers the header line byte
 * for byte. The tests cover the round trip, damaged and forged files, restores that are refused or
 * killed, and what is left on disk afterwards.
 */
#include "backup/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "backup/reading.h"
#include "base/base64.h"
#include "vault/seal.h"
#include "../vault/vault_test_util.h"

namespace vault_core::backup {
namespace {

namespace fs = std::filesystem;
using vault::Json;
using vault::kTestKdf;
using vault::Vault;
using vault_core::testing::TempFolder;

// Gives a comparable text for success too, so a test that expects an error and gets none fails
// with a readable message instead of reading an error that isn't there.
std::string error_text(const auto& result) {
  return result.has_value() ? std::string("(no error)") : result.error().text();
}

// Everything in the folder beside `target` whose name mentions it: staging leftovers.
std::set<std::string> beside(const fs::path& target) {
  std::set<std::string> out;
  // A staging folder such as ".target.restore-00112233445566ff" contains the name "target" and is
  // caught, while the target itself is skipped. The parent folder must exist, or the iterator
  // throws.
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path().filename() != target.filename() &&
        e.path().filename().string().find(target.filename().string()) != std::string::npos)
      out.insert(e.path().filename().string());
  return out;
}

TEST(RecoveryCode, NewCodesAreFiveGroupsOfFive) {
  // The class holds 32 characters, the ten digits and the letters without I, L, O and U, so each
  // character can carry 5 bits and a code of 25 up to 125.
  const std::regex form("[0-9A-HJKMNP-TV-Z]{5}(-[0-9A-HJKMNP-TV-Z]{5}){4}");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string code = new_recovery_code();
    EXPECT_TRUE(std::regex_match(code, form)) << code;
    std::string plain = code;
    std::erase(plain, '-');
    EXPECT_EQ(normalise_code(code).value(), plain);
    seen.insert(code);
  }
  // A repeated code would collapse in the set and leave fewer than 20.
  EXPECT_EQ(seen.size(), 20u);
}

// Case, dashes and white space carry no meaning, including the no-break space U+00A0 and the
// ideographic space U+3000. Whatever passes comes out as one canonical text, which matters because
// the key is derived from it.
TEST(RecoveryCode, NormaliseAcceptsWhatPeopleTypeAndRefusesTheRest) {
  const std::string canonical = "ABCDE0123FGHJK456MNPQ789Z";
  const char* accepted[] = {
      "ABCDE-0123F-GHJK4-56MNP-Q789Z",
      "abcde-0123f-ghjk4-56mnp-q789z",
      "ABCDE0123FGHJK456MNPQ789Z",
      "ABCDE 0123F\tGHJK4\n56MNP\u00a0Q789Z",
      "  abcde--0123f - ghjk4 56mnp q789z \u3000",
      "ABCDEO123FGHJK456MNPQ789Z",  // O read as zero
  };
  for (const char* text : accepted) EXPECT_EQ(normalise_code(text).value_or("(refused)"), canonical) << text;
  EXPECT_EQ(normalise_code("iIlL0-00000-00000-00000-00000").value(), "1111000000000000000000000");

  // Only dashes and white space separate groups; a dot or underscore is refused, not skipped. The
  // stray byte \xff follows a complete code, which shows that trailing bytes that aren't valid
  // text count too.
  const char* refused[] = {
      "ABCDE-0123F-GHJK4-56MNP-Q789U",     // U is not in the alphabet
      "ABCDE-0123F-GHJK4-56MNP-Q789",      // 24
      "ABCDE-0123F-GHJK4-56MNP-Q789ZZ",    // 26
      "ABCDE_0123F-GHJK4-56MNP-Q789Z",     // underscore
      "ABCDE-0123F-GHJK4-56MNP-Q789\u00e9",  // é
      "ABCDE.0123F.GHJK4.56MNP.Q789Z",
      "hello",
      "",
      "ABCDE-0123F-GHJK4-56MNP-Q789Z\xff",
  };
  for (const char* text : refused) {
    auto r = normalise_code(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().text(), "a recovery code is 25 letters and digits, in five groups of five");
  }
}

// A folder with a few records of different shapes.
struct Records {
  // Declared before the vault because the vault is created inside it; members are destroyed in
  // reverse order, so the folder outlives the vault.
  TempFolder tmp;
  Vault vault = Vault::create_with(tmp / "records", "old pass", kTestKdf).value();
  Records() {
    EXPECT_TRUE(vault.put("statement-file", "march.pdf", as_bytes("%PDF-1.4 \x01\x02"),
                          Json{{"sha256", "ab"}, {"pages", 99}}));
    // Empty content and null metadata: the smallest record a backup has to carry.
    EXPECT_TRUE(vault.put("statement", "march", Bytes{}, nullptr));
    Bytes binary(3000);
    // The product wraps at 256, and as 7 is odd, every byte value turns up, zero included. This
    // would expose any step that treated the data as text.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(vault.put_with_id("0123456789ABCDEF0123456789ABCDEF", "profiles", "profiles", binary,
                                  Json{{"zeta", {1, 2}}, {"alpha", nullptr}}));
  }
};

TEST(Backup, SetUpOnceAndBackupsNeedIt) {
  Records r;
  EXPECT_FALSE(is_set_up(r.vault));
  EXPECT_EQ(error_text(make_backup(r.vault)), "backups aren't set up yet: create a recovery code first");
  auto code = set_up_with(r.vault, kTestKdf);
  ASSERT_TRUE(code.has_value()) << error_text(code);
  EXPECT_TRUE(is_set_up(r.vault));
  auto keys = r.vault.items("backup-key");
  ASSERT_EQ(keys.size(), 1u);
  // The key's extra metadata is an empty object: its entry holds kind, name and size alone.
  EXPECT_EQ(keys[0].second, (Json{{"kind", "backup-key"}, {"name", "backup-key"}, {"size", keys[0].second["size"]}}));
  EXPECT_EQ(error_text(set_up_with(r.vault, kTestKdf)), "a recovery code already exists for these records");
  // Three records from the fixture and the backup key, which is an ordinary record and so travels
  // in each backup.
  EXPECT_EQ(r.vault.items().size(), 4u);
  // Making a backup changes nothing in the records.
  const auto before = r.vault.items();
  const Bytes file = make_backup(r.vault).value();
  EXPECT_EQ(r.vault.items(), before);
  EXPECT_TRUE(restore_with(file, *code, r.tmp / "restored", "p", kTestKdf).has_value());
  // The stored key is compact JSON with its members in order.
  std::string stored(as_text(r.vault.get(keys[0].first).value()));
  EXPECT_TRUE(std::regex_match(stored, std::regex(R"(\{"salt":"[A-Za-z0-9+/]{22}==","key":"[A-Za-z0-9+/]{43}=","params":\{"n":1024,"r":1,"p":1\}\})"))) << stored;
}

TEST(Backup, FileFormAndRoundTrip) {
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes file = make_backup(r.vault).value();
  std::string_view text = as_text(file);
  ASSERT_TRUE(text.starts_with("VAULT-BACKUP-1\n"));
  // 15 is the length of the magic line, 14 characters and its line feed. Starting there finds the
  // end of the header line rather than that of the magic line.
  std::size_t eol = text.find('\n', 15);
  std::string line(text.substr(15, eol - 15));
  std::string salt = json::parse(as_text(r.vault.get(r.vault.items("backup-key")[0].first).value()))
                         .value()["salt"].get<std::string>();
  // Exactly five members, in this order, and nothing else.
  EXPECT_EQ(line, R"({"format":1,"kdf":"scrypt","kdf_params":{"n":1024,"r":1,"p":1},"salt":")" + salt +
                      R"(","objects":4})");
  // check_start answers with the offset of the sealed payload, one past the header's line feed.
  EXPECT_EQ(check_start(file), eol + 1);

  // The payload: every object in ascending id order, members data, id, meta.
  auto key = derive(code, base64::decode(salt).value(), kTestKdf).value();
  // The header line goes in as the data bound to the seal, without its line feed. The payload
  // opens only if these are exactly the bytes that were used when sealing.
  auto payload = vault::open(key, as_bytes(text.substr(eol + 1)), as_bytes(line));
  ASSERT_TRUE(payload.has_value());
  EXPECT_TRUE(as_text(*payload).starts_with(R"({"objects":[{"data":")"));
  Json objects = json::parse(as_text(*payload)).value()["objects"];
  auto items = r.vault.items();
  ASSERT_EQ(objects.size(), items.size());
  // The comparison goes index by index, so it checks the order of the objects as well as their
  // contents.
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(objects[i]["id"], items[i].first);
    EXPECT_EQ(objects[i]["meta"], items[i].second);
    EXPECT_EQ(objects[i]["data"], base64::encode(r.vault.get(items[i].first).value()));
  }

  // Restored with the code into a new folder: same ids, metadata and bytes; new passphrase.
  std::string typed = code;
  // The code is typed back in lower case to show that a restore normalises it. The cast to
  // unsigned char is needed because tolower is undefined for negative values.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fs::path target = r.tmp / "restored";
  auto restored = restore_with(file, typed, target, "new pass", kTestKdf);
  ASSERT_TRUE(restored.has_value()) << error_text(restored);
  EXPECT_EQ(restored->folder(), target);
  EXPECT_EQ(restored->items(), items);
  for (const auto& [id, meta] : items) EXPECT_EQ(restored->get(id).value(), r.vault.get(id).value()) << id;
  EXPECT_TRUE(is_set_up(*restored));
  EXPECT_TRUE(beside(target).empty());

  auto reopened = Vault::unlock(target, "new pass");
  ASSERT_TRUE(reopened.has_value()) << error_text(reopened);
  EXPECT_EQ(reopened->items(), items);
  // The passphrase of the original records does not carry over; the restored folder has only the
  // new one.
  EXPECT_EQ(error_text(Vault::unlock(target, "old pass")), "could not open: wrong key, or the object was altered");

  // A backup of the restored folder opens with the same code.
  Bytes again = make_backup(*reopened).value();
  EXPECT_TRUE(restore_with(again, code, r.tmp / "third", "p3", kTestKdf).has_value());
}

// Builds a backup file around any header line and payload, sealed properly with the code.
Bytes forge(const std::string& line, const std::string& payload, const std::string& code,
            const std::string& salt_b64, vault::KdfParams params = kTestKdf) {
  // The salt and parameters must match those written in `line`, since a restore derives its key
  // from the header. With both in step the seal opens, and the test reaches the checks that come
  // after it.
  auto key = derive(code, base64::decode(salt_b64).value(), params).value();
  Bytes sealed = vault::seal(key, as_bytes(payload), as_bytes(line));
  std::string head = "VAULT-BACKUP-1\n" + line + "\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

// One text for two causes: a seal that doesn't open cannot tell a wrong key from changed bytes.
const std::string kWrongCode = "that recovery code doesn't open this backup, or the file was changed";

// What the piece-by-piece check of a file's seal answers, given the file in pieces of `piece`
// bytes: the error of its start, "opens", or the wrong-code text.
std::string checked(ByteView file, std::string_view code, std::size_t piece) {
  // The start is cut to the file's own size when that is smaller than the limit, as first() must
  // not reach past the end.
  auto check = PayloadCheck::begin(file.first(std::min(file.size(), kMostStartBytes)), code);
  if (!check) return check.error().text();
  // The pieces run from byte 0, so the check sees the magic and header lines again before the
  // payload. `piece` must be above zero or the loop would not advance.
  for (std::size_t at = 0; at < file.size(); at += piece)
    check->add(file.subspan(at, std::min(piece, file.size() - at)));
  return check->opens() ? "opens" : kWrongCode;
}

TEST(Backup, RestoreRefusesDamagedOrForeignFilesBeforeWritingAnything) {
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes good = make_backup(r.vault).value();
  std::string text(as_text(good));
  std::size_t eol = text.find('\n', 15);
  std::string line = text.substr(15, eol - 15);
  std::string salt = json::parse(line).value()["salt"].get<std::string>();
  std::string other_code = new_recovery_code();

  // Replaces the first match, which lies in the header because the header precedes the sealed
  // bytes. `from` must occur in the file: with no match, replace() throws.
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return to_bytes(t);
  };
  const std::string kNotABackup = "this isn't a Corvelle backup file";
  // Left open after "objects": so that each forged case can add its own count and closing brace,
  // as in "2}".
  const std::string header_of = R"({"format":1,"kdf":"scrypt","kdf_params":{"n":1024,"r":1,"p":1},"salt":")" + salt + R"(","objects":)";
  struct Case {
    std::string what;
    Bytes file;
    std::string code;
    std::string error;
  };
  Bytes altered = good;
  // Flips a single bit inside the sealed payload, 40 bytes from the end; the header stays as it
  // was.
  altered[altered.size() - 40] ^= 0x10;
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes longer = good;
  longer.push_back(0);
  Bytes padded = good;
  padded.resize(good.size() + 100000);
  // The expected errors show the order of the checks. A start that doesn't parse is no backup; a
  // malformed code is reported before the seal is tried, as the padded file with "hello" shows. A
  // header that still parses but has other bytes, such as one extra blank, fails at the seal. The
  // forged files open and are refused for their contents: a count of 2 with one object, or ids
  // that differ only in case, which would share one file on a file system that ignores case.
  const Case cases[] = {
      {"another code", good, other_code, kWrongCode},
      {"not a code", good, "hello", "a recovery code is 25 letters and digits, in five groups of five"},
      {"empty file", {}, code, kNotABackup},
      {"magic line only", to_bytes("VAULT-BACKUP-1\n"), code, kNotABackup},
      {"magic without its line feed", to_bytes("VAULT-BACKUP-1"), code, kNotABackup},
      {"other magic", edit("VAULT-BACKUP-1", "VAULT-BACKUP-2"), code, kNotABackup},
      {"no second line feed", to_bytes("VAULT-BACKUP-1\n" + line), code, kNotABackup},
      {"header with one extra blank", edit("\"kdf\":", "\"kdf\": "), code, kWrongCode},
      {"header not JSON", edit("{\"format\"", "{format\""), code, kNotABackup},
      {"format 2", edit("\"format\":1", "\"format\":2"), code, kNotABackup},
      {"kdf Scrypt", edit("\"kdf\":\"scrypt\"", "\"kdf\":\"Scrypt\""), code, kNotABackup},
      {"salt not Base64", edit("\"salt\":\"", "\"salt\":\"!"), code, kNotABackup},
      {"objects missing", edit(",\"objects\":4", ""), code, kNotABackup},
      {"unusable parameters", edit("\"n\":1024", "\"n\":1000"), code, "unknown records format"},
      {"payload byte changed", altered, code, kWrongCode},
      {"cut short", truncated, code, kWrongCode},
      {"a byte more", longer, code, kWrongCode},
      {"zeros after it", padded, code, kWrongCode},
      {"a member added to the header", edit(",\"objects\":4", ",\"objects\":4,\"payload_bytes\":1"), code,
       kWrongCode},
      {"zeros after it, not a code", padded, "hello", "a recovery code is 25 letters and digits, in five groups of five"},
      {"payload not JSON", forge(header_of + "0}", "{\"objects\":[", code, salt), code, kNotABackup},
      {"objects not a list", forge(header_of + "0}", "{\"objects\":{}}", code, salt), code, kNotABackup},
      {"no objects member", forge(header_of + "0}", "{}", code, salt), code, kNotABackup},
      {"count differs", forge(header_of + "2}", "{\"objects\":[{\"id\":\"" + std::string(32, 'a') + "\"}]}", code, salt), code, kNotABackup},
      {"last entry's data not Base64",
       forge(header_of + "2}", "{\"objects\":[{\"data\":\"eA==\",\"id\":\"" + std::string(32, 'a') +
                                   "\",\"meta\":{}},{\"data\":\"eA=\",\"id\":\"" + std::string(32, 'b') + "\"}]}",
             code, salt),
       code, kNotABackup},
      {"id not a string",
       forge(header_of + "2}", "{\"objects\":[{\"data\":\"\",\"id\":\"" + std::string(32, 'a') +
                                   "\"},{\"data\":\"\",\"id\":7}]}", code, salt),
       code, kNotABackup},
      {"an id twice",
       forge(header_of + "2}", "{\"objects\":[{\"data\":\"eA==\",\"id\":\"" + std::string(32, 'a') +
                                   "\"},{\"data\":\"eQ==\",\"id\":\"" + std::string(32, 'a') + "\"}]}",
             code, salt),
       code, kNotABackup},
      {"ids that differ only in letter case",
       forge(header_of + "3}", "{\"objects\":[{\"data\":\"\",\"id\":\"" + std::string(32, 'b') +
                                   "\"},{\"data\":\"eA==\",\"id\":\"" + std::string(31, 'a') + "A" +
                                   "\"},{\"data\":\"eQ==\",\"id\":\"" + std::string(32, 'a') + "\"}]}",
             code, salt),
       code, kNotABackup},
      {"id naming another folder",
       forge(header_of + "1}", "{\"objects\":[{\"data\":\"\",\"id\":\"../../../../../../../tmp/xxxxxxxxxx\"}]}", code, salt),
       code, "bad data: bad object id"},
  };
  for (const auto& c : cases) {
    // The same path serves every case, which works because no refused restore may leave it behind.
    fs::path target = r.tmp / "target";
    auto restored = restore_with(c.file, c.code, target, "new pass", kTestKdf);
    EXPECT_EQ(error_text(restored), c.error) << c.what;
    EXPECT_FALSE(fs::exists(target)) << c.what;
    EXPECT_TRUE(beside(target).empty()) << c.what;
    // Checked a piece at a time, the file's seal opens exactly when the restore gets past it,
    // and what fails before the seal fails the same way.
    for (std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      const std::string seal = checked(c.file, c.code, piece);
      // An opened seal doesn't mean a good file: the forged payloads open here and are refused by
      // the restore later, with a different error.
      if (seal == "opens") EXPECT_NE(c.error, kWrongCode) << c.what;
      else EXPECT_EQ(seal, c.error) << c.what << ", pieces of " << piece;
    }
  }

  // Entries that lack data or meta still restore: empty bytes, no metadata beyond the size.
  std::string id(32, 'c');
  // The header counts one object and the payload holds one with an id alone, so the count agrees
  // and only the absent members are tested.
  auto sparse = restore_with(forge(header_of + "1}", "{\"objects\":[{\"id\":\"" + id + "\"}]}", code, salt),
                             code, r.tmp / "sparse", "p", kTestKdf);
  ASSERT_TRUE(sparse.has_value()) << error_text(sparse);
  EXPECT_EQ(sparse->items()[0].second, (Json{{"kind", ""}, {"name", ""}, {"size", 0}}));
}

// The earlier build wrote a sixth member last in the header line, the length of the sealed
// payload. Readers pass over it and the line is sealed as written, so its backups restore;
// its value changed is a header line changed.
TEST(Backup, ABackupOfTheEarlierBuildRestores) {
  Records r;
  const std::string code = set_up_with(r.vault, kTestKdf).value();
  const std::string text(as_text(make_backup(r.vault).value()));
  const std::size_t eol = text.find('\n', 15);
  const std::string line = text.substr(15, eol - 15);
  const std::string salt = json::parse(line).value()["salt"].get<std::string>();
  auto key = derive(code, base64::decode(salt).value(), kTestKdf).value();
  // The payload is opened and sealed again below because the seal covers the header line; adding
  // the member to a finished file would only give the wrong-code error.
  const std::string payload(as_text(vault::open(key, as_bytes(text.substr(eol + 1)), as_bytes(line)).value()));
  // The member counts sealed bytes, which are the plain payload plus the fixed overhead of a seal.
  const std::string length = std::to_string(payload.size() + vault::kSealOverhead);
  const std::string earlier_line = R"({"format":1,"kdf":"scrypt","kdf_params":{"n":1024,"r":1,"p":1},"salt":")" + salt +
                                   R"(","objects":4,"payload_bytes":)" + length + "}";
  const Bytes earlier = forge(earlier_line, payload, code, salt);

  EXPECT_EQ(check_start(earlier), 15 + earlier_line.size() + 1);
  EXPECT_EQ(checked(earlier, code, 4096), "opens");
  auto restored = restore_with(earlier, code, r.tmp / "restored", "new pass", kTestKdf);
  ASSERT_TRUE(restored.has_value()) << error_text(restored);
  EXPECT_EQ(restored->items(), r.vault.items());
  for (const auto& [id, meta] : r.vault.items()) EXPECT_EQ(restored->get(id).value(), r.vault.get(id).value()) << id;
  EXPECT_TRUE(is_set_up(*restored));

  std::string changed(as_text(earlier));
  // 16 is the length of "payload_bytes" with its two quotes and the colon, so name and number are
  // replaced together. The header still parses and the member is passed over, which leaves the
  // seal to notice the change.
  changed.replace(changed.find("\"payload_bytes\":" + length), 16 + length.size(), "\"payload_bytes\":1");
  EXPECT_EQ(error_text(restore_with(as_bytes(changed), code, r.tmp / "changed", "p", kTestKdf)), kWrongCode);
  EXPECT_EQ(checked(as_bytes(changed), code, 4096), kWrongCode);
  EXPECT_FALSE(fs::exists(r.tmp / "changed"));
}

TEST(Backup, RestoreOverExistingRecordsIsRefusedAndWritesNothing) {
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes file = make_backup(r.vault).value();
  TempFolder other;
  auto existing = Vault::create_with(other.path(), "theirs", kTestKdf).value();
  ASSERT_TRUE(existing.put("statement", "theirs", as_bytes("keep me"), nullptr));
  // Pairs each path with its size, or 0 for a folder, so that a file added, removed or resized by
  // the refused restore shows up in the comparison.
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(other.path()))
      names.insert(e.path().string() + " " + std::to_string(e.is_regular_file() ? fs::file_size(e.path()) : 0));
    return names;
  };
  auto before = listing();
  EXPECT_EQ(error_text(restore_with(file, code, other.path(), "p", kTestKdf)), "records already exist here");
  EXPECT_EQ(listing(), before);
  // The existing records still open with their own passphrase and hold their single item.
  EXPECT_EQ(Vault::unlock(other.path(), "theirs").value().items().size(), 1u);
}

TEST(Backup, RestoreIntoAFolderLeftByAnEarlierAttempt) {
  // A folder that exists but holds no "VAULT" (a creation cut short, unrelated files) takes
  // the restored records beside what it holds.
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes file = make_backup(r.vault).value();
  fs::path target = r.tmp / "target";
  fs::create_directories(target / "objects");
  // A well-formed object name from an earlier attempt. It must not turn up among the restored
  // items, whereas the unrelated notes.txt has to survive.
  vault::testing::write_text(target / "objects" / (std::string(32, 'f') + ".enc"), "stale");
  vault::testing::write_text(target / "notes.txt", "mine");
  auto restored = restore_with(file, code, target, "p", kTestKdf);
  ASSERT_TRUE(restored.has_value()) << error_text(restored);
  EXPECT_EQ(Vault::unlock(target, "p").value().items(), r.vault.items());
  EXPECT_EQ(vault::testing::read_text(target / "notes.txt"), "mine");
  EXPECT_TRUE(beside(target).empty());
}

TEST(Backup, InterruptedRestoreLeavesNoPartialRecords) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp / "records", "p", kTestKdf).value();
  // Sixty objects of 100 to 159 bytes give the restore many files to write, and so many points at
  // which it can be cut off.
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(v.put("statement", std::to_string(i), to_bytes(std::string(100 + i, 'x')), nullptr));
  std::string code = set_up_with(v, kTestKdf).value();
  Bytes file = make_backup(v).value();
  auto items = v.items();

  // Seeded afresh on each run, so repeated runs stop the restore at different moments.
  std::mt19937 rng(std::random_device{}());
  int complete = 0, absent = 0;
  for (int round = 0; round < 6; ++round) {
    fs::path target = tmp / ("target" + std::to_string(round));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors or exit handlers; otherwise it
    // could remove the temporary folder that the parent is still using.
    if (child == 0) _exit(restore_with(file, code, target, "new", kTestKdf).has_value() ? 0 : 1);
    // Waits between 0 and 0.2 seconds, so the kill may come before, during or after the restore.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that finished before the signal must have succeeded. One that was killed has no exit
    // status to check. Until waitpid the ended child keeps its process id, so the kill cannot hit
    // another process.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    // "VAULT" is the sign of a complete restore: once it exists, every item must be there. This
    // holds only if it is put in place after the objects.
    if (fs::exists(target / "VAULT")) {
      ++complete;
      auto back = Vault::unlock(target, "new");
      ASSERT_TRUE(back.has_value()) << error_text(back);
      EXPECT_EQ(back->items(), items);
    } else {
      // No records there: a new attempt runs and brings everything back.
      ++absent;
      auto again = restore_with(file, code, target, "new", kTestKdf);
      ASSERT_TRUE(again.has_value()) << error_text(again);
      EXPECT_EQ(again->items(), items);
    }
  }
  // How the rounds split between the two outcomes depends on timing, so only their sum is fixed.
  EXPECT_EQ(complete + absent, 6);
}

}  // namespace
}  // namespace vault_core::backup

namespace vault_core::backup {
namespace {

TEST(Backup, RestoredRecordsAreTheOwnersAlone) {
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes file = make_backup(r.vault).value();
  // The second round starts from a folder made with the process's default permissions, which the
  // restore has to narrow to the owner.
  for (bool existing : {false, true}) {
    fs::path target = r.tmp / (existing ? "existing" : "new");
    if (existing) fs::create_directories(target);
    auto restored = restore_with(file, code, target, "p", kTestKdf);
    ASSERT_TRUE(restored.has_value()) << error_text(restored);
    for (const auto& e : fs::recursive_directory_iterator(target)) {
      // Looks at the entry itself rather than at what a symbolic link points to. Folders must be
      // 0700 and files 0600.
      auto perms = fs::symlink_status(e.path()).permissions();
      EXPECT_EQ(perms, e.is_directory() ? fs::perms::owner_all
                                        : fs::perms::owner_read | fs::perms::owner_write)
          << e.path();
    }
    // The iterator lists only what is inside the target, so the folder itself needs its own check.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all);
  }
}

// Records that an earlier version stored with a key marked "unused": true are set up, and a
// backup of them opens with that key's code.
TEST(Backup, AKeyMarkedUnusedIsSetUp) {
  TempFolder tmp;
  std::string code;
  {
    // The inner scope ends this vault before the folder is unlocked again, so what follows is read
    // from disk.
    Vault v = Vault::create_with(tmp / "records", "old pass", kTestKdf).value();
    code = set_up_with(v, kTestKdf).value();
    const std::string key_id = v.items("backup-key")[0].first;
    const Bytes key = v.get(key_id).value();
    // The key's bytes go back unchanged and only the metadata gains the mark, so the code from the
    // set-up still fits.
    ASSERT_TRUE(v.replace(key_id, key, Json{{"unused", true}}).has_value());
  }
  auto reopened = Vault::unlock(tmp / "records", "old pass");
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
  EXPECT_EQ(reopened->items("backup-key")[0].second["unused"], true);
  EXPECT_TRUE(is_set_up(*reopened));
  // The mark does not make room for a second key: set-up is refused and one key remains.
  EXPECT_EQ(error_text(set_up_with(*reopened, kTestKdf)), "a recovery code already exists for these records");
  ASSERT_EQ(reopened->items("backup-key").size(), 1u);
  const Bytes file = make_backup(*reopened).value();
  EXPECT_TRUE(restore_with(file, code, tmp / "restored", "p", kTestKdf).has_value());
}

// A backup holds every record or is not made: a record that cannot be read fails it with the
// store's own error.
TEST(Backup, ARecordThatCannotBeReadFailsTheBackup) {
  struct Case {
    const char* what;
    std::string kind;
    bool remove;  // else one bit of the file is flipped
    std::string text;
  };
  const std::string gone = "i/o: No such file or directory";
  const std::string altered = "could not open: wrong key, or the object was altered";
  const Case cases[] = {
      {"imported file gone", "statement-file", true, gone},
      {"statement altered", "statement", false, altered},
      {"backup key gone", "backup-key", true, gone},
      {"backup key altered", "backup-key", false, altered},
  };
  for (const Case& c : cases) {
    Records r;
    ASSERT_TRUE(set_up_with(r.vault, kTestKdf).has_value());
    // Each kind used here has exactly one record in the fixture, so index 0 is the one meant.
    const fs::path file = r.vault.path(r.vault.items(c.kind)[0].first);
    if (c.remove) {
      fs::remove(file);
    } else {
      std::string sealed = vault::testing::read_text(file);
      // Changes the lowest bit of the last byte. The length stays the same, so it is the seal that
      // has to fail.
      sealed[sealed.size() - 1] ^= 0x01;
      vault::testing::write_text(file, sealed);
    }
    // The missing or altered backup key is reported with the store's error and not as "backups
    // aren't set up yet", since the key is still listed among the records.
    EXPECT_EQ(error_text(make_backup(r.vault)), c.text) << c.what;
  }
}

// A file that is not a backup is known from its first bytes, whatever follows them.
TEST(Backup, AFileIsKnownNotToBeABackupFromItsStart) {
  Records r;
  const std::string code = set_up_with(r.vault, kTestKdf).value();
  const Bytes good = make_backup(r.vault).value();
  const std::string text(as_text(good));
  const std::size_t eol = text.find('\n', 15);
  const std::string line = text.substr(15, eol - 15);
  // Drops the closing brace and adds one long member before closing again. The line stays valid
  // JSON with all its needed members, so its length is the only reason to refuse it.
  const std::string padded_line =
      line.substr(0, line.size() - 1) + ",\"later\":\"" + std::string(kMostStartBytes, 'x') + "\"}";
  struct Case {
    const char* what;
    std::string start;
    bool backup;
  };
  // The zip start is built with an explicit length of 8 because its zero bytes would otherwise end
  // the text early. Each false case must fail by itself, without a payload or a code.
  const Case cases[] = {
      {"a backup's first lines", text.substr(0, eol + 1), true},
      {"a whole backup", text, true},
      {"empty", "", false},
      {"magic line only", "VAULT-BACKUP-1\n", false},
      {"a zip file", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(1000, '\0'), false},
      {"zeros", std::string(kMostStartBytes * 2, '\0'), false},
      {"a header line that never ends", "VAULT-BACKUP-1\n" + std::string(kMostStartBytes * 2, '{'), false},
      {"a header line longer than any", "VAULT-BACKUP-1\n" + padded_line + "\n", false},
      {"header not JSON", "VAULT-BACKUP-1\n{format:1}\n", false},
      {"format 2", "VAULT-BACKUP-1\n" + std::regex_replace(line, std::regex("\"format\":1"), "\"format\":2") + "\n", false},
  };
  for (const Case& c : cases) {
    auto checked = check_start(as_bytes(c.start));
    EXPECT_EQ(checked.has_value(), c.backup) << c.what;
    if (!c.backup) {
      EXPECT_EQ(error_text(checked), "this isn't a Corvelle backup file") << c.what;
    }
  }
  // A restore comes to the same answer for a header line longer than any.
  const std::string padded = "VAULT-BACKUP-1\n" + padded_line + "\n" + text.substr(eol + 1);
  // The seal would not match this line either, but the answer is "not a backup" and not the
  // wrong-code text, so the length is judged first.
  EXPECT_EQ(error_text(restore_with(as_bytes(padded), code, r.tmp / "padded", "p", kTestKdf)),
            "this isn't a Corvelle backup file");
}

TEST(Backup, LeftoversOfAKilledRestoreAreRemovedBeforeTheNext) {
  Records r;
  std::string code = set_up_with(r.vault, kTestKdf).value();
  Bytes file = make_backup(r.vault).value();
  fs::path target = r.tmp / "target";
  // A staging folder complete but never moved, and objects moved into an existing target
  // whose "VAULT" never followed.
  fs::create_directories(r.tmp / ".target.restore-00112233445566ff" / "objects");
  vault::testing::write_text(r.tmp / ".target.restore-00112233445566ff" / "VAULT", "x");
  fs::create_directories(target / "objects");
  vault::testing::write_text(target / "objects" / (std::string(32, 'e') + ".enc"), "moved");
  auto restored = restore_with(file, code, target, "p", kTestKdf);
  ASSERT_TRUE(restored.has_value()) << error_text(restored);
  EXPECT_TRUE(beside(target).empty());
  // Without a "VAULT" the object in the target belongs to no records, so the next restore clears
  // it away before bringing in its own.
  EXPECT_FALSE(fs::exists(target / "objects" / (std::string(32, 'e') + ".enc")));
  EXPECT_EQ(restored->items(), r.vault.items());
}

}  // namespace
}  // namespace vault_core::backup
