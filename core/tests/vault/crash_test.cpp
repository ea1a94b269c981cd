// A writer killed at any moment must leave a folder that unlocks and still holds every object
// whose put had returned. Each round forks a child that puts objects as fast as it can and
// reports each returned id through a pipe; the parent kills it at a random moment.
// A second test ends the writer just before each one of its write steps in turn, so every
// instant between two steps of puts, replaces and a batch is met once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>

#include "child_process.h"
#include "vault_test_util.h"
#include "write_faults.h"

namespace vault_core::vault {
namespace {

std::string content_of(int seq) {
  std::string s = "object " + std::to_string(seq) + ":";
  return s + std::string(static_cast<std::size_t>(seq % 97) * 13, static_cast<char>('a' + seq % 26));
}

// The files of "objects", by name.
std::set<std::string> files_of(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder / "objects"))
    out.insert(e.path().filename().string());
  return out;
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
    // Let the writer return from a few puts (starting it costs more than a put), then kill it
    // somewhere inside a later one.
    const int wanted = std::uniform_int_distribution<int>(0, 4)(rng);
    const std::chrono::microseconds pause(
        std::uniform_int_distribution<int>(0, wanted == 0 ? 60000 : 5000)(rng));
    const vault_core::testing::KilledWriter killed = vault_core::testing::kill_writer(
        [&](int out_fd) { run_writer(tmp.path(), next_seq, out_fd); }, wanted, pause);
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << "writer stopped by itself with " << WEXITSTATUS(killed.status);
    std::istringstream lines(killed.reported);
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
    // Nothing of the put cut short is left behind, unless it committed.
    std::set<std::string> files{v->index_id() + ".enc"};
    for (const auto& [id, meta] : items) files.insert(id + ".enc");
    EXPECT_EQ(files_of(tmp.path()), files) << "round " << round;
    for (const auto& [s, i] : returned) {
      ASSERT_TRUE(listed.count(i)) << "round " << round << ": lost object " << s;
      auto got = v->get(i);
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(as_text(*got), content_of(s));
    }
  }
  EXPECT_GT(returned.size(), 0u);
}

using State = std::map<std::string, std::string>;

// Every listed object, read: what a reopened folder holds.
State read_all(const Vault& v) {
  State out;
  for (const auto& [id, meta] : v.items()) {
    auto got = v.get(id);
    out[id] = got ? as_text(*got) : "unreadable: " + got.error().text();
  }
  return out;
}

struct Step {
  std::function<bool(Vault&)> run;  // true when the store answered success
  std::function<void(State&)> apply;
};

TEST(VaultCrash, EndingBeforeAnyWriteStepKeepsEveryRecordWholeAndOld) {
  const std::string a(32, 'a'), b(32, 'b'), c(32, 'c'), d(32, 'd'), e(32, 'e'), f(32, 'f');
  auto put = [](std::string id, std::string text) {
    return Step{[=](Vault& v) { return v.put_with_id(id, "k", "n", as_bytes(text), nullptr).has_value(); },
                [=](State& s) { s[id] = text; }};
  };
  auto replace = [](std::string id, std::string text) {
    return Step{[=](Vault& v) { return v.replace(id, as_bytes(text), nullptr).has_value(); },
                [=](State& s) { s[id] = text; }};
  };
  const std::vector<Step> steps = {
      put(d, "d1"),
      replace(a, "a1, longer"),
      replace(a, "a2"),
      {[&](Vault& v) {
         Vault::Batch batch(v);
         return batch.put_with_id(e, "k", "n", as_bytes("e1"), nullptr) &&
                batch.put_with_id(f, "k", "n", as_bytes("f1"), nullptr) &&
                batch.replace(b, as_bytes("b1"), nullptr) && batch.replace(e, as_bytes("e2"), nullptr) &&
                batch.replace(c, as_bytes("c1"), nullptr) && batch.commit();
       },
       [&](State& s) {
         s[e] = "e2";
         s[f] = "f1";
         s[b] = "b1";
         s[c] = "c1";
       }},
      replace(d, "d2"),
  };
  std::vector<State> states(1, State{{a, "a0"}, {b, "b0"}, {c, "c0"}});
  for (const Step& s : steps) {
    states.push_back(states.back());
    s.apply(states.back());
  }

  testing::TempFolder tmp;
  const auto base = tmp / "base";
  {
    auto v = Vault::create_with(base, "pass", kTestKdf).value();
    for (const auto& [id, text] : states[0]) ASSERT_TRUE(v.put_with_id(id, "k", "n", as_bytes(text), nullptr));
  }

  // Runs the steps in a child that ends before its `at`-th write step (0: never) and answers
  // how many steps had returned success by then.
  auto run_child = [&](const std::filesystem::path& folder, int at) -> std::size_t {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      testing::WriteFaults faults(testing::WriteFaults::Action::exit, at);
      auto v = Vault::unlock(folder, "pass");
      if (!v) _exit(3);
      for (const Step& s : steps) {
        if (!s.run(*v)) _exit(4);
        if (write(fds[1], "+", 1) != 1) _exit(5);
      }
      _exit(0);
    }
    close(fds[1]);
    std::size_t acked = 0;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) acked += static_cast<std::size_t>(n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed at step " << at;
    return acked;
  };

  for (int at = 1;; ++at) {
    const auto folder = tmp / ("trial-" + std::to_string(at));
    std::filesystem::copy(base, folder, std::filesystem::copy_options::recursive);
    const std::size_t acked = run_child(folder, at);
    // A journal left behind is finished by the next opening: that opening, ended before each of
    // its own write steps in turn, leaves the change as whole or as absent as the next one finds it.
    for (int finishing = 1; std::filesystem::exists(folder / "VAULT.journal"); ++finishing) {
      SCOPED_TRACE("the opening that finishes it ended before its write step " + std::to_string(finishing));
      const auto again = tmp / ("trial-" + std::to_string(at) + "-" + std::to_string(finishing));
      std::filesystem::copy(folder, again, std::filesystem::copy_options::recursive);
      const pid_t child = fork();
      if (child == 0) {
        testing::WriteFaults faults(testing::WriteFaults::Action::exit, finishing);
        _exit(Vault::unlock(again, "pass") ? 7 : 3);  // 7: it finished before that step
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3);
      auto reopened = Vault::unlock(again, "pass");
      ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
      const State now = read_all(*reopened);
      EXPECT_TRUE(now == states[acked] || (acked + 1 < states.size() && now == states[acked + 1]));
      EXPECT_FALSE(std::filesystem::exists(again / "VAULT.journal"));
      if (WEXITSTATUS(status) == 7) break;
      ASSERT_LT(finishing, 50) << "the opening never finishes";
    }
    auto v = Vault::unlock(folder, "pass");
    ASSERT_TRUE(v.has_value()) << "ended before write step " << at << ": " << v.error().text();
    const State now = read_all(*v);
    // Every acknowledged step is there; the one under way is wholly there or wholly absent.
    const bool old_state = now == states[acked];
    const bool new_state = acked + 1 < states.size() && now == states[acked + 1];
    EXPECT_TRUE(old_state || new_state) << "ended before write step " << at << " after " << acked
                                        << " steps";
    // Reopening left every record at its own name and nothing else: no temporary file, no
    // journal, and nothing that a change cut short before its commit point had begun.
    std::set<std::string> expected{v->index_id() + ".enc"};
    for (const auto& [id, meta] : v->items()) expected.insert(id + ".enc");
    EXPECT_EQ(files_of(folder), expected) << "ended before write step " << at;
    EXPECT_FALSE(std::filesystem::exists(folder / "VAULT.journal")) << "ended before write step " << at;
    if (acked == steps.size()) break;  // the whole run passed every step
    ASSERT_LT(at, 200) << "the steps never finish";
  }
}

}  // namespace
}  // namespace vault_core::vault
