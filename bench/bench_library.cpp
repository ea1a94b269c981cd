// The statement library's stored statements: importing a 30-page PDF statement into a records
// folder (the key derivation is not timed), and listing the summaries of 600 stored statements
// with 100,000 rows between them (every record decrypted and read afresh, as each request does).
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>

#include "library/import.h"
#include "library/statements.h"
#include "library_bench_data.h"

namespace {

using namespace vault_core;
using bench::BenchFolder;
using bench::kCheapKdf;

Bytes read_file(const std::string& relative) {
  std::ifstream in(std::string(CORE_TEST_DIR) + "/" + relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void BM_ImportPdf30Pages(benchmark::State& state) {
  const Bytes pdf = read_file("readers/pdf/lines/statement-30p.pdf");
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<BenchFolder> folder(std::in_place);
    auto v = vault::Vault::create_with(folder->path, "p", kCheapKdf);
    if (!v) state.SkipWithError("create");
    state.ResumeTiming();
    auto got = library::import(*v, "statement.pdf", pdf);
    if (!got || got->empty()) state.SkipWithError("import");
    benchmark::DoNotOptimize(got);
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportPdf30Pages)->Unit(benchmark::kMillisecond);

void BM_List600Statements(benchmark::State& state) {
  BenchFolder folder;
  auto v = vault::Vault::create_with(folder.path, "p", kCheapKdf);
  bench::fill_statements(*v, 600, 100000);
  for (auto _ : state) {
    auto got = library::list(*v);
    if (!got || got->size() != 600) state.SkipWithError("list");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_List600Statements)->Unit(benchmark::kMillisecond);

}  // namespace
