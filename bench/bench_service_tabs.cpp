// The requests the page sends most, through one service over records of 600 stored statements
// with 100,000 rows between them (years of monthly statements of several accounts), made once
// per run: unlocking (with the real key derivation, which is measured alone beside it), the
// statement list and calendar, every budget figure, the goals, and the Budget and Statements
// tabs' request sequences exactly as the page sends them when the tab opens.
//
// Runs that lock and unlock between iterations make a fixed few, since each unlock costs a key
// derivation outside the timing. "warm" runs ask again and again of records that do not change;
// "cold" runs first lock and unlock (outside the timing) and ask at once, before the service's
// work ahead is done, so whatever it keeps has to be worked out again; "settled" runs lock and
// unlock, or make the page's write, and let the work ahead finish (outside the timing), as a
// user's click comes a moment later; the "after_*" runs make the page's write first and then its
// reloading sequence, both timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "service_bench_data.h"
#include "vault/header.h"
#include "vault/kek.h"

namespace {

using namespace vault_core;
using vault_service::Json;

constexpr const char* kPassphrase = "correct horse battery staple";

struct Request {
  std::string name;
  Json args;
};

Json parsed(const char* text) { return json::parse(text).value(); }

// One service over the filled records, shared by every benchmark of the run.
struct Filled {
  bench::BenchFolder folder;
  std::unique_ptr<vault_service::Service> service;
  std::string week_end;  // the last day of the week the Budget tab shows by default

  Filled() {
    // The real key derivation, so that unlocking costs what it costs the user.
    auto vault = vault::Vault::create_with(folder.path, kPassphrase, vault::kDefaultKdf).value();
    bench::fill_statements(vault, 600, 100000);
    service = bench::service_over(folder.path, std::move(vault));
    // A plan with limits, goals and debts, so that every figure has work to do.
    if (!service->call("save_budget_plan", parsed(bench::kBudgetPlanArgs))) std::abort();
    auto week = service->call("budget_week", parsed(R"({"as_of":null})"));
    if (!week) std::abort();
    week_end = (*week)["end"].get<std::string>();
  }

  // What the Budget tab sends when it opens: the plan, then the week, then each panel's own
  // request as it mounts (the spending rows of the week's month up to its last day).
  std::vector<Request> budget_tab() const {
    const std::string from = week_end.substr(0, 8) + "01";
    return {{"budget_plan", Json::object()},
            {"budget_week", parsed(R"({"as_of":null})")},
            {"budget_safe", Json::object()},
            {"budget_odd", Json::object()},
            {"budget_income", Json::object()},
            {"budget_goals", Json::object()},
            {"goal_accounts", Json::object()},
            {"spending_rows", Json{{"from", from}, {"to", week_end}}},
            {"merchant_rules", Json::object()},
            {"budget_bills", Json::object()},
            {"budget_trends", parsed(R"({"months":3})")}};
  }

  // What the Statements tab sends to load: one after the other.
  static std::vector<Request> statements_tab() {
    return {{"statements", Json::object()}, {"months", Json::object()},
            {"profiles", Json::object()}};
  }

  void run(benchmark::State& state, const std::vector<Request>& sequence) {
    for (const Request& r : sequence) {
      auto answer = service->call(r.name, r.args);
      if (!answer) state.SkipWithError(answer.error().c_str());
      benchmark::DoNotOptimize(answer);
    }
  }

  void relock(benchmark::State& state) {
    service->call("lock", Json::object());
    auto unlocked = service->call("unlock", Json{{"passphrase", kPassphrase}});
    if (!unlocked) state.SkipWithError(unlocked.error().c_str());
  }
};

Filled& filled() {
  static Filled f;
  return f;
}

// How the records are found when the timed requests come.
enum class Start { warm, cold, settled };

// Before a timed run, untimed: for a cold or settled one a lock and an unlock, and for a
// settled one the wait for the work ahead.
void prepare(benchmark::State& state, Start start) {
  if (start == Start::warm) return;
  state.PauseTiming();
  filled().relock(state);
  if (start == Start::settled) filled().service->settle();
  state.ResumeTiming();
}

// The key derivation alone, to tell it from the rest of unlocking.
void BM_KeyDerivation(benchmark::State& state) {
  auto& f = filled();
  const vault::Header header = vault::Vault::header(f.folder.path).value();
  const Bytes salt = base64::decode(header.salt).value();
  for (auto _ : state) {
    auto key = vault::kek(kPassphrase, salt, header.kdf_params);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

void BM_Unlock(benchmark::State& state) {
  auto& f = filled();
  const Json args{{"passphrase", kPassphrase}};
  for (auto _ : state) {
    state.PauseTiming();
    f.service->call("lock", Json::object());
    state.ResumeTiming();
    auto answer = f.service->call("unlock", args);
    if (!answer) state.SkipWithError(answer.error().c_str());
  }
}
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Request(benchmark::State& state, Request request, Start start) {
  auto& f = filled();
  for (auto _ : state) {
    prepare(state, start);
    f.run(state, {request});
  }
}

enum class Tab { budget, statements };

void BM_Tab(benchmark::State& state, Tab tab, Start start) {
  auto& f = filled();
  const std::vector<Request> sequence =
      tab == Tab::budget ? f.budget_tab() : Filled::statements_tab();
  for (auto _ : state) {
    prepare(state, start);
    f.run(state, sequence);
  }
}
BENCHMARK_CAPTURE(BM_Tab, budget_warm, Tab::budget, Start::warm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tab, budget_cold, Tab::budget, Start::cold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Tab, budget_settled, Tab::budget, Start::settled)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Tab, statements_warm, Tab::statements, Start::warm)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tab, statements_cold, Tab::statements, Start::cold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Locking while the work ahead after unlocking runs: the lock waits until it has stopped and
// wiped what it made.
void BM_LockDuringWorkAhead(benchmark::State& state) {
  auto& f = filled();
  for (auto _ : state) {
    state.PauseTiming();
    f.relock(state);
    f.run(state, Filled::statements_tab());
    state.ResumeTiming();
    f.service->call("lock", Json::object());
  }
  f.relock(state);
}
BENCHMARK(BM_LockDuringWorkAhead)->Unit(benchmark::kMillisecond)->Iterations(5);

// The page saves a plan change and loads the tab again.
void BM_BudgetTabAfterPlanSave(benchmark::State& state) {
  auto& f = filled();
  std::vector<Request> sequence = f.budget_tab();
  auto plan = f.service->call("budget_plan", Json::object());
  if (!plan) std::abort();
  sequence.insert(sequence.begin(), Request{"save_budget_plan", Json{{"plan", *plan}}});
  for (auto _ : state) f.run(state, sequence);
}
BENCHMARK(BM_BudgetTabAfterPlanSave)->Unit(benchmark::kMillisecond);

// The user changes a merchant rule on another screen and opens the Budget tab a moment later.
void BM_BudgetTabSettledAfterRuleSave(benchmark::State& state) {
  auto& f = filled();
  const Json rules = parsed(R"({"rules":[{"match":"COFFEE","name":"","category":"Dining"}]})");
  for (auto _ : state) {
    state.PauseTiming();
    if (!f.service->call("save_merchant_rules", rules)) std::abort();
    f.service->settle();
    state.ResumeTiming();
    f.run(state, f.budget_tab());
  }
}
BENCHMARK(BM_BudgetTabSettledAfterRuleSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// The user types a statement's balances in; the page answers and loads the tab again.
void BM_StatementsTabAfterBalances(benchmark::State& state) {
  auto& f = filled();
  auto list = f.service->call("statements", Json::object());
  if (!list) std::abort();
  std::string csv_id;
  for (const Json& s : *list)
    if (s["format"] == "csv") csv_id = s["id"].get<std::string>();
  std::vector<Request> sequence = Filled::statements_tab();
  sequence.insert(sequence.begin(),
                  Request{"set_balances", Json{{"id", csv_id}, {"opening", "100.00"},
                                               {"closing", "250.00"}}});
  for (auto _ : state) f.run(state, sequence);
}
BENCHMARK(BM_StatementsTabAfterBalances)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const int registered = [] {
  const std::vector<Request> each = {
      {"statements", Json::object()},    {"months", Json::object()},
      {"budget_week", parsed(R"({"as_of":null})")},
      {"budget_safe", Json::object()},   {"budget_odd", Json::object()},
      {"budget_bills", Json::object()},  {"budget_income", Json::object()},
      {"budget_trends", parsed(R"({"months":3})")},
      {"budget_goals", Json::object()},  {"goal_accounts", Json::object()}};
  for (const Request& r : each) {
    benchmark::RegisterBenchmark(("BM_Warm/" + r.name).c_str(), BM_Request, r, Start::warm)
        ->Unit(benchmark::kMillisecond);
    for (auto [label, start] : {std::pair{"BM_Cold/", Start::cold},
                                std::pair{"BM_Settled/", Start::settled}})
      benchmark::RegisterBenchmark((label + r.name).c_str(), BM_Request, r, start)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(5);
  }
  return 0;
}();

}  // namespace
