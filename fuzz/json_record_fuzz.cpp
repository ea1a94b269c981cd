// The strict JSON record reader over any text: the profiles document (the largest stored
// record), the backup's header line and stored key, and any JSON value. Nothing may crash,
// read out of bounds or run without bound, and whatever reads must come back the same after
// it is written and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/backup.h"
#include "base/json.h"
#include "profiles/forms.h"

using namespace vault_core;

namespace {

// Written, read back and written again: both texts the same.
template <class T>
void round_trip(std::string_view text) {
  auto first = json::read_text<T>(text);
  if (!first) return;
  const std::string written = json::to_text(*first);
  auto again = json::read_text<T>(written);
  if (!again || json::to_text(*again) != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      auto doc = profiles::from_stored(text);
      if (!doc) return 0;
      (void)doc->validate();
      (void)profiles::to_value(*doc);
      auto again = profiles::from_stored(profiles::to_stored(*doc));
      if (!again || !(*again == *doc)) __builtin_trap();
      break;
    }
    case 1: round_trip<backup::BackupHeader>(text); break;
    case 2: round_trip<backup::StoredKey>(text); break;
    default: {
      auto value = json::parse(text);
      if (!value) return 0;
      const std::string written = json::dump(*value);
      auto again = json::parse(written);
      if (!again || json::dump(*again) != written) __builtin_trap();
    }
  }
  return 0;
}
