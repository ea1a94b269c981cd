// Cost of the privacy checks over a long de-identified text with a household-sized deny-list:
// every line is blanked, tried against the fixed rules and then against each deny term.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "redact/privacy_checks.h"

namespace {

using namespace vault_core;

std::string summary_text(int lines) {
  std::string text = "Money summary (de-identified; amounts in dollars)\n";
  for (int i = 0; i < lines; ++i) {
    const int month = 1 + i % 12;
    text += std::string("- 2024-") + (month < 10 ? "0" : "") + std::to_string(month) +
            ": total 1,234.56; Dining 12.00, Groceries 345.67, Loan payments 1,000.00, "
            "Shopping -4.50\n";
  }
  return text;
}

std::vector<std::string> deny_terms(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Person" + std::string(1, char('a' + i % 26)) + "x");
  return out;
}

void BM_CheckTenThousandLines(benchmark::State& state) {
  const std::string text = summary_text(10'000);
  const std::vector<std::string> deny = deny_terms(50);
  for (auto _ : state) benchmark::DoNotOptimize(redact::problems(text, deny));
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_CheckTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
