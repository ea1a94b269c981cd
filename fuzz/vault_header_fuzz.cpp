// The records folder's header file "VAULT" over any text. Nothing may crash, read out of
// bounds or run without bound; a header that reads is written in the one exact form, and that
// form reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vault/header.h"

using namespace vault_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto header = vault::read_header(text);
  if (!header) {
    (void)header.error().text();
    return 0;
  }
  const std::string written = vault::write_header(*header);
  auto again = vault::read_header(written);
  if (!again || vault::write_header(*again) != written) __builtin_trap();
  return 0;
}
