// The test build's window as a user's session runs it, and another process of the same user
// trying to attach to each of its processes: the program, the web processes that draw its
// page, WebKit's network process and the launcher. Every attach is refused. The control: an
// ordinary child of the same user is attached to.
//
// Root may attach to anything, so this runs as a user other than root (the ctest entry drops
// to "nobody" when started as root, and runs copies of the programs that user can read); as
// root it is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_processes::descendants;
using test_processes::Proc;

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// errno of PTRACE_ATTACH, or 0 when it attached (and then let go again).
int attach(pid_t pid) {
  if (ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) return errno;
  waitpid(pid, nullptr, __WALL);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return 0;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(PrivateProcesses, NoProcessOfTheWindowCanBeAttachedToByTheSameUser) {
  if (geteuid() == 0) GTEST_SKIP() << "root may attach to any process; run as another user";

  const pid_t control = spawn({"/bin/sleep", "60"});
  ASSERT_GT(control, 0);
  EXPECT_EQ(attach(control), 0) << "an ordinary process of the same user could not be attached to";
  stop(control);

  char records[] = "/tmp/corvelle-private.XXXXXX";
  ASSERT_NE(mkdtemp(records), nullptr);
  setenv("VAULT_DIR", (std::string(records) + "/vault").c_str(), 1);
  // CORVELLE_TESTBUILD names a copy of the test build, when the test runs from copies.
  const char* copy = std::getenv("CORVELLE_TESTBUILD");
  const pid_t program = spawn({copy != nullptr ? copy : TESTBUILD_PATH});
  unsetenv("VAULT_DIR");
  ASSERT_GT(program, 0);

  // Waits for the page's web process and WebKit's network process to be running.
  std::vector<Proc> procs;
  auto has = [&](std::string_view prefix) {
    for (const auto& p : procs)
      if (p.name.starts_with(prefix)) return true;
    return false;
  };
  // (Two minutes at most: a sanitizer build on a busy machine starts slowly.)
  for (int i = 0; i < 1200 && !(has("WebKitWebProces") && has("WebKitNetworkP")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    procs = descendants(program);
  }
  // The page has loaded (and any process started for it is up) well before this.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  procs = descendants(program);
  procs.insert(procs.begin(), Proc{program, "corvelle-testbuild"});
  EXPECT_TRUE(has("WebKitWebProces")) << "no web process started";
  EXPECT_TRUE(has("WebKitNetworkP")) << "no network process started";
  EXPECT_TRUE(has("corvelle-launch")) << "no launcher started";

  for (const auto& p : procs)
    EXPECT_EQ(attach(p.pid), EPERM) << p.name << " (" << p.pid << ") is not private";

  stop(program);
  fs::remove_all(records);
}

}  // namespace
