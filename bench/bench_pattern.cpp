// Cost of the cached pattern searches that readers and classification run on every line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/pattern.h"

namespace {

using namespace vault_core;

// The lines are built on the first call and shared by the benchmarks. Each one takes the reference
// before its timed loop, so building them is not measured.
const std::vector<std::string>& statement_lines() {
  static const std::vector<std::string> lines = {
      "03/14 POS PURCHASE WHOLE FOODS MKT #10234 AUSTIN TX          -84.17",
      "03/15 ONLINE TRANSFER TO SAVINGS XXXXXX4821 REF #IB0XK2       -500.00",
      "03/16 DIRECT DEPOSIT ACME CORP PAYROLL PPD ID: 9876543210    2,315.42",
      "Mar 17 SQ *BLUE BOTTLE COFFEE San Francisco CA  4.75",
      "03/18 CHECK 1043                                              -120.00",
      "Caf\xC3\xA9 de la Paix \xE2\x80\x94 Paris 17 mars            12,50 EUR",
      "03/19 AMAZON MKTPLACE PMTS AMZN.COM/BILL WA        (23.99)",
      "Interest charged on purchases                         1.83 CR",
  };
  return lines;
}

// An amount needs a dot and exactly two decimals, after either comma groups of three ("2,315.42")
// or plain digits ("4.75"). The lookarounds refuse a hit inside a longer number, date or word:
// "12,50 EUR" gives nothing, while "(23.99)" and "1.83 CR" match whole.
constexpr const char* kAmountInText =
    "(?<![\\w.,/])(?:[-+] )?\\(?-?\\$?-?(?:\\d{1,3}(?:,\\d{3})+|\\d+)\\.\\d{2}\\)?-?"
    "(?:\\s?(?:CR|DR|Cr|Dr))?(?![\\w.,/%])";

void BM_SearchAmountInText(benchmark::State& state) {
  // Static, so the cell outlives this function, which the library may call several times while it
  // settles on an iteration count.
  static PatternCell cell;
  const auto& lines = statement_lines();
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(search(rx(cell, kAmountInText), line));
  }
  // One item is one statement line, so each pass counts eight and the reported rate is lines per
  // second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_SearchAmountInText);

void BM_SearchCaselessWord(benchmark::State& state) {
  static PatternCell cell;
  const auto& lines = statement_lines();
  for (auto _ : state) {
    for (const auto& line : lines) {
      // Only the payroll deposit line can match; the other seven measure a search that fails.
      benchmark::DoNotOptimize(search(rx(cell, "(?i)\\b(?:payroll|direct deposit)\\b"), line));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_SearchCaselessWord);

void BM_MatchDatePrefix(benchmark::State& state) {
  static PatternCell cell;
  const auto& lines = statement_lines();
  for (auto _ : state) {
    for (const auto& line : lines) {
      // "03/14" fills groups 1 and 2, "Mar 17" groups 4 and 5. The lines starting with "Café" and
      // "Interest" fail, since no day number follows the word.
      benchmark::DoNotOptimize(
          matches_at_start(rx(cell, "^(?:(\\d{1,2})[/-](\\d{1,2})(?:[/-](\\d{2,4}))?|([A-Za-z]{3})[a-z]*\\.?\\s+(\\d{1,2}))"), line));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_MatchDatePrefix);

void BM_FindAllAmounts(benchmark::State& state) {
  static PatternCell cell;
  const auto& lines = statement_lines();
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(rx(cell, kAmountInText).find_all(line));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_FindAllAmounts);

void BM_TryFindWithStepLimit(benchmark::State& state) {
  // Compiled once ahead of the loop, so the timing covers matching alone, with no cell lookup.
  auto pattern = Pattern::compile("(?i)whole\\s+foods|blue bottle", Pattern::Dialect::text);
  const auto& lines = statement_lines();
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize((*pattern)->try_find(line, 0, 10'000));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_TryFindWithStepLimit);

}  // namespace
