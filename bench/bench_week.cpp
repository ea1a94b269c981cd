// The week view over three years of classified rows and a plan of 15 limits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "budget/arithmetic.h"
#include "budget/week.h"
#include "model/categories.h"

namespace {

using namespace vault_core;

// The range includes both ends: 365 + 366 + 351 = 1082 days. Rows, statements and the measured
// week all take their dates from these two values.
const Date kFirst = *make_date(2023, 1, 1);
const Date kEnd = *make_date(2025, 12, 17);

// Fills every field from the row index alone, so each run measures the same rows. The texts repeat
// every 6 rows and the kinds every 8, so the pairs of text and kind repeat every 24.
std::vector<model::Transaction> make_rows(std::size_t count) {
  static const char* const DESCRIPTIONS[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234", "ONLINE TRANSFER TO SAVINGS 4411",
      "SQ *CORNER BISTRO SOMERVILLE MA",     "AUTOPAY CREDIT CARD",
      "NETFLIX.COM 866-579-7172 CA",         "ACH PAYROLL ACME CORP"};
  static const char* const KINDS[] = {"spend", "spend", "spend", "refund", "transfer",
                                      "income", "card_payment", "spend"};
  std::vector<model::Transaction> rows(count);
  const std::int64_t days = days_between(kFirst, kEnd) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    auto& r = rows[i];
    r.description = DESCRIPTIONS[i % std::size(DESCRIPTIONS)];
    r.kind = KINDS[i % std::size(KINDS)];
    // The kind must be set first, because income takes "Wages" even where the index is a multiple
    // of 11. Row 0 is spend and uncategorized, and row 15 is spend with category 15 % 14 = 1.
    r.category = r.kind == "income" ? "Wages"
                 : i % 11 == 0      ? std::string(model::UNCATEGORIZED)
                                    : std::string(model::BUDGET_CATEGORIES[i % 14]);
    r.amount = *Decimal::parse(r.kind == "income" || r.kind == "refund" ? "812.40" : "-23.17");
    // Cycles through 1, 2 and 3, the numbers make_statements gives its accounts.
    r.statement_number = static_cast<std::int64_t>(1 + i % 3);
    // 7919 shares no factor with 1082, so 1082 rows in a row hit every day once, out of date
    // order. Row 1 lands 7919 % 1082 = 345 days in, on 2023-12-12.
    r.date = add_days(kFirst, static_cast<std::int64_t>(i * 7919 % static_cast<std::size_t>(days)));
  }
  return rows;
}

// Three accounts with one statement a month each.
std::vector<model::Statement> make_statements() {
  std::vector<model::Statement> out;
  // Includes the last month whole, although the rows stop on the 17th: 36 months, 108 statements.
  for (std::int32_t m = budget::month_of(kFirst); m <= budget::month_of(kEnd); ++m)
    for (std::int64_t account = 1; account <= 3; ++account) {
      model::Statement s;
      s.number = account;
      s.kind = account == 3 ? model::Kind::card : model::Kind::deposit;
      std::tie(s.period_start, s.period_end) = budget::month_bounds(m);
      out.push_back(s);
    }
  return out;
}

// Each of the first 15 categories falls under two limits; limit 12, for example, holds categories
// 12 and 17 % 15 = 2.
std::vector<budget::Limit> make_limits(const std::string& since) {
  std::vector<budget::Limit> limits;
  for (std::size_t i = 0; i < 15; ++i)
    limits.push_back({"Limit " + std::to_string(i),
                      {std::string(model::BUDGET_CATEGORIES[i]),
                       std::string(model::BUDGET_CATEGORIES[(i + 5) % 15])},
                      *Decimal::parse("410.00"),
                      i % 3 != 0,
                      since});
  return limits;
}

void run_week(benchmark::State& state, const std::string& since) {
  const auto transactions = make_rows(static_cast<std::size_t>(state.range(0)));
  auto rows = model::rows_viewing(transactions);
  const auto statements = make_statements();
  const auto limits = make_limits(since);
  const std::vector<std::string> apart = {"Child support"};
  // The 17th is a Wednesday, so the week measured runs from Monday the 15th and is still under
  // way.
  const Date start = week_monday(kEnd);
  for (auto _ : state) {
    benchmark::DoNotOptimize(budget::week(statements, rows, limits, start, kEnd, apart));
    // Undo the pending marks so that every run does the same work.
    state.PauseTiming();
    for (auto& r : rows)
      if (r.kind == budget::PENDING_KIND) r.kind = "spend";
    state.ResumeTiming();
  }
  // Counts rows as items, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Week(benchmark::State& state) { run_week(state, "2023-01"); }
BENCHMARK(BM_Week)->Arg(100000)->Unit(benchmark::kMillisecond);

// A rollover counted from long before the first statement costs no more.
void BM_WeekRolloverFromLongAgo(benchmark::State& state) { run_week(state, "0001-01"); }
BENCHMARK(BM_WeekRolloverFromLongAgo)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
