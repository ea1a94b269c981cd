// Applying the user's merchant rules and splits to a year of classified rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "budget/apply.h"

namespace {

using namespace vault_core;
using budget::MerchantRule;
using budget::SplitMap;

// Row i depends on i alone, so each run measures the same data. Descriptions repeat every 6 rows
// and kinds every 5, so all 30 pairings occur before the pattern starts again.
std::vector<model::Transaction> make_rows(std::size_t count) {
  static const char* const DESCRIPTIONS[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA", "SQ *CORNER BISTRO SOMERVILLE MA",
      "DEBIT CARD PURCHASE HARDWARE DEPOT 1188", "ZXQ VENDOR 42 UNKNOWN PLACE",
      "Caf\xc3\xa9 M\xc3\xbcller Stra\xc3\x9f" "e 12", "NETFLIX.COM 866-579-7172 CA"};
  static const char* const KINDS[] = {"spend", "spend", "refund", "transfer", "income"};
  std::vector<model::Transaction> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows[i].description = DESCRIPTIONS[i % std::size(DESCRIPTIONS)];
    rows[i].kind = KINDS[i % std::size(KINDS)];
    rows[i].category = "Uncategorized";
    // Remainder 2 is the place of "refund" in KINDS, so only refunds are positive: row 7 gets
    // 12.34, row 5 gets -45.60. Reordering KINDS would break this.
    rows[i].amount = *Decimal::parse(i % 5 == 2 ? "12.34" : "-45.60");
    rows[i].row_id = "1:" + std::to_string(i);
  }
  return rows;
}

// Most rows try every rule and match none: the costly path.
std::vector<MerchantRule> make_rules(std::size_t count) {
  std::vector<MerchantRule> rules;
  for (std::size_t i = 0; i < count; ++i)
    rules.push_back({"  merchant " + std::to_string(i) + " ", "Merchant", "Shopping"});
  // Sits behind the `count` numbered rules; only the descriptions of rows 1, 7, 13 and so on
  // contain this word, in capitals.
  rules.push_back({"bistro", "Bistro", "Dining"});
  return rules;
}

void BM_ApplyMerchantRules(benchmark::State& state) {
  const auto transactions = make_rows(static_cast<std::size_t>(state.range(0)));
  const auto rows = model::rows_viewing(transactions);
  const auto rules = make_rules(50);
  KeptTexts texts;
  for (auto _ : state) {
    // Each iteration starts from unchanged rows; the copying is timed too.
    auto copy = rows;
    benchmark::DoNotOptimize(budget::apply_merchant_rules(copy, rules, texts));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyMerchantRules)->Arg(20000);

void BM_ApplySplits(benchmark::State& state) {
  const auto transactions = make_rows(static_cast<std::size_t>(state.range(0)));
  const auto rows = model::rows_viewing(transactions);
  KeptTexts texts;
  SplitMap by_row;
  // Splits 1,000 of 20,000 rows. A multiple of 20 is also one of 5, so each is a spend of -45.60,
  // which 40.00 and 5.60 add up to, sign aside. The keys must match the row_id format in
  // make_rows.
  for (std::size_t i = 0; i < rows.size(); i += 20)
    by_row["1:" + std::to_string(i)] = {{"Groceries", *Decimal::parse("40.00")},
                                        {"Dining", *Decimal::parse("5.60")}};
  for (auto _ : state) benchmark::DoNotOptimize(budget::apply_splits(rows, by_row, texts));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplySplits)->Arg(20000);

}  // namespace
