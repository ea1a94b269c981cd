// Transcripts of the requests that hand records out as files: the recovery code, the backup
// file and its round trip through a restore into a fresh folder.
#include <gtest/gtest.h>

#include <regex>

#include "base/base64.h"
#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

using testing::cheap_vault;
using testing::drive;
using testing::flags_for;
using testing::kPassphrase;
using testing::TempDir;
namespace json = vault_core::json;

// The JSON of an "ok" line.
Json answer_of(const std::string& line) {
  EXPECT_TRUE(line.starts_with("ok ")) << line;
  if (!line.starts_with("ok ")) return nullptr;
  auto parsed = json::parse(std::string_view(line).substr(3));
  EXPECT_TRUE(parsed.has_value()) << line;
  return parsed ? *parsed : Json(nullptr);
}

using Entries = std::vector<std::pair<std::string, Json>>;

TEST(FilesDriver, BackupSetUpMadeAndRestoredElsewhere) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  Entries stored;
  {
    auto vault = cheap_vault(records, kPassphrase);
    for (const char* text : {"first statement", "second statement"}) {
      auto id = vault.put("statement", text, vault_core::as_bytes(std::string_view(text)),
                          Json::object());
      ASSERT_TRUE(id.has_value());
    }
    ASSERT_TRUE(vault.save_index().has_value());
    stored = vault.items("statement");
  }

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
  const auto restored = drive(flags_for(fresh),
                              "restore_backup {\"code\":\"" + code_text +
                                  "\",\"passphrase\":\"another long one\",\"data_b64\":\"@file:" +
                                  saved.string() + "\"}\n"
                                  "backup_status\n",
                              dir.path());
  EXPECT_EQ(restored, (std::vector<std::string>{"ok null", "ok true"}));
  auto reopened = vault_core::vault::Vault::unlock(fresh, "another long one");
  ASSERT_TRUE(reopened.has_value());
  const Entries again = reopened->items("statement");
  ASSERT_EQ(again.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(again[i].first, stored[i].first);
    EXPECT_EQ(again[i].second, stored[i].second);
    EXPECT_EQ(reopened->get(again[i].first).value(),
              cheap_vault(records, kPassphrase).get(stored[i].first).value());
  }
}

}  // namespace
}  // namespace vault_service
