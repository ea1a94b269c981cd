// Reads any bytes as a CSV export. Nothing may crash, read out of bounds or run without
// bound, and whatever is read keeps the reader's promise: rows, and a warning to show.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers/csv/parse_csv.h"

using namespace vault_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto csv = readers::csv::parse_csv(bytes)) {
    if (csv->rows.empty() || csv->warnings.empty()) __builtin_trap();
  }
  return 0;
}
