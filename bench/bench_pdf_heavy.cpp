// The PDF reader's text layer on heavy pages (bench/pdf_bench_files.h says how they are made):
// bytes to positioned runs and lines, against mutool draw -F txt as a full process on the same
// file with its output to /dev/null. The whole statement reader on the same file is in
// bench_pdf_statement; the whole-process comparison of the reader is made with
// "corvelle-probe read FILE.pdf" against that mutool command.
#include <benchmark/benchmark.h>

#include "pdf_bench_files.h"
#include "readers/pdf/lines.h"

namespace {

using namespace vault_core;

void BM_HeavyTextLines(benchmark::State& state) {
  const Bytes file = bench::read_file(bench::heavy_file());
  std::size_t lines = 0;
  for (auto _ : state) {
    auto pages = readers::pdf::extract(file);
    if (!pages) {
      state.SkipWithError(pages.error().message.c_str());
      return;
    }
    lines = 0;
    for (const readers::pdf::PageText& p : *pages) lines += readers::pdf::lines(p).size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_HeavyTextLines)->Unit(benchmark::kMillisecond);

void BM_HeavyMutoolText(benchmark::State& state) {
  bench::run_tool(state, {"mutool", "draw", "-F", "txt", "-o", "/dev/null", bench::heavy_file()});
}
BENCHMARK(BM_HeavyMutoolText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
