// Our PDF reader against pdftotext, on the same multi-page file in the same run.
// Ours, layer by layer: open the document and walk the page tree; then also decode and
// tokenize every page's content; then the whole reader from bytes to text lines.
// The tools, each a full process on the same file, output and messages to /dev/null:
// pdftotext (plain and -layout) and mutool draw -F txt.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_bench_files.h"
#include "readers/pdf/document.h"
#include "readers/pdf/lexer.h"
#include "readers/pdf/lines.h"

namespace {

using namespace vault_core;
using namespace vault_core::readers::pdf;

const std::string kFile = CORE_TEST_DIR "/readers/pdf/lines/statement-30p.pdf";

// Returns the number of content tokens, so the work cannot be optimised away.
std::size_t read_document(const Bytes& file) {
  auto doc = Document::open(file);
  if (!doc) throw std::runtime_error(doc.error().message);
  auto pages = doc->pages();
  if (!pages) throw std::runtime_error(pages.error().message);
  std::size_t tokens = 0;
  for (const Page& page : *pages) {
    auto contents = doc->resolve(dget(*page.dict, "Contents"));
    if (!contents) continue;
    std::vector<Obj> parts;
    if (contents->is_array()) {
      for (const Obj& o : contents->as_array()) parts.push_back(*doc->resolve(o));
    } else {
      parts.push_back(*contents);
    }
    for (const Obj& part : parts) {
      if (!part.is_stream()) continue;
      auto data = doc->decode(part.as_stream());
      if (!data) continue;
      Lexer lex{ByteView(*data)};
      while (lex.pos < data->size()) {
        auto t = lex.token();
        if (!t || !*t) break;
        ++tokens;
      }
    }
  }
  return tokens;
}

void BM_ObjectAndStreamLayer(benchmark::State& state) {
  const Bytes file = bench::read_file(kFile);
  for (auto _ : state) benchmark::DoNotOptimize(read_document(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ObjectAndStreamLayer)->Unit(benchmark::kMicrosecond);

void BM_OpenAndPages(benchmark::State& state) {
  const Bytes file = bench::read_file(kFile);
  for (auto _ : state) {
    auto doc = Document::open(file);
    benchmark::DoNotOptimize(doc->pages()->size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OpenAndPages)->Unit(benchmark::kMicrosecond);

void BM_ExtractLines(benchmark::State& state) {
  const Bytes file = bench::read_file(kFile);
  for (auto _ : state) {
    auto pages = extract(ByteView(file));
    std::size_t n = 0;
    for (const PageText& p : *pages) n += lines(p).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ExtractLines)->Unit(benchmark::kMicrosecond);

void BM_Pdftotext(benchmark::State& state) {
  bench::run_tool(state, {"pdftotext", kFile, "/dev/null"});
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PdftotextLayout(benchmark::State& state) {
  bench::run_tool(state, {"pdftotext", "-layout", kFile, "/dev/null"});
}
BENCHMARK(BM_PdftotextLayout)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MutoolText(benchmark::State& state) {
  bench::run_tool(state, {"mutool", "draw", "-F", "txt", "-o", "/dev/null", kFile});
}
BENCHMARK(BM_MutoolText)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
