// A program killed at a random instant while it answers write requests loses no write it had
// answered and leaves every record readable. Each trial forks a child that runs a random mix
// of every kind of write request on one records folder, reporting each answered one through a
// pipe; the parent kills it with SIGKILL at a random moment, then opens the folder and checks.
// The number of trials is CORVELLE_KILL_TRIALS (a handful by default, so the suite stays fast).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "backup/backup.h"
#include "base/base64.h"
#include "base/json.h"
#include "base/strings.h"
#include "service.h"
#include "service_test_util.h"
#include "vault/child_process.h"
#include "vault/files.h"
#include "vault/write_faults.h"

namespace vault_service {
namespace {

namespace fs = std::filesystem;
namespace json = vault_core::json;
using testing::call;
using testing::cheap_vault;
using testing::kPassphrase;
using testing::TempDir;

std::string csv_for(int seq) {
  return "Transaction Date,Posted Date,Description,Category,Amount\n"
         "2024-02-0" + std::to_string(1 + seq % 9) + ",2024-02-10,SHOP " + std::to_string(seq) +
         ",Shopping,-" + std::to_string(10 + seq) + ".00\n"
         "2024-02-11,2024-02-12,CAFE,Dining,-3.50\n";
}

std::string import_args(int seq) {
  return R"({"name":"f)" + std::to_string(seq) + R"(.csv","data_b64":")" +
         vault_core::base64::encode(vault_core::as_bytes(csv_for(seq))) + "\"}";
}

// One write request made from a sequence number, so that what it wrote can be recognised.
std::pair<std::string, std::string> request_for(int seq, const std::string& statement, std::mt19937& rng) {
  const std::string n = std::to_string(seq);
  const std::string row = statement + ":" + std::to_string(seq % 2);
  switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
    case 0: return {"import_file", import_args(seq)};
    case 1: return {"set_balances", R"({"id":")" + statement + R"(","opening":"1","closing":")" + n + "\"}"};
    case 2: return {"upsert_account", R"({"account":{"id":"a)" + n + R"(","name":"A)" + n + R"(","profile":"me"}})"};
    case 3: return {"bulk_tag", R"({"row_ids":[")" + row + R"("],"set":{"note":"n)" + n + "\"}}"};
    case 4: return {"undo_tags", "{}"};
    case 5: return {"set_known_gap", R"({"month":"2024-0)" + std::to_string(1 + seq % 9) + R"(","accounts":["x"],"known":true})"};
    case 6: return {"save_budget_plan", R"({"plan":{"limits":[{"name":"L","categories":["Shopping"],"monthly":")" + n + "\"}]}}"};
    case 7: return {"set_split", R"({"row_id":")" + statement + R"(:1","parts":[{"category":"Dining","amount":"3"},{"category":"Personal","amount":"0.50"}]})"};
    case 8: return {"undo_splits", "{}"};
    case 9: return {"save_merchant_rules", R"({"rules":[{"match":"merchant )" + n + R"(","name":"","category":"Shopping"}]})"};
    case 10: return {"undo_merchant_rules", "{}"};
    default:
      return {"assign_statement",
              R"({"id":")" + statement + R"(","account":)" + (seq % 2 ? "null" : "\"base\"") + "}"};
  }
}

[[noreturn]] void run_writer(const fs::path& folder, const std::string& statement, int first_seq,
                             unsigned seed, int out_fd) {
  Service s(Config{folder, {}, std::chrono::seconds(3600)});
  if (!call(s, "unlock", R"({"passphrase":"correct horse"})")) _exit(3);
  std::mt19937 rng(seed);
  for (int seq = first_seq;; ++seq) {
    auto [request, args] = request_for(seq, statement, rng);
    auto answer = call(s, request, args);
    if (!answer) {  // every request here is one that succeeds
      std::fprintf(stderr, "%s %s: %s\n", request.c_str(), args.c_str(), answer.error().c_str());
      _exit(4);
    }
    const std::string line = std::to_string(seq) + " " + request + "\n";
    if (write(out_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
  }
}

int trials() {
  const char* text = std::getenv("CORVELLE_KILL_TRIALS");
  return text ? std::atoi(text) : 8;
}

TEST(KilledWriter, LosesNoAnsweredWriteAndLeavesEveryRecordReadable) {
  TempDir dir;
  const fs::path folder = dir.path() / "Corvelle";
  std::string statement;
  {
    Service s(Config{folder, {}, std::chrono::seconds(3600)});
    s.opened(cheap_vault(folder, kPassphrase));
    statement = call(s, "import_file", import_args(0)).value()[0]["id"].get<std::string>();
    ASSERT_TRUE(call(s, "upsert_profile", R"({"profile":{"id":"me","kind":"me","label":"Me"}})"));
    ASSERT_TRUE(call(s, "upsert_account", R"({"account":{"id":"base","name":"Base","profile":"me"}})"));
    ASSERT_TRUE(call(s, "setup_backup", "{}"));
  }
  std::mt19937 rng(std::random_device{}());
  std::set<int> imported{0}, accounts;
  int last_plan = -1, last_balance = -1;
  int next_seq = 1;
  std::map<std::string, int> answered_by_request;

  for (int trial = 0; trial < trials(); ++trial) {
    const unsigned seed = rng();
    const int wanted = std::uniform_int_distribution<int>(0, 3)(rng);
    const std::chrono::microseconds pause(std::uniform_int_distribution<int>(0, 20000)(rng));
    const vault_core::testing::KilledWriter killed = vault_core::testing::kill_writer(
        [&](int out_fd) { run_writer(folder, statement, next_seq, seed, out_fd); }, wanted, pause);
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << "the writer stopped by itself with " << WEXITSTATUS(killed.status);

    std::istringstream lines(killed.reported);
    int seq = next_seq - 1;
    std::string request;
    while (lines >> seq >> request) {
      ++answered_by_request[request];
      if (request == "import_file") imported.insert(seq);
      if (request == "upsert_account") accounts.insert(seq);
      if (request == "save_budget_plan") last_plan = seq;
      if (request == "set_balances") last_balance = seq;
    }
    const int in_flight = seq + 1;
    next_seq = in_flight + 1;

    SCOPED_TRACE("trial " + std::to_string(trial));
    Service s(Config{folder, {}, std::chrono::seconds(3600)});
    auto unlocked = call(s, "unlock", R"({"passphrase":"correct horse"})");
    ASSERT_TRUE(unlocked) << unlocked.error();
    // Every record opens: each request that reads one answers.
    for (const char* reader : {"statements", "months", "profiles", "budget_plan", "merchant_rules",
                               "budget_bills", "make_backup", "export_csv"})
      EXPECT_TRUE(call(s, reader, "{}")) << reader << ": " << call(s, reader, "{}").error();
    EXPECT_TRUE(call(s, "budget_week", R"({"as_of":"2024-02-20"})"));
    EXPECT_TRUE(call(s, "spending_rows", R"({"from":"2024-01-01","to":"2024-12-31"})"));
    EXPECT_TRUE(call(s, "statement_rows", R"({"id":")" + statement + "\"}"));

    // Each answered import is there with its statement, and a statement file never stands alone.
    std::map<std::string, int> statements_of_file;
    const Json listed = call(s, "statements", "{}").value();
    for (const Json& st : listed)
      ++statements_of_file[st["file_name"].get<std::string>()];
    for (int n : imported) EXPECT_EQ(statements_of_file[vault_core::cat("f", n, ".csv")], 1) << "import " << n;
    for (const auto& [name, count] : statements_of_file) EXPECT_EQ(count, 1) << name;
    // The import cut short is wholly absent, so importing the file again works.
    if (!statements_of_file.contains(vault_core::cat("f", in_flight, ".csv"))) {
      auto again = call(s, "import_file", import_args(in_flight));
      EXPECT_TRUE(again) << again.error();
    }
    imported.insert(in_flight);

    const Json doc = call(s, "profiles", "{}").value();
    std::set<std::string> ids;
    for (const Json& a : doc["accounts"]) ids.insert(a["id"].get<std::string>());
    for (int n : accounts) EXPECT_TRUE(ids.contains(vault_core::cat("a", n))) << "account " << n;
    if (last_plan >= 0) {
      const Json plan = call(s, "budget_plan", "{}").value();
      const int stored = std::stoi(plan["limits"][0]["monthly"].get<std::string>());
      EXPECT_TRUE(stored == last_plan || stored == in_flight) << stored << " after " << last_plan;
      // The cut-short save that landed is what later trials must find.
      last_plan = stored;
    }
    if (last_balance >= 0) {
      for (const Json& st : listed) {
        if (st["id"].get<std::string>() != statement) continue;
        const int stored = std::stoi(st["closing"].get<std::string>());
        EXPECT_TRUE(stored == last_balance || stored == in_flight) << stored << " after " << last_balance;
        last_balance = stored;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::string counts;
  for (const auto& [request, n] : answered_by_request) counts += " " + request + "=" + std::to_string(n);
  RecordProperty("answered", counts);
  std::cout << "answered writes:" << counts << "\n";
}

// An import, a plan save and an assignment, each ended (as a kill would end it) just before each
// of its write steps in turn: the next opening finds the request wholly done or wholly absent,
// every record reads, and an import that is absent imports again.
TEST(KilledWriter, EndedBeforeAnyWriteStepOfARequestLeavesItWholeOrAbsent) {
  TempDir dir;
  const fs::path base = dir.path() / "base";
  std::string statement;
  {
    Service s(Config{base, {}, std::chrono::seconds(3600)});
    s.opened(cheap_vault(base, kPassphrase));
    statement = call(s, "import_file", import_args(0)).value()[0]["id"].get<std::string>();
    ASSERT_TRUE(call(s, "upsert_profile", R"({"profile":{"id":"me","kind":"me","label":"Me"}})"));
    ASSERT_TRUE(call(s, "upsert_account", R"({"account":{"id":"base","name":"Base","profile":"me"}})"));
    ASSERT_TRUE(call(s, "save_budget_plan", R"({"plan":{"limits":[{"name":"L","categories":["Shopping"],"monthly":"1"}]}})"));
  }
  struct Case {
    std::string request, args;
    // What the request changed, as the reopened records tell: 0 absent, 1 wholly done.
    std::function<int(Service&)> done;
  };
  const Case cases[] = {
      {"import_file", import_args(1),
       [](Service& s) {
         const Json listed = call(s, "statements", "{}").value();
         EXPECT_TRUE(listed.size() == 1 || listed.size() == 2) << listed.dump();
         return static_cast<int>(listed.size()) - 1;
       }},
      {"save_budget_plan", R"({"plan":{"limits":[{"name":"L","categories":["Shopping"],"monthly":"2"}]}})",
       [](Service& s) {
         const Json plan = call(s, "budget_plan", "{}").value();
         return plan["limits"][0]["monthly"] == "2" ? 1 : plan["limits"][0]["monthly"] == "1" ? 0 : -1;
       }},
      {"assign_statement", R"({"id":")" + statement + R"(","account":"base"})",
       [&](Service& s) {
         const Json doc = call(s, "profiles", "{}").value();
         const auto assigned = doc["statement_account"].find(statement);
         return assigned == doc["statement_account"].end() ? 0 : *assigned == "base" ? 1 : -1;
       }},
  };
  for (const Case& c : cases) {
    bool seen_absent = false, seen_done = false;
    for (int at = 1;; ++at) {
      SCOPED_TRACE(c.request + ", ended before write step " + std::to_string(at));
      const fs::path folder = dir.path() / (c.request + std::to_string(at));
      fs::copy(base, folder, fs::copy_options::recursive);
      const pid_t child = fork();
      if (child == 0) {
        Service s(Config{folder, {}, std::chrono::seconds(3600)});
        if (!call(s, "unlock", R"({"passphrase":"correct horse"})")) _exit(3);
        vault_core::vault::testing::WriteFaults faults(vault_core::vault::testing::WriteFaults::Action::exit, at);
        const bool answered = call(s, c.request, c.args).has_value();
        _exit(answered ? 7 : 4);  // 7: every step ran before the one at which to end
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 7))
          << "the child stopped with " << status;
      Service s(Config{folder, {}, std::chrono::seconds(3600)});
      ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
      for (const char* reader : {"statements", "months", "profiles", "budget_plan", "merchant_rules", "export_csv"})
        EXPECT_TRUE(call(s, reader, "{}")) << reader;
      const int done = c.done(s);
      EXPECT_TRUE(done == 0 || done == 1);
      if (WEXITSTATUS(status) == 7) {
        EXPECT_EQ(done, 1);
        break;
      }
      (done == 1 ? seen_done : seen_absent) = true;
      // Nothing of a request cut short stays behind: "objects" holds the listed records alone.
      s.lock();
      {
        auto v = cheap_vault(folder, kPassphrase);
        std::set<std::string> listed{v.index_id() + ".enc"}, files;
        for (const auto& [id, meta] : v.items()) listed.insert(id + ".enc");
        for (const auto& e : fs::directory_iterator(folder / "objects")) files.insert(e.path().filename());
        EXPECT_EQ(files, listed);
      }
      if (done == 0 && c.request == "import_file") {
        ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
        auto again = call(s, c.request, c.args);
        EXPECT_TRUE(again) << again.error();
      }
      ASSERT_LT(at, 100) << "the request never finishes";
    }
    // The request was cut short both before and after its commit point.
    EXPECT_TRUE(seen_absent && seen_done) << c.request;
  }
}

// Ends the process the moment after the index file named by `g_index` has been renamed into
// place: the change is stored, and nothing after it runs.
fs::path g_index;
bool g_index_renamed = false;
std::error_code kill_after_index(vault_core::vault::WriteStep step, const fs::path& path) {
  if (g_index_renamed) ::kill(::getpid(), SIGKILL);
  if (step == vault_core::vault::WriteStep::rename && path == g_index) g_index_renamed = true;
  return {};
}

// The program is killed after setup_backup stored the backup key and before the code reached
// the page. The key is stored for good: the records are set up with a code nobody saw, a
// second setup_backup is refused, and backups are made with that key. (The page says the
// code is shown once; a code lost this way means the user cannot open those backups, and
// keeps the passphrase as the way into the records.)
TEST(KilledWriter, ARecoveryCodeThatNeverReachedThePageStaysTheCode) {
  TempDir dir;
  const fs::path folder = dir.path() / "Corvelle";
  {
    Service s(Config{folder, {}, std::chrono::seconds(3600)});
    s.opened(cheap_vault(folder, kPassphrase));
    ASSERT_TRUE(call(s, "import_file", import_args(0)));
    auto v = cheap_vault(folder, kPassphrase);
    g_index = v.path(v.index_id());
  }
  const vault_core::testing::KilledWriter killed = vault_core::testing::kill_writer(
      [&](int out_fd) {
        Service s(Config{folder, {}, std::chrono::seconds(3600)});
        if (!call(s, "unlock", R"({"passphrase":"correct horse"})")) _exit(3);
        vault_core::vault::set_write_hook(&kill_after_index);
        auto code = call(s, "setup_backup", "{}");
        const std::string line = "answered " + (code ? code->dump() : code.error()) + "\n";
        if (write(out_fd, line.data(), line.size()) < 0) _exit(5);
        for (;;) pause();
      },
      1, std::chrono::microseconds(0));
  ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL);
  EXPECT_EQ(killed.reported, "");

  Service s(Config{folder, {}, std::chrono::seconds(3600)});
  ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
  EXPECT_EQ(call(s, "backup_status", "{}").value(), Json(true));
  EXPECT_EQ(call(s, "setup_backup", "{}").error(), "a recovery code already exists for these records");
  auto backup = call(s, "make_backup", "{}");
  ASSERT_TRUE(backup) << backup.error();
  s.lock();
  auto v = cheap_vault(folder, kPassphrase);
  const auto keys = v.items("backup-key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].second, (Json{{"kind", "backup-key"}, {"name", "backup-key"}, {"size", keys[0].second["size"]}}));
  EXPECT_EQ(v.items("statement").size(), 1u);
}

}  // namespace
}  // namespace vault_service
