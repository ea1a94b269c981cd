// Counting once across PDF and export statements, and across overlapping downloads:
// 600 statements holding 100,000 lines between them.
#include <benchmark/benchmark.h>

#include <random>

#include "analyse/overlaps.h"
#include "budget/overlapping_downloads.h"

namespace {

using namespace vault_core;

// Builds 12 accounts with 50 statements each. An account's statements start 30 days apart but span
// 46 days, so neighbours share 16 days. Kind and assignment stay constant within an account,
// because 3 and 4 divide 12; accounts 0, 4 and 8 are the assigned ones. The caller's assigned list
// gains one entry per statement, in the same order, and should start empty.
std::vector<model::Statement> make_statements(std::vector<std::optional<std::string>>& assigned) {
  std::mt19937 rng(42);
  const char* shops[] = {"GROCERY MART 114", "Coffee Bar", "FUEL STOP #9", "Online Books",
                         "Pharmacy 22", "City Transit", "Hardware Depot", "Streaming Co"};
  std::vector<model::Statement> list;
  const Date base = *parse_date("2015-01-01");
  for (int s = 0; s < 600; ++s) {
    model::Statement st;
    st.number = s + 1;
    st.format = s % 5 == 0 ? "pdf" : (s % 2 ? "csv" : "ofx");
    st.kind = s % 3 == 0 ? model::Kind::card : model::Kind::deposit;
    int account = s % 12;
    Date start = add_days(base, (s / 12) * 30 - 10);
    st.period_start = start;
    st.period_end = add_days(start, 45);
    // Integer division gives 166 lines a statement, 99,600 in all.
    for (int r = 0; r < 100000 / 600; ++r) {
      model::Transaction t;
      t.date = add_days(start, rng() % 46);
      // Multiples of 0.07 from -0.07 to -14.00; a draw of 50 gives -3.50. With only 200 amounts
      // and 8 shops, lookalike lines are common.
      t.amount = Decimal::from_int(-int(1 + rng() % 200)) / Decimal::from_int(100) * Decimal::from_int(7);
      t.description = shops[(rng() + account) % 8];
      t.statement_number = st.number;
      st.transactions.push_back(std::move(t));
    }
    list.push_back(std::move(st));
    assigned.push_back(s % 4 == 0 ? std::optional<std::string>("acc-" + std::to_string(account))
                                  : std::nullopt);
  }
  return list;
}

void BM_DropOverlaps(benchmark::State& state) {
  std::vector<std::optional<std::string>> assigned;
  const auto list = make_statements(assigned);
  for (auto _ : state) {
    // A fresh copy keeps one pass from seeing another's changes; the copying is part of the
    // measured time.
    auto copy = list;
    benchmark::DoNotOptimize(analyse::drop_overlaps(copy));
  }
}
BENCHMARK(BM_DropOverlaps)->Unit(benchmark::kMillisecond);

void BM_MergeOverlappingDownloads(benchmark::State& state) {
  std::vector<std::optional<std::string>> assigned;
  const auto list = make_statements(assigned);
  for (auto _ : state) {
    auto copy = list;
    benchmark::DoNotOptimize(budget::merge_overlapping_downloads_assigned(copy, assigned));
  }
}
BENCHMARK(BM_MergeOverlappingDownloads)->Unit(benchmark::kMillisecond);

}  // namespace
