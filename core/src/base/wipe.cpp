#include "base/wipe.h"

#include <string.h>

#include <nlohmann/json.hpp>

namespace vault_core {

void wipe(void* data, std::size_t size) {
  // Unlike memset, never left out as a store nothing reads again.
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

void wipe(std::string& text) {
  // Grown to its capacity first (never past it, so the buffer stays where it is), which makes
  // the bytes past the present end part of the text and clears them.
  text.resize(text.capacity());
  wipe(text.data(), text.size());
  text.clear();
}

void wipe(std::vector<std::uint8_t>& bytes) {
  bytes.resize(bytes.capacity());
  wipe(bytes.data(), bytes.size());
  bytes.clear();
}

void wipe(nlohmann::json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (nlohmann::json& item : value) wipe(item);
  }
}

}  // namespace vault_core
