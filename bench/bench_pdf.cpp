// The PDF object and stream layer against the whole of pdftotext, on the same multi-page file
// in the same run. Ours: open the document, walk the page tree, decode every page's content
// and tokenize it. pdftotext: a full process that extracts the text to /dev/null.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdftext/document.h"
#include "pdftext/lexer.h"

extern char** environ;

namespace {

using namespace vault_core;
using namespace vault_core::pdftext;

const std::string kFile = CORE_TEST_DIR "/pdftext/fixtures/statement-30p.pdf";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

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
  const Bytes file = read_file(kFile);
  for (auto _ : state) benchmark::DoNotOptimize(read_document(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ObjectAndStreamLayer)->Unit(benchmark::kMicrosecond);

void BM_OpenAndPages(benchmark::State& state) {
  const Bytes file = read_file(kFile);
  for (auto _ : state) {
    auto doc = Document::open(file);
    benchmark::DoNotOptimize(doc->pages()->size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OpenAndPages)->Unit(benchmark::kMicrosecond);

void BM_Pdftotext(benchmark::State& state) {
  std::vector<std::string> args = {"pdftotext", kFile, "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("pdftotext is not installed");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("pdftotext failed");
      return;
    }
  }
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
