// Reads any bytes as an OFX download (SGML or XML form), a download with several accounts
// included. Nothing may crash, read out of bounds or run without bound, and every statement
// read has rows and the reader's one warning.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers/ofx/parse_ofx.h"

using namespace vault_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto ofx = readers::ofx::parse_ofx(bytes)) {
    if (ofx->empty()) __builtin_trap();
    for (const auto& statement : *ofx)
      if (statement.rows.empty() || statement.warnings.size() != 1) __builtin_trap();
  }
  return 0;
}
