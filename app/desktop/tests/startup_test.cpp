#include "startup.h"

#include <gtest/gtest.h>

#include <string>

namespace vault_shell {
namespace {

namespace fs = std::filesystem;

TEST(IdleLimit, ReadsOnlyAnUnsignedDecimalThatFits64Bits) {
  struct Case {
    const char* value;
    std::uint64_t secs;
  };
  const Case cases[] = {
      {nullptr, 300},
      {"", 300},
      {"+", 300},
      {"-5", 300},
      {"-0", 300},
      {"5s", 300},
      {" 5", 300},
      {"5 ", 300},
      {"++5", 300},
      {"0x10", 300},
      {"\xff", 300},
      {"+45", 45},
      {"007", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 300},
      {"99999999999999999999", 300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idle_limit(c.value), c.secs) << (c.value ? c.value : "(unset)");
}

TEST(OtherVaultDirs, DefaultRecordsFolderLeavesItselfOut) {
  const fs::path data = "/home/u/.local/share/org.corvelle.vault";
  const auto dirs = other_vault_dirs(data / "Corvelle", data, kAppId);
  const FolderList want = {
      "/home/u/.local/share/com.example.vault.dev/Corvelle",
      "/home/u/.local/share/com.example.vault.dev.core/Corvelle",
      "/home/u/.local/share/org.corvelle.vault/vault",
      "/home/u/.local/share/com.example.vault.dev/vault",
      "/home/u/.local/share/com.example.vault.dev.core/vault",
  };
  EXPECT_EQ(dirs, want);
}

TEST(OtherVaultDirs, IdentifierEqualToAnEarlierBuildsIsListedOnce) {
  const fs::path data = "/d/com.example.vault.dev";
  const auto dirs = other_vault_dirs("/elsewhere", data, "com.example.vault.dev");
  const FolderList want = {
      "/d/com.example.vault.dev/Corvelle",
      "/d/com.example.vault.dev.core/Corvelle",
      "/d/com.example.vault.dev/vault",
      "/d/com.example.vault.dev.core/vault",
  };
  EXPECT_EQ(dirs, want);
}

TEST(OtherVaultDirs, RecordsFolderMatchesWhateverItsSeparators) {
  const fs::path data = "/d/org.corvelle.vault/";
  for (const char* records : {"/d/org.corvelle.vault/Corvelle/", "\\d\\org.corvelle.vault\\Corvelle",
                              "/d//org.corvelle.vault/Corvelle"}) {
    auto dirs = other_vault_dirs(records, data, kAppId);
    EXPECT_EQ(dirs.size(), 5u) << records;
    EXPECT_EQ(dirs.front(), "/d/com.example.vault.dev/Corvelle") << records;
  }
  // Case counts: a folder that differs only in case is another folder.
  EXPECT_EQ(other_vault_dirs("/d/org.corvelle.vault/corvelle", data, kAppId).size(), 6u);
  EXPECT_TRUE(other_vault_dirs("/x", "/", kAppId).empty());
}

fs::path fake_default(const fs::path& base) { return base / "Corvelle"; }

TEST(ChooseStartup, VaultDirIsTakenAsGivenAndEmptiesTheEarlierList) {
  const fs::path data = "/d/org.corvelle.vault";
  auto set_empty = choose_startup(data, "", "9", fake_default);
  EXPECT_EQ(set_empty.records_dir, fs::path());
  EXPECT_TRUE(set_empty.other_dirs.empty());
  EXPECT_EQ(set_empty.idle_secs, 9u);

  auto relative = choose_startup(data, "rel/x", nullptr, fake_default);
  EXPECT_EQ(relative.records_dir, fs::path("rel/x"));
  EXPECT_EQ(relative.idle_secs, 300u);

  auto unset = choose_startup(data, nullptr, nullptr, fake_default);
  EXPECT_EQ(unset.records_dir, data / "Corvelle");
  EXPECT_EQ(unset.other_dirs.size(), 5u);
}

}  // namespace
}  // namespace vault_shell
