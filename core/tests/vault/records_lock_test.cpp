// One program per records folder: a second program's opening is refused and writes nothing,
// the vaults of one program share the lock, and a killed holder leaves the folder free.
#include "vault/records_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "backup/backup.h"
#include "child_process.h"
#include "ordinary_user.h"
#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInUse =
    "These records are open in another Corvelle window. Close that one first.";

using testing::mode_of;
using vault_core::testing::as_ordinary_user;
using vault_core::testing::folder_tree;
using vault_core::testing::hand_over;
using vault_core::testing::in_other_program;

// The result's error text, "" for success.
template <class T>
std::string text_of(const T& result) {
  return result ? std::string() : result.error().text();
}

TEST(RecordsLock, ASecondProgramIsRefusedAndWritesNothing) {
  testing::TempFolder tmp;
  auto mine = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
  ASSERT_TRUE(mine.put("k", "n", as_bytes("kept"), nullptr));
  const Key key = mine.add_keychain_slot().value();
  const Bytes device_key(key.view().begin(), key.view().end());
  const auto before = folder_tree(tmp.path());

  EXPECT_EQ(in_other_program([&] { return text_of(Vault::unlock(tmp.path(), "pass")); }), kInUse);
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::unlock_with_device_key(tmp.path(), device_key)); }),
            kInUse);
  // A wrong passphrase is not even tried.
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::unlock(tmp.path(), "wrong")); }), kInUse);
  EXPECT_EQ(folder_tree(tmp.path()), before);
  // The header stays readable to anyone.
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::header(tmp.path())); }), "");

  // A second vault of this program shares the lock; the folder is free once both are gone.
  {
    auto again = Vault::unlock(tmp.path(), "pass");
    ASSERT_TRUE(again.has_value()) << again.error().text();
  }
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::unlock(tmp.path(), "pass")); }), kInUse);
  mine = Vault::create_with(tmp / "elsewhere", "pass", kTestKdf).value();
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::unlock(tmp.path(), "pass")); }), "");
}

TEST(RecordsLock, CreatingAndRestoringClaimTheFolderFirst) {
  testing::TempFolder tmp;
  const fs::path records = tmp / "records";
  fs::create_directories(records);
  auto held = RecordsLock::take(records);
  ASSERT_TRUE(held.has_value());
  const auto before = folder_tree(tmp.path());
  EXPECT_EQ(in_other_program([&] { return text_of(Vault::create_with(records, "pass", kTestKdf)); }), kInUse);
  EXPECT_EQ(in_other_program([&] {
              return text_of(Vault::create_filled(records, "pass", kTestKdf, std::span<const NewObject>()));
            }),
            kInUse);
  EXPECT_EQ(folder_tree(tmp.path()), before);
}

// A folder its owner made read-only, with no lock file in it (as after copying it back from
// elsewhere): the lock cannot be made, so no opening goes on without it. Unlocking, creating
// and restoring there are refused with what stops them and write nothing, and no opening gives
// the owner back the write permission they took away.
TEST(RecordsLock, AFolderWhoseLockCannotBeMadeIsNotOpened) {
  testing::TempFolder tmp;
  const fs::path records = tmp / "records";
  const fs::path empty = tmp / "empty";
  Bytes device_key;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    ASSERT_TRUE(v.put("statement", "march.csv", as_bytes("rows"), nullptr));
    const Key key = v.add_keychain_slot().value();
    device_key.assign(key.view().begin(), key.view().end());
  }
  fs::remove(records / kLockFile);
  fs::create_directories(empty);
  for (const fs::path& f : {records, empty}) {
    hand_over(f);
    ASSERT_EQ(::chmod(f.c_str(), 0500), 0);
  }
  const auto before = folder_tree(tmp.path());
  const std::string records_refused = "Corvelle can't write in " + records.string() + ": Permission denied";
  const std::string empty_refused = "Corvelle can't write in " + empty.string() + ": Permission denied";
  struct Case {
    const char* what;
    std::function<std::string()> open;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unlock", [&] { return text_of(Vault::unlock(records, "pass")); }, records_refused},
      {"unlock, wrong passphrase", [&] { return text_of(Vault::unlock(records, "wrong")); }, records_refused},
      {"device unlock", [&] { return text_of(Vault::unlock_with_device_key(records, device_key)); }, records_refused},
      {"create", [&] { return text_of(Vault::create_with(empty, "pass", kTestKdf)); }, empty_refused},
      {"restore", [&] { return text_of(Vault::create_filled(empty, "pass", kTestKdf, std::span<const NewObject>())); },
       empty_refused},
  };
  for (const Case& c : cases) EXPECT_EQ(as_ordinary_user(c.open, {records, empty}), c.text) << c.what;
  EXPECT_EQ(folder_tree(tmp.path()), before);
  EXPECT_EQ(mode_of(records), 0500u);
  EXPECT_EQ(mode_of(empty), 0500u);
  for (const fs::path& f : {records, empty}) ::chmod(f.c_str(), 0700);
}

// A folder made read-only after it was used keeps its lock file, and one whose "objects" alone
// is read-only has a writable place for it: neither is opened, since every change would fail
// there. The lock text says why, nothing is written, and the owner's modes stay as they are.
TEST(RecordsLock, AReadOnlyFolderIsRefusedEvenWithItsLockFile) {
  testing::TempFolder tmp;
  const fs::path records = tmp / "records";
  Bytes device_key;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    ASSERT_TRUE(v.put("statement", "march.csv", as_bytes("rows"), nullptr));
    const Key key = v.add_keychain_slot().value();
    device_key.assign(key.view().begin(), key.view().end());
  }
  ASSERT_TRUE(fs::exists(records / kLockFile));
  hand_over(records);
  const std::string refused = "Corvelle can't write in " + records.string() + ": Permission denied";
  const std::vector<std::vector<fs::path>> read_only = {
      {records, records / "objects"}, {records}, {records / "objects"}};
  for (const auto& folders : read_only) {
    SCOPED_TRACE(folders.front().filename().string() + (folders.size() > 1 ? " and objects" : ""));
    for (const fs::path& f : folders) ASSERT_EQ(::chmod(f.c_str(), 0500), 0);
    const auto before = folder_tree(tmp.path());
    EXPECT_EQ(as_ordinary_user([&] { return text_of(Vault::unlock(records, "pass")); }, {records}), refused);
    EXPECT_EQ(as_ordinary_user([&] { return text_of(Vault::unlock_with_device_key(records, device_key)); }, {records}),
              refused);
    EXPECT_EQ(folder_tree(tmp.path()), before);
    for (const fs::path& f : folders) EXPECT_EQ(mode_of(f), 0500u);
    for (const fs::path& f : folders) ::chmod(f.c_str(), 0700);
  }
  // Writable again, it opens as before.
  EXPECT_EQ(as_ordinary_user([&] { return text_of(Vault::unlock(records, "pass")); }, {records}), "");
}

TEST(RecordsLock, AKilledHolderLeavesTheFolderFree) {
  testing::TempFolder tmp;
  ASSERT_TRUE(Vault::create_with(tmp.path(), "pass", kTestKdf).has_value());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    auto v = Vault::unlock(tmp.path(), "pass");
    if (write(fds[1], v ? "+" : "-", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char opened = 0;
  ASSERT_EQ(read(fds[0], &opened, 1), 1);
  EXPECT_EQ(opened, '+');
  EXPECT_EQ(text_of(Vault::unlock(tmp.path(), "pass")), kInUse);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(text_of(Vault::unlock(tmp.path(), "pass")), "");
}

}  // namespace
}  // namespace vault_core::vault
