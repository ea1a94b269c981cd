#include "startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "credential_store.h"
#include "fakes.h"
#include "ordinary_user.h"
#include "shell.h"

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

namespace vault_shell {
namespace {

// Starts the shell where no new thread may be made: a limit root is not held to, so root
// becomes an ordinary user first.
void start_without_threads(const fs::path& data) {
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("VAULT_DIR", (data / "records").c_str(), 1);
  if (const std::string why = vault_core::testing::become_ordinary_user({data}); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(3);
  }
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
  ShellOptions options;
  options.credentials = std::make_shared<vault_service::MemoryCredentialStore>();
  (void)Shell::start(std::move(options));
  std::_Exit(0);
}

// The idle watch cannot be started: the program does not run on without it, but stops by
// the fatal path, with a crash report and exit code 101.
TEST(ShellStartDeathTest, AnIdleWatchThatCannotStartStopsTheProgram) {
  // A fresh process runs the test again up to the statement below, so it finds the folder
  // this one made in its environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::optional<testing::TempDir> tmp;
  const char* given = std::getenv("SHELL_DEATH_TEST_DATA");
  if (!given) {
    tmp.emplace();
    fs::permissions(tmp->path(), fs::perms::all);  // written by the ordinary user when run as root
    ::setenv("SHELL_DEATH_TEST_DATA", tmp->path().c_str(), 1);
  }
  const fs::path data = given ? fs::path(given) : tmp->path();
  EXPECT_EXIT(start_without_threads(data), ::testing::ExitedWithCode(101),
              "Corvelle stopped: failed to spawn thread");
  ::unsetenv("SHELL_DEATH_TEST_DATA");
  const fs::path reports = data / "org.corvelle.vault" / "crash-reports";
  ASSERT_TRUE(fs::is_directory(reports));
  for (const auto& e : fs::directory_iterator(reports)) {
    std::ifstream in(e.path());
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\nWhere: shell.cpp:"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nWhat: failed to spawn thread: "), std::string::npos) << text.str();
  }
}

}  // namespace
}  // namespace vault_shell
