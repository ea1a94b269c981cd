// A writer killed at any moment must leave a folder that unlocks and still holds every object
// whose put had returned. Each round forks a child that puts objects as fast as it can and
// reports each returned id through a pipe; the parent kills it at a random moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

std::string content_of(int seq) {
  std::string s = "object " + std::to_string(seq) + ":";
  return s + std::string(static_cast<std::size_t>(seq % 97) * 13, static_cast<char>('a' + seq % 26));
}

[[noreturn]] void run_writer(const std::filesystem::path& folder, int first_seq, int out_fd) {
  auto v = Vault::unlock(folder, "pass");
  if (!v) _exit(3);
  for (int seq = first_seq;; ++seq) {
    std::string data = content_of(seq);
    auto id = v->put("statement", std::to_string(seq), as_bytes(data), nullptr);
    if (!id) _exit(4);
    std::string line = std::to_string(seq) + " " + *id + "\n";
    if (write(out_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
  }
}

TEST(VaultCrash, KilledWriterLosesNoReturnedPut) {
  testing::TempFolder tmp;
  ASSERT_TRUE(Vault::create_with(tmp.path(), "pass", kTestKdf).has_value());
  std::mt19937 rng(std::random_device{}());
  std::vector<std::pair<int, std::string>> returned;
  int next_seq = 0;

  for (int round = 0; round < 16; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      run_writer(tmp.path(), next_seq, fds[1]);
    }
    close(fds[1]);
    // Let the writer return from a few puts (starting it costs more than a put), then kill it
    // somewhere inside a later one.
    std::string reported;
    char buf[4096];
    int wanted = std::uniform_int_distribution<int>(0, 4)(rng);
    while (std::count(reported.begin(), reported.end(), '\n') < wanted) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      reported.append(buf, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, wanted == 0 ? 60000 : 5000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself with " << WEXITSTATUS(status);
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    std::istringstream lines(reported);
    int seq;
    std::string id;
    while (lines >> seq >> id) {
      if (id.size() == 32) returned.emplace_back(seq, id);
      next_seq = seq + 1;
    }
    // A put cut short may have used next_seq already: skip past it so contents stay unique.
    ++next_seq;

    auto v = Vault::unlock(tmp.path(), "pass");
    ASSERT_TRUE(v.has_value()) << "round " << round << ": " << v.error().text();
    auto items = v->items();
    std::map<std::string, Json> listed(items.begin(), items.end());
    for (const auto& [s, i] : returned) {
      ASSERT_TRUE(listed.count(i)) << "round " << round << ": lost object " << s;
      auto got = v->get(i);
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(as_text(*got), content_of(s));
    }
  }
  EXPECT_GT(returned.size(), 0u);
}

}  // namespace
}  // namespace vault_core::vault
