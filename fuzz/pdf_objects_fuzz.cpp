// The PDF tokenizer and object reader alone, over any bytes: token by token, then object by
// object from every place a reader may start. Small and fast, so it explores deep. Nothing may
// crash, read out of bounds or run without bound.
#include <cstddef>
#include <cstdint>

#include "readers/pdf/lexer.h"

using namespace vault_core;
using namespace vault_core::readers::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  Lexer tokens(bytes);
  // Each token consumes at least one byte, so these loops end.
  for (std::size_t n = 0; n <= size; ++n) {
    auto t = tokens.token();
    if (!t || !*t) break;
  }
  Lexer objects(bytes);
  while (objects.pos < size) {
    const std::size_t before = objects.pos;
    auto o = objects.obj_at(0);
    if (!o || objects.pos <= before) break;
  }
  return 0;
}
