// Reads any bytes as a CSV export and as an OFX download, a download with several accounts
// included. Nothing may crash, read out of bounds or run without bound, and whatever is read
// keeps the readers' promises: rows in every statement and the OFX reader's one warning each.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "csvimport/parse_csv.h"
#include "ofx/parse_ofx.h"

using namespace vault_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto csv = csvimport::parse_csv(bytes)) {
    if (csv->rows.empty() || csv->warnings.empty()) __builtin_trap();
  }
  if (auto ofx = ofx::parse_ofx(bytes)) {
    if (ofx->empty()) __builtin_trap();
    for (const auto& statement : *ofx)
      if (statement.rows.empty() || statement.warnings.size() != 1) __builtin_trap();
  }
  return 0;
}
