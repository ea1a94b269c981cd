// Classified lines and budget inputs over a records folder of 600 stored statements with
// 100,000 rows between them: every call decrypts every record and classifies everything anew,
// as each request does.
#include <benchmark/benchmark.h>

#include "library/budget_inputs.h"
#include "library/lines.h"
#include "library_bench_data.h"

namespace {

using namespace vault_core;

struct Filled {
  bench::BenchFolder folder;
  std::optional<vault::Vault> vault;
  Filled() {
    vault.emplace(vault::Vault::create_with(folder.path, "p", bench::kCheapKdf).value());
    bench::fill_statements(*vault, 600, 100000);
  }
};

void BM_Lines(benchmark::State& state) {
  Filled f;
  for (auto _ : state) {
    auto got = library::lines(*f.vault);
    if (!got || (*got)->size() != 100000) state.SkipWithError("lines");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond);

void BM_BudgetInputs(benchmark::State& state) {
  Filled f;
  for (auto _ : state) {
    auto got = library::budget_inputs(*f.vault);
    if (!got || (*got)->statements.size() != 600) state.SkipWithError("budget_inputs");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_BudgetInputs)->Unit(benchmark::kMillisecond);

}  // namespace
