// Paydays, the income baseline and bills over 100,000 classified rows: a few payers, a few
// hundred monthly bills on three accounts, and tens of thousands of one-off merchants whose
// keys are all different (the case where comparing every key with every other would be slow).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/strings.h"
#include "budget/bills.h"
#include "budget/income.h"

namespace {

using namespace vault_core;

// All three benchmarks read one data set, which data() builds on its first call and keeps for the
// rest of the run. Each calls it before its loop, so the building is not timed. Wages, pension and
// bills are laid down first, then random rows fill up to exactly this count, which makes the
// items-per-second figures comparable. The random generator has a fixed seed, and an extra draw
// anywhere shifts all the values drawn after it.
constexpr std::size_t kRows = 100000;

std::string letters(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 26);
  return s;
}

// The rows refer to elements of transactions, so they must be made after the last push_back, which
// could move the elements. A copied Data would have rows that still refer to the original's
// transactions; moving keeps the buffer and is fine.
struct Data {
  std::vector<model::Statement> statements;
  std::vector<model::Transaction> transactions;
  std::vector<model::CountedRow> rows;  // viewing `transactions`
};

const Data& data() {
  static const Data d = [] {
    Data out;
    std::mt19937 rng(42);
    const Date first = *make_date(2018, 1, 1);
    const Date last = *make_date(2025, 12, 31);
    const std::int64_t span = days_between(first, last);
    for (std::int64_t s = 1; s <= 3; ++s) {
      model::Statement st;
      st.number = s;
      st.period_start = first;
      st.period_end = last;
      out.statements.push_back(st);
    }
    // Appends one row. The amount text must parse, since the result is dereferenced unchecked.
    auto add = [&](std::string description, std::string kind, std::string category, Date date,
                   std::string amount, std::int64_t statement) {
      model::Transaction t;
      t.description = std::move(description);
      t.kind = std::move(kind);
      t.category = std::move(category);
      t.date = date;
      t.amount = *Decimal::parse(amount);
      t.statement_number = statement;
      out.transactions.push_back(std::move(t));
    };
    // Pay: fortnightly wages and a monthly pension.
    for (Date d = *make_date(2018, 1, 5); d <= last; d = add_days(d, 14))
      add("ACME LTD PAYROLL", "income", "Wages", d, "1850.00", 1);
    // Day 28 exists in every month, so stepping a month at a time keeps the same day.
    for (Date d = *make_date(2018, 1, 28); d <= last; d = add_months(d, 1))
      add("STATE PENSION", "income", "Benefits", d, "640.00", 1);
    // Monthly bills.
    for (int b = 0; b < 300; ++b) {
      // The trailing b keeps two billers apart even if their six random letters match.
      const std::string name = cat("BILLER ", letters(rng, 6), " DD ", b);
      // Limited to 1 to 28 so that the bill falls on the same day in all 96 months. The 300 bills
      // give 28,800 rows; with 209 wages and 96 pension payments, 70,895 rows are left for the
      // filler loop below.
      const unsigned dom = 1 + rng() % 28;
      const std::string amount = cat("-", 5 + rng() % 200, ".99");
      for (Date d = *make_date(2018, 1, dom); d <= last; d = add_months(d, 1))
        add(name, "spend", b % 2 ? "Utilities" : "Subscriptions", d, amount,
            1 + static_cast<std::int64_t>(b % 3));
    }
    // Everything else: one-off shops with their own words, transfers and refunds.
    while (out.transactions.size() < kRows) {
      // The offset runs from 0 to span - 1, so the last day itself is not drawn.
      const Date d = add_days(first, static_cast<std::int64_t>(rng() % static_cast<unsigned>(span)));
      // Picks 0 to 7 make a shop, 8 a transfer and 9 a refund, so about eight filler rows in ten
      // are one-off merchants.
      const unsigned pick = rng() % 10;
      if (pick < 8)
        add("POS " + letters(rng, 5) + " " + letters(rng, 4) + " 0042", "spend", "Shopping", d,
            cat("-", 1 + rng() % 90, ".50"), 1 + rng() % 3);
      else if (pick == 8)
        add("ONLINE TRANSFER TO SAVINGS", "transfer", "", d, "-100.00", 1);
      else
        add("REFUND " + letters(rng, 5), "refund", "Shopping", d, "12.00", 2);
    }
    // Moved out below with their heap buffers, so the views stay good.
    out.rows = model::rows_viewing(out.transactions);
    return out;
  }();
  return d;
}

// Gives the three statements three different accounts; any number other than 1 or 2 falls to
// "Joint".
std::string account_of(std::int64_t statement) {
  return statement == 1 ? "Current" : statement == 2 ? "Card" : "Joint";
}

void BM_NextPayday(benchmark::State& state) {
  const auto& d = data();
  // The same category text as the pension rows carry, and not the wages.
  const std::vector<std::string> apart = {"Benefits"};
  for (auto _ : state)
    benchmark::DoNotOptimize(budget::next_payday(d.rows, apart, *make_date(2025, 12, 31)));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.rows.size()));
}
BENCHMARK(BM_NextPayday)->Unit(benchmark::kMillisecond);

void BM_IncomeBaseline(benchmark::State& state) {
  const auto& d = data();
  budget::Plan plan;
  plan.income_mode = budget::IncomeMode::lowest_of_three;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        budget::income_baseline(d.statements, d.rows, plan, *make_date(2025, 12, 31)));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.rows.size()));
}
BENCHMARK(BM_IncomeBaseline)->Unit(benchmark::kMillisecond);

void BM_Bills(benchmark::State& state) {
  const auto& d = data();
  // Holds the count from the latest pass, reported after the loop as a check that bills were
  // found.
  std::size_t found = 0;
  for (auto _ : state) {
    auto bills = budget::bills_by_account(d.rows, account_of);
    found = bills.size();
    benchmark::DoNotOptimize(bills);
  }
  state.counters["bills"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.rows.size()));
}
BENCHMARK(BM_Bills)->Unit(benchmark::kMillisecond);

}  // namespace
