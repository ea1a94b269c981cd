/*
 * Drives the router with a command name and a JSON payload, and checks both ends: the answer
 * handed to the callback and the requests that reached the service. Where Harness is used, its
 * fake transport records the requests, so a refused call can be shown to have asked nothing. Tests
 * that need a test build or a throwing transport assemble their own Router. The command tables are
 * checked as data, against fixed counts and a JSON file, and TaskPool is run directly, without a
 * router.
 */
#include "router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>

#include "harness.h"
#include "test_build.h"

namespace vault_shell {
namespace {

using testing::FakeTransport;

using testing::Env;
using testing::Harness;

TEST(Routing, NamesMatchOnlyWholeAndExact) {
  Harness h;
  // The last entry is built with an explicit length so that its NUL stays as a seventh character;
  // from the bare literal the string would end before it and become plain "status".
  const std::string names[] = {"Status", "status ", " status", "STATUS", "plugin:dialog|open",
                               "abcdefg", "sta", "", "selftest_leave_crash_",
                               std::string("status\0", 7)};
  for (const auto& name : names) {
    auto r = h.call(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, no_such_command(name)) << name;
  }
  EXPECT_EQ(no_such_command("Status"), "no command named \"Status\"");
  // The loop shares one harness, so this covers every name above: an unknown command is refused
  // before the service is asked.
  EXPECT_TRUE(h.transport->requests().empty());
}

TEST(Routing, SeventyThreeCommandsElevenOfThemLongRunning) {
  const std::set<std::string_view> long_running = {
      "save_report_text", "save_backup",         "export_csv",     "export_pdf",
      "export_report_pdf", "export_report_csvs", "restore_backup", "open_existing_vault",
      "enable_keychain",  "unlock_with_keychain", "reach_info"};
  std::set<std::string_view> names;
  for (const Command* c : all_commands()) {
    names.insert(c->name);
    // Compares addresses, so the lookup must give back this very table entry; two entries sharing
    // a name could not both pass.
    EXPECT_EQ(find_command(c->name), c);
    // Checked both ways: a listed command must be long_running and an unlisted one must not be, so
    // moving a command between kinds means changing the set above as well.
    EXPECT_EQ(c->kind == Kind::long_running, long_running.count(c->name) == 1) << c->name;
    // No command has a seven-character name, so "abcdefg" and "status " in the test above have a
    // length that no real name shares.
    EXPECT_NE(c->name.size(), 7u);
  }
  // The set drops duplicates and the table does not, so 73 in both means every name is distinct.
  // Adding or removing a command changes both numbers.
  EXPECT_EQ(names.size(), 73u);
  EXPECT_EQ(all_commands().size(), 73u);
}

// The page's unit tests hold its client against this list, kept beside the client. After a
// change to the tables, CORVELLE_WRITE_COMMAND_LIST=1 writes it again.
TEST(Routing, TheCommandListBesideThePageIsTheTables) {
  const auto file = std::filesystem::path(SHELL_TEST_DIR) / ".." / ".." / "src" / "shell-commands.json";
  const Json list = command_list();
  // Any value of the variable triggers the rewrite. The temporary stream closes at the end of this
  // statement, so the file is complete before it is read back below, and a rewriting run compares
  // the list with what it has just written.
  if (std::getenv("CORVELLE_WRITE_COMMAND_LIST") != nullptr) std::ofstream(file) << list.dump(2) << '\n';
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  EXPECT_EQ(Json::parse(in), list) << "the tables changed: run shell_tests with CORVELLE_WRITE_COMMAND_LIST=1";
  // Shown on a few commands, so the list itself is checked too.
  auto find = [&](std::string_view name) {
    for (const Json& c : list)
      if (c["name"] == name) return c;
    // A null Json stands for a name that is not in the list; the make_backup check below relies on
    // it.
    return Json();
  };
  // The list gives the key as the page writes it, dataB64; the service gets the same value as
  // data_b64, as the pass-through cases below show.
  EXPECT_EQ(find("import_file"),
            (Json{{"name", "import_file"}, {"served_by", "service"}, {"runs", "at_once"},
                  {"params", {{{"key", "name"}, {"type", "text"}}, {{"key", "dataB64"}, {"type", "text"}}}}}));
  EXPECT_EQ(find("restore_backup"),
            (Json{{"name", "restore_backup"}, {"served_by", "shell"}, {"runs", "task"},
                  {"params", {{{"key", "code"}, {"type", "text"}}, {{"key", "passphrase"}, {"type", "text"}}}}}));
  EXPECT_EQ(find("keychain_status")["served_by"], "service");
  EXPECT_TRUE(find("make_backup").is_null());  // the shell's saving commands make it
}

TEST(Arguments, MissingOrMistypedValueNamesKeyAndCommandAndAsksNothing) {
  Harness h;
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  // Absent and null are told apart: unlock without a passphrase says "it is missing", with null it
  // says "expected text, found null". Months must be an integer that fits 32 bits without a sign,
  // so 4294967296, one past the top, is refused, and so is 6.0, which Json holds as a
  // floating-point number. One number among the rowIds refuses the whole list, and an array as the
  // payload counts as having no keys.
  const std::vector<Case> cases = {
      {"unlock", Json::object(),
       "invalid argument \"passphrase\" of command \"unlock\": it is missing"},
      {"unlock", {{"passphrase", nullptr}},
       "invalid argument \"passphrase\" of command \"unlock\": expected text, found null"},
      {"create_vault", {{"passphrase", "0123456789"}, {"startNew", "true"}},
       "invalid argument \"startNew\" of command \"create_vault\": expected true, false or "
       "null, found text"},
      {"budget_trends", {{"months", "6"}},
       "invalid argument \"months\" of command \"budget_trends\": expected a whole number from 0 "
       "to 4294967295, found text"},
      {"budget_trends", {{"months", -3}},
       "invalid argument \"months\" of command \"budget_trends\": expected a whole number from 0 "
       "to 4294967295, found a number"},
      {"budget_trends", {{"months", 4294967296ull}},
       "invalid argument \"months\" of command \"budget_trends\": expected a whole number from 0 "
       "to 4294967295, found a number"},
      {"budget_trends", {{"months", 6.0}},
       "invalid argument \"months\" of command \"budget_trends\": expected a whole number from 0 "
       "to 4294967295, found a number"},
      {"bulk_tag", {{"rowIds", {"a:1", 2}}, {"set", Json::object()}},
       "invalid argument \"rowIds\" of command \"bulk_tag\": expected a list of texts, found a "
       "list"},
      {"budget_week", {{"asOf", 20240101}},
       "invalid argument \"asOf\" of command \"budget_week\": expected text or null, found a "
       "number"},
      {"save_budget_plan", {{"plan_", Json::object()}},
       "invalid argument \"plan\" of command \"save_budget_plan\": it is missing"},
      // The first failing key answers; later keys are not read.
      {"set_balances", {{"opening", 1}},
       "invalid argument \"id\" of command \"set_balances\": it is missing"},
      {"budget_payoff", {{"debts", nullptr}},
       "invalid argument \"monthly\" of command \"budget_payoff\": it is missing"},
      {"report", {{"line", "x"}}, "invalid argument \"done\" of command \"report\": it is missing"},
      {"capture_size", {{"height", "9"}},
       "invalid argument \"height\" of command \"capture_size\": expected a whole number from 0 "
       "to 4294967295, found text"},
      {"import_file", Json::array(),
       "invalid argument \"name\" of command \"import_file\": it is missing"},
  };
  for (const auto& c : cases) {
    // Arguments are read before the command does its own work: capture_size with "9" complains of
    // the height here, while 800 in a later test gets as far as "not in capture mode".
    auto r = h.call(c.command, c.payload);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_TRUE(h.transport->requests().empty());
}

TEST(PassThrough, SendsOneRequestOfItsOwnNameWithSnakeCaseKeysAndValuesUnchanged) {
  struct Case {
    std::string command;
    Json payload;
    Json args;
  };
  const Json plan = {{"limits", Json::array()}, {"x", {1, "2", nullptr}}};
  // Each row holds the command, the page's payload and the args the service must see. Known keys
  // are renamed, as rowIds to row_ids, unknown ones are dropped, and an optional key left out is
  // sent as null: assign_statement with only an id gives account null. Types are checked but not
  // meaning, so "not base64!", the date 2024-02-30 and a repeated row id all go through as they
  // are.
  const std::vector<Case> cases = {
      {"statements", {{"ignored", 1}}, Json::object()},
      {"create_vault", {{"passphrase", " pass "}}, {{"passphrase", " pass "}, {"start_new", nullptr}}},
      {"create_vault", {{"passphrase", "p"}, {"startNew", nullptr}}, {{"passphrase", "p"}, {"start_new", nullptr}}},
      {"create_vault", {{"passphrase", "p"}, {"startNew", false}}, {{"passphrase", "p"}, {"start_new", false}}},
      {"import_file", {{"name", "a.csv"}, {"dataB64", "not base64!"}}, {{"name", "a.csv"}, {"data_b64", "not base64!"}}},
      {"set_known_gap", {{"month", ""}, {"accounts", Json::array()}, {"known", false}},
       {{"month", ""}, {"accounts", Json::array()}, {"known", false}}},
      {"set_balances", {{"id", "s1"}, {"opening", ""}, {"closing", "$1,200.00"}},
       {{"id", "s1"}, {"opening", ""}, {"closing", "$1,200.00"}}},
      {"assign_statement", {{"id", "s1"}}, {{"id", "s1"}, {"account", nullptr}}},
      {"bulk_tag", {{"rowIds", Json::array({"a:1", "a:1", ""})}, {"text", nullptr}, {"set", {{"purpose", "business"}}}},
       {{"row_ids", Json::array({"a:1", "a:1", ""})}, {"text", nullptr}, {"set", {{"purpose", "business"}}}}},
      {"handoff_summary", {{"extra", Json::array({"x"})}}, {{"from", nullptr}, {"to", nullptr}, {"extra", Json::array({"x"})}}},
      {"layout_report", {{"name", "f.pdf"}, {"dataB64", "QQ=="}, {"reason", "r"}},
       {{"name", "f.pdf"}, {"data_b64", "QQ=="}, {"reason", "r"}}},
      {"save_budget_plan", {{"plan", plan}}, {{"plan", plan}}},
      {"save_budget_plan", {{"plan", nullptr}}, {{"plan", nullptr}}},
      {"budget_week", Json::object(), {{"as_of", nullptr}}},
      {"budget_week", {{"asOf", ""}}, {{"as_of", ""}}},
      {"budget_trends", {{"months", 5}}, {{"months", 5}}},
      {"budget_payoff", {{"debts", Json::array()}, {"monthly", " $1,250.00 "}},
       {{"debts", Json::array()}, {"monthly", " $1,250.00 "}}},
      {"spending_rows", {{"from", "2024-01-01"}, {"to", "2024-02-30"}}, {{"from", "2024-01-01"}, {"to", "2024-02-30"}}},
      {"set_split", {{"rowId", "s:3"}, {"parts", Json::array()}}, {{"row_id", "s:3"}, {"parts", Json::array()}}},
      {"save_merchant_rules", {{"rules", Json::array()}}, {{"rules", Json::array()}}},
      {"keychain_status", Json::object(), Json::object()},
  };
  for (const auto& c : cases) {
    // A new harness for each case keeps the request log to that one call. The script echoes its
    // args, so the value checked at the end shows them coming back as well as going out.
    Harness h([](const std::string&, const Json& args) -> Answer {
      return Json{{"echo", args}};
    });
    auto r = h.call(c.command, c.payload);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    auto reqs = h.transport->requests();
    // Has to end the test on failure, since the next line indexes the first request.
    ASSERT_EQ(reqs.size(), 1u) << c.command;
    EXPECT_EQ(reqs[0].name, c.command);
    EXPECT_EQ(reqs[0].args, c.args) << c.command;
    EXPECT_EQ(r.value, (Json{{"echo", c.args}}));
  }
}

TEST(PassThrough, ServiceTextsAndValuesReachThePageUnchanged) {
  // One script gives three shapes of answer: a failure with its text, a plain value, and null.
  Harness h([](const std::string& n, const Json&) -> Answer {
    if (n == "touch") return std::unexpected("Corvelle is locked");
    if (n == "bulk_tag") return Json(7);
    return Json(nullptr);
  });
  auto touch = h.call("touch");
  EXPECT_FALSE(touch.ok);
  EXPECT_EQ(touch.error, "Corvelle is locked");
  auto tag = h.call("bulk_tag", {{"rowIds", Json::array()}, {"set", Json::object()}});
  EXPECT_TRUE(tag.ok);
  EXPECT_EQ(tag.value, Json(7));
  // A null from the service still counts as success: ok is true and the value is null.
  auto lock = h.call("lock");
  EXPECT_TRUE(lock.ok);
  EXPECT_TRUE(lock.value.is_null());
}

TEST(TestBuildCommands, AnswerAsAProgramWithoutTestModeAndAskNothing) {
  struct Case {
    std::string command;
    Json payload;
    bool ok;
    Json value;
    std::string error;
  };
  // With no TestBuild in the context, the commands that ask something answer false or null, and
  // those that need capture or crash support fail with a fixed text. A report is accepted all the
  // same.
  const std::vector<Case> cases = {
      {"is_test_build", {}, true, false, ""},
      {"capture_paged", {}, true, false, ""},
      {"capture_look", {}, true, nullptr, ""},
      {"selftest_restore", {}, true, nullptr, ""},
      {"selftest", {}, true, nullptr, ""},
      {"capture_household", {}, true, nullptr, ""},
      {"capture_size", {{"height", 800}}, false, nullptr, "not in capture mode"},
      {"capture_shot", {{"name", "x.png"}}, false, nullptr, "not in capture mode"},
      {"selftest_crash", {}, false, nullptr, "not available"},
      {"selftest_keep_code", {{"code", "ABCDE"}}, false, nullptr, "not available"},
      {"report", {{"line", "ok 1"}, {"done", true}}, true, nullptr, ""},
  };
  // The answers in the table must be the same with and without VAULT_CRASH. The answer of
  // selftest_leave_crash does change, from a plain false to the error "not available", so it is
  // checked apart from them.
  for (bool crash_set : {false, true}) {
    Env env;
    if (crash_set) env.vars["VAULT_CRASH"] = "";
    Harness h({}, env);
    for (const auto& c : cases) {
      // A payload written as {} in the table is a null Json, so it is turned into the empty object
      // that a call without arguments carries.
      auto r = h.call(c.command, c.payload.is_null() ? Json::object() : c.payload);
      EXPECT_EQ(r.ok, c.ok) << c.command;
      if (c.ok) EXPECT_EQ(r.value, c.value) << c.command;
      else EXPECT_EQ(r.error, c.error) << c.command;
    }
    auto leave = h.call("selftest_leave_crash");
    if (crash_set) {
      EXPECT_FALSE(leave.ok);
      EXPECT_EQ(leave.error, "not available");
    } else {
      EXPECT_TRUE(leave.ok);
      EXPECT_EQ(leave.value, Json(false));
    }
    EXPECT_TRUE(h.transport->requests().empty());
  }
}

// The test build's main hands the shell a TestBuild; the commands then do its work, after
// the same argument readers.
TEST(TestBuildCommands, GoToTheTestBuildOnlyWhenOneIsGiven) {
  // Methods that take the page's arguments write them to calls, so the test can see what arrived
  // and in which order; the others return fixed values to recognise in the answers.
  struct Recorder : TestBuild {
    std::vector<std::string> calls;
    Json selftest() override { return Json::array({{{"name", "a.csv"}, {"b64", "QQ=="}}}); }
    Json capture_household() override { return nullptr; }
    Json selftest_restore() override { return "CODE"; }
    Json capture_look() override { return "dark"; }
    bool capture_paged() override { return true; }
    Outcome capture_size(std::uint32_t h) override {
      calls.push_back("size " + std::to_string(h));
      return Json(nullptr);
    }
    Outcome capture_shot(const std::string& name) override {
      calls.push_back("shot " + name);
      return Json(nullptr);
    }
    Outcome selftest_crash(const ShellContext&) override { return Json(nullptr); }
    Outcome selftest_keep_code(const std::string& code) override {
      calls.push_back("code " + code);
      return Json(nullptr);
    }
    Outcome selftest_leave_crash(const ShellContext&) override { return Json(true); }
    // Returns nothing, yet the command must still answer ok, as the call further down checks.
    void report(const std::string& line, bool done) override {
      calls.push_back("report " + line + (done ? " (done)" : ""));
    }
  };
  auto recorder = std::make_shared<Recorder>();
  auto transport = std::make_shared<FakeTransport>(FakeTransport::Script{});
  // Built by hand because Harness takes no TestBuild. The fields are given by position, with {}
  // for those left at their defaults, so a field added to ShellContext ahead of the test build
  // needs its own entry here.
  Router router(ShellContext{Backend(transport, std::make_shared<const FolderList>()),
                             std::make_shared<testing::FakeDialogs>(), Env{}.fn(), "/nowhere", {}, {},
                             {}, recorder});
  auto call = [&](const std::string& name, Json payload = Json::object()) {
    std::promise<CommandResult> p;
    router.invoke(name, std::move(payload), [&p](CommandResult r) { p.set_value(std::move(r)); });
    // The future can be taken after the answer is set, because the promise keeps the result. If
    // the command is still running, get() waits, which also keeps p alive for the callback.
    return p.get_future().get();
  };
  EXPECT_EQ(call("is_test_build").value, Json(true));
  EXPECT_EQ(call("capture_paged").value, Json(true));
  EXPECT_EQ(call("capture_look").value, Json("dark"));
  EXPECT_EQ(call("selftest_restore").value, Json("CODE"));
  EXPECT_EQ(call("selftest").value[0]["name"], "a.csv");
  EXPECT_EQ(call("capture_household").value, Json(nullptr));
  EXPECT_EQ(call("selftest_leave_crash").value, Json(true));
  EXPECT_TRUE(call("capture_size", {{"height", 9000}}).ok);
  EXPECT_TRUE(call("capture_shot", {{"name", "02-statements"}}).ok);
  EXPECT_TRUE(call("selftest_keep_code", {{"code", "ABCDE"}}).ok);
  EXPECT_TRUE(call("report", {{"line", "SELFTEST DONE"}, {"done", true}}).ok);
  // A payload the readers refuse never reaches the test build.
  EXPECT_FALSE(call("capture_size", {{"height", "tall"}}).ok);
  // The required done is left out, so this line must not show up in calls, whose exact contents
  // and order are compared next.
  EXPECT_FALSE(call("report", {{"line", "x"}}).ok);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"size 9000", "shot 02-statements", "code ABCDE",
                                                       "report SELFTEST DONE (done)"}));
  EXPECT_TRUE(transport->requests().empty());
}

TEST(TaskPool, TasksRunSideBySideAndQueuedOnesRunBeforeShutdown) {
  // Two tasks that each wait for the other can only finish when they run at the same time.
  std::atomic<int> arrived{0};
  // Both counters live outside the block because the tasks hold references to them and may run
  // until the pools are destroyed.
  std::atomic<int> done{0};
  {
    TaskPool pool(4);
    for (int i = 0; i < 2; ++i)
      pool.submit([&] {
        ++arrived;
        // Gives up after 10000 rounds of at least a millisecond, so a pool that ran its tasks one
        // after the other would fail the count instead of hanging: the first task would leave
        // uncounted, the second would find arrived at 2, and the total would be 6.
        for (int spin = 0; arrived.load() < 2 && spin < 10000; ++spin)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (arrived.load() == 2) ++done;
      });
    // With one thread, queued tasks still all run before the pool goes.
    TaskPool single(1);
    // Five tasks for one thread, so some may still be queued when the closing brace destroys the
    // pool; its destructor has to let them run.
    for (int i = 0; i < 5; ++i) single.submit([&] { ++done; });
  }
  // Two from the pair that met and five from the single thread. The count is final here only if
  // both destructors wait for their tasks.
  EXPECT_EQ(done.load(), 7);
}

// Fails by exception instead of returning an error Answer, which sends the router down its path
// for a command that throws.
struct Throwing : Transport {
  Answer call(std::string_view, const Json&) override { throw std::runtime_error("disk gone"); }
};

TEST(Routing, AnArmThatThrowsStillAnswersOnce) {
  Router router(ShellContext{Backend(std::make_shared<Throwing>(), std::make_shared<const FolderList>()),
                             std::make_shared<testing::FakeDialogs>(), Env{}.fn(), "/nowhere"});
  // Neither name is in the long-running set above, which matters for reading the answer without a
  // wait below.
  for (const char* name : {"statements", "keychain_status"}) {
    std::atomic<int> answers{0};
    CommandResult got;
    // Counts the calls instead of setting a promise, so a second answer would show as 2. The
    // locals are read as soon as invoke returns, which works because these commands answer before
    // that; one that runs as a task would need a wait here.
    router.invoke(name, Json::object(), [&](CommandResult r) {
      ++answers;
      got = std::move(r);
    });
    EXPECT_EQ(answers.load(), 1);
    EXPECT_FALSE(got.ok);
    // The exception's own text is kept and the command named in front of it, so statements gives
    // "Corvelle couldn't finish statements: disk gone".
    EXPECT_EQ(got.error, std::string("Corvelle couldn't finish ") + name + ": disk gone");
  }
}

}  // namespace
}  // namespace vault_shell
