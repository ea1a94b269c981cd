// Opens any bytes as a PDF, walks its pages and decodes and tokenizes every content stream,
// then reads every page's text and lines the way the statement reader does. Nothing may crash,
// read out of bounds or run without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "readers/pdf/document.h"
#include "readers/pdf/lexer.h"
#include "readers/pdf/lines.h"

using namespace vault_core;
using namespace vault_core::readers::pdf;

namespace {

void tokenize(const Bytes& content) {
  Lexer lex{ByteView(content)};
  // Every object read consumes at least one byte, so this ends.
  while (lex.pos < content.size()) {
    if (!lex.obj_at(0)) return;
  }
}

void decode_contents(const Document& doc, const Obj& contents) {
  auto resolved = doc.resolve(contents);
  if (!resolved) return;
  std::vector<Obj> parts;
  if (resolved->is_array()) {
    for (const Obj& item : resolved->as_array()) {
      if (auto r = doc.resolve(item)) parts.push_back(*r);
    }
  } else {
    parts.push_back(*resolved);
  }
  for (const Obj& part : parts) {
    if (!part.is_stream()) continue;
    if (auto data = doc.decode(part.as_stream())) tokenize(*data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = Document::open(Bytes(data, data + size));
  if (!doc) return 0;
  auto pages = doc->pages();
  if (!pages) return 0;
  for (const Page& page : *pages) decode_contents(*doc, dget(*page.dict, "Contents"));

  auto texts = extract(ByteView(data, size));
  if (!texts) return 0;
  for (const PageText& page : *texts) {
    for (const Line& line : lines(page)) (void)line.text();
  }
  return 0;
}
