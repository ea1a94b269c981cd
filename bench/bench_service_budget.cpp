// The budget requests through the service over a records folder of 600 stored statements with
// 100,000 rows between them, as a household's years of imports leave it: each request alone
// (the goal is under 100 ms), and the Budget tab's sequence of requests one after another
// (under 500 ms). Every request reads, decrypts and classifies the records anew.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "service_bench_data.h"

namespace {

using namespace vault_core;
using vault_service::Json;

struct Request {
  const char* name;
  const char* args;
};

// The records' last month, the one the page shows spending rows of.
constexpr const char* kLastMonth = R"({"from":"2026-08-01","to":"2026-08-31"})";

// What the Budget tab asks when it opens and its panels load.
constexpr Request kBudgetTab[] = {
    {"budget_plan", "{}"},
    {"budget_week", "{}"},
    {"budget_safe", "{}"},
    {"budget_bills", "{}"},
    {"budget_odd", "{}"},
    {"budget_income", "{}"},
    {"budget_trends", R"({"months":12})"},
    {"budget_goals", "{}"},
    {"goal_accounts", "{}"},
    {"debt_suggestions", "{}"},
    {"merchant_rules", "{}"},
    {"spending_rows", kLastMonth},
};

// One service with the filled records open, shared by every benchmark of the run.
struct Filled {
  bench::BenchFolder folder;
  std::unique_ptr<vault_service::Service> service;
  Json split;  // set_split's arguments: the newest spending row in two parts
  Filled() {
    auto vault = vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value();
    bench::fill_statements(vault, 600, 100000);
    service = bench::service_over(folder.path, std::move(vault));
    // A plan with limits, goals and debts, so that every figure has work to do.
    if (!service->call("save_budget_plan", json::parse(bench::kBudgetPlanArgs).value())) std::abort();
    auto rows = service->call("spending_rows", json::parse(kLastMonth).value());
    if (!rows || rows->empty()) std::abort();
    const Json& row = (*rows)[0];
    const Decimal whole = Decimal::parse(row["amount"].get<std::string>()).value().abs();
    const Decimal one = Decimal::from_int(1);
    split = {{"row_id", row["row_id"]},
             {"parts", {{{"category", "Dining"}, {"amount", one.to_string()}},
                        {{"category", "Groceries"}, {"amount", (whole - one).to_string()}}}}};
  }
};

Filled& filled() {
  static Filled f;
  return f;
}

void BM_BudgetRequest(benchmark::State& state, Request request) {
  auto& f = filled();
  const Json args = json::parse(request.args).value();
  for (auto _ : state) {
    auto answer = f.service->call(request.name, args);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}

void BM_SetSplit(benchmark::State& state) {
  auto& f = filled();
  for (auto _ : state) {
    auto answer = f.service->call("set_split", f.split);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SetSplit)->Unit(benchmark::kMillisecond);

void BM_BudgetTab(benchmark::State& state) {
  auto& f = filled();
  std::vector<std::pair<const char*, Json>> sequence;
  for (const Request& r : kBudgetTab) sequence.emplace_back(r.name, json::parse(r.args).value());
  for (auto _ : state) {
    for (const auto& [name, args] : sequence) {
      auto answer = f.service->call(name, args);
      if (!answer) state.SkipWithError(answer.error().c_str());
      benchmark::DoNotOptimize(answer);
    }
  }
}
BENCHMARK(BM_BudgetTab)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const int registered = [] {
  for (const Request& r : kBudgetTab)
    benchmark::RegisterBenchmark((std::string("BM_BudgetRequest/") + r.name).c_str(),
                                 BM_BudgetRequest, r)
        ->Unit(benchmark::kMillisecond);
  for (const Request& r : {Request{"undo_splits", "{}"}, Request{"undo_merchant_rules", "{}"},
                           Request{"save_merchant_rules",
                                   R"({"rules":[{"match":"corner","name":"Bistro","category":"Dining"}]})"}})
    benchmark::RegisterBenchmark((std::string("BM_BudgetRequest/") + r.name).c_str(),
                                 BM_BudgetRequest, r)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BudgetRequest/budget_payoff", BM_BudgetRequest,
                               Request{"budget_payoff",
                                       R"({"debts":[{"name":"Visa","balance":"3000","apr":"19.99","minimum":"60"},
                                                    {"name":"Car","balance":"9000","apr":"6.5","minimum":"250"}],
                                           "monthly":"$600"})"})
      ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
