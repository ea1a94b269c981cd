// One program per records folder: a second program's opening is refused and writes nothing,
// the vaults of one program share the lock, and a killed holder leaves the folder free.
#include "vault/records_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "backup/backup.h"
#include "child_process.h"
#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInUse =
    "These records are open in another Corvelle window. Close that one first.";

using vault_core::testing::in_other_program;
using vault_core::testing::folder_tree;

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
