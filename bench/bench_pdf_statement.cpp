// A 30-page statement read end to end (bytes to statements with rows, balances and checks),
// against pdftotext -layout on the same file in the same run, which only lays out the text;
// and the same reader on statements printed from HTML (bench/pdf_bench_files.h says how they are
// made): 300 heavy pages, a 300-page statement printed by wkhtmltopdf and a 12-page one joined
// 25 times over, and the same two printed by chromium, each against mutool draw -F txt on the
// same file, whose processor time is its cpu_ms counter (the reader's is the CPU column). The
// aim is 0.8 times mutool's or less.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf_bench_files.h"
#include "readers/pdf/accounts.h"

namespace {

using namespace vault_core;

const std::string kFile = CORE_TEST_DIR "/readers/pdf/lines/statement-30p.pdf";

void BM_ReadStatement(benchmark::State& state, const std::string& (*path)()) {
  if (path().empty()) {
    state.SkipWithError("wkhtmltopdf, chromium or qpdf is not installed");
    return;
  }
  const Bytes file = bench::read_file(path());
  std::size_t rows = 0;
  for (auto _ : state) {
    auto statements = readers::pdf::parse_pdf_accounts(file, 1);
    if (!statements) {
      state.SkipWithError(statements.error().message.c_str());
      return;
    }
    rows = 0;
    for (const auto& s : *statements) rows += s.transactions.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
const std::string& statement_30p() { return kFile; }
BENCHMARK_CAPTURE(BM_ReadStatement, statement_30p, statement_30p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadStatement, heavy_300p, bench::heavy_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStatement, html_300p, bench::html_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStatement, html_12p_x25, bench::html_repeat_file)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStatement, chromium_300p, bench::chromium_file)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStatement, chromium_12p_x25, bench::chromium_repeat_file)
    ->Unit(benchmark::kMillisecond);

void BM_MutoolText(benchmark::State& state, const std::string& (*path)()) {
  if (path().empty()) {
    state.SkipWithError("wkhtmltopdf, chromium or qpdf is not installed");
    return;
  }
  bench::run_tool(state, {"mutool", "draw", "-F", "txt", "-o", "/dev/null", path()});
}
BENCHMARK_CAPTURE(BM_MutoolText, heavy_300p, bench::heavy_file)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MutoolText, html_300p, bench::html_file)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MutoolText, html_12p_x25, bench::html_repeat_file)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MutoolText, chromium_300p, bench::chromium_file)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MutoolText, chromium_12p_x25, bench::chromium_repeat_file)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PdftotextLayout(benchmark::State& state) {
  bench::run_tool(state, {"pdftotext", "-layout", kFile, "/dev/null"});
}
BENCHMARK(BM_PdftotextLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
