// Answering the web view's requests from the page files built into the program: every answer is
// decompressed afresh, so the page's first paint waits on this for each of its files.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "page_files.h"

namespace {

void BM_AnswerPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vault_shell::find_page_file(
      vault_shell::embedded_page_files(), "/index.html"));
}
BENCHMARK(BM_AnswerPage);

// The largest file of the page (the script or the licences module once the front end exists).
void BM_AnswerLargestFile(benchmark::State& state) {
  auto files = vault_shell::embedded_page_files();
  auto largest = std::max_element(files.begin(), files.end(),
                                  [](auto& a, auto& b) { return a.size < b.size; });
  const std::string key(largest->key);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = vault_shell::find_page_file(files, key);
    bytes += answer->body.size();
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(key);
}
BENCHMARK(BM_AnswerLargestFile);

// Every file once, as a first page load asks for them.
void BM_AnswerEveryFile(benchmark::State& state) {
  auto files = vault_shell::embedded_page_files();
  for (auto _ : state)
    for (const auto& f : files) benchmark::DoNotOptimize(vault_shell::find_page_file(files, f.key));
}
BENCHMARK(BM_AnswerEveryFile);

}  // namespace
