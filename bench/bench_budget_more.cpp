// Unusual charges and spending trends over 100,000 rows; a payoff plan of 20 debts that runs
// close to its 600-month limit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "budget/odd.h"
#include "budget/payoff.h"
#include "budget/trends.h"
#include "model/categories.h"

namespace {

using namespace vault_core;

// The input for each benchmark is built before its timed loop, so the cost of making it stays off
// the clock. make_rows derives text, kind, amount and date from the row index alone, which gives
// the same rows on every run. rows_viewing then wraps them in rows that refer back to that vector,
// so the vector has to outlive them. The trend benchmark adds monthly statements, while the payoff
// one builds its own debts and runs once per strategy.
const Date kLastDay = *make_date(2025, 12, 20);

// Two years of rows, newest last: 400 merchants with their own usual amounts, a few kinds
// that are not spending, and a repeated charge now and then.
std::vector<model::Transaction> make_rows(std::size_t count) {
  static const char* const WORDS[] = {"market", "cafe", "fuel", "pharmacy", "books",
                                      "hardware", "bistro", "cinema"};
  static const char* const KINDS[] = {"spend", "spend", "spend", "spend", "spend",
                                      "spend", "refund", "income", "transfer"};
  std::vector<model::Transaction> rows(count);
  const std::int64_t first = to_days(kLastDay) - 730;
  for (std::size_t i = 0; i < count; ++i) {
    model::Transaction& t = rows[i];
    // 7919 shares no factor with 400, so any 400 consecutive rows visit each merchant once, in
    // scattered order: rows 0, 1 and 2 are merchants 0, 319 and 238. The two letters are the
    // remainder and quotient by 26, so no two merchants share a text; 319 becomes "cinema store
    // hm".
    const std::size_t merchant = (i * 7919) % 400;
    t.description = "POS " + std::string(WORDS[merchant % 8]) + " store " +
                    std::string(1, static_cast<char>('a' + merchant % 26)) +
                    std::string(1, static_cast<char>('a' + merchant / 26)) + " #" +
                    std::to_string(i % 9973);
    t.kind = KINDS[i % std::size(KINDS)];
    t.category = std::string(model::BUDGET_CATEGORIES[merchant % model::BUDGET_CATEGORIES.size()]);
    // Ordinary amounts lie between 5.00 and 94.99 and are fixed per merchant; every 13th row adds
    // 400.00. Merchant 319 gives 500 + 11803 % 9000 = 3303 cents, so 33.03, or 433.03 on a raised
    // row.
    const int cents = static_cast<int>(500 + (merchant * 37) % 9000 + (i % 13 == 0 ? 40000 : 0));
    t.amount = *Decimal::from_parts(static_cast<unsigned>(cents), t.kind != "refund", 2);
    // Multiplying before dividing keeps the day offsets in order from 0 to 730, about 137 rows a
    // day at 100,000 rows, with the last row on kLastDay.
    t.date = from_days(first + static_cast<std::int64_t>(i * 731 / count));
    t.statement_number = static_cast<std::int64_t>(1 + i % 24);
    t.row_id = std::to_string(t.statement_number) + ":" + std::to_string(i);
  }
  return rows;
}

std::vector<model::Statement> make_statements() {
  std::vector<model::Statement> out;
  for (int m = 0; m < 24; ++m) {
    // August 2024 is left out. Numbers come from m and not from the list position, so 8 is absent
    // here although rows still carry it.
    if (m == 7) continue;  // one month without a statement
    model::Statement s;
    s.number = m + 1;
    s.period_start = add_months(*make_date(2024, 1, 1), m);
    s.period_end = last_of_month(*s.period_start);
    out.push_back(s);
  }
  return out;
}

const budget::AccountLookup kAccounts = [](std::int64_t statement) {
  return statement % 2 == 0 ? std::string("card") : std::string("checking");
};

void BM_OddChargesRecent(benchmark::State& state) {
  const auto transactions = make_rows(static_cast<std::size_t>(state.range(0)));
  const auto rows = model::rows_viewing(transactions);
  std::size_t flagged = 0;
  for (auto _ : state) {
    auto charges = budget::odd_charges_recent(rows, kLastDay, kAccounts);
    flagged = charges.size();
    benchmark::DoNotOptimize(charges);
  }
  state.counters["flagged"] = static_cast<double>(flagged);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OddChargesRecent)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Trends(benchmark::State& state) {
  const auto transactions = make_rows(static_cast<std::size_t>(state.range(0)));
  const auto rows = model::rows_viewing(transactions);
  const auto statements = make_statements();
  for (auto _ : state) benchmark::DoNotOptimize(budget::trends(statements, rows, 12, kLastDay));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Trends)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Payoff(benchmark::State& state) {
  std::vector<budget::Debt> debts;
  for (int k = 0; k < 20; ++k) {
    // k has to stay small: 1050 - k * 50 reaches 100 at k = 19 but would turn negative at 22 and
    // wrap in the unsigned cast.
    debts.push_back(budget::Debt{"Debt " + std::to_string(k),
                                 *Decimal::from_parts(static_cast<unsigned>(50000 + k * 9000), false, 2),
                                 *Decimal::from_parts(static_cast<unsigned>(1050 - k * 50), false, 2),
                                 Decimal::from_int(1)});
  }
  const Decimal monthly = *Decimal::parse("110");
  const auto strategy = static_cast<budget::Strategy>(state.range(0));
  std::uint32_t months = 0;
  for (auto _ : state) {
    auto plan = budget::payoff(debts, monthly, strategy, *make_date(2026, 1, 1));
    if (!plan) {
      // SkipWithError does not leave the loop by itself; without the break the code would go on to
      // read months from a failed plan.
      state.SkipWithError(plan.error().text().c_str());
      break;
    }
    months = plan->months;
    benchmark::DoNotOptimize(plan);
  }
  state.counters["months"] = months;
}
BENCHMARK(BM_Payoff)
    ->Arg(static_cast<int>(vault_core::budget::Strategy::snowball))
    ->Arg(static_cast<int>(vault_core::budget::Strategy::avalanche))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
