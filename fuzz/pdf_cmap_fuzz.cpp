// ToUnicode character maps over any bytes, then a few of the text they map shown through the
// font lookups. Nothing may crash, read out of bounds or run without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers/pdf/font.h"

using namespace vault_core;
using namespace vault_core::readers::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto map = parse_cmap(text);
  if (!map) return 0;
  Font font;
  font.unicode = std::move(map->first);
  font.two_byte = map->second;
  for (std::uint32_t code : {0u, 0x20u, 0x41u, 0xFFu, 0x100u, 0xFFFFu}) (void)font.text_of(code);
  return 0;
}
