// The ids the records' objects are known by: an object's file is objects/{id}.enc.
#pragma once

#include <string_view>

namespace vault_core::vault {

// True when id is exactly 32 ASCII hexadecimal digits (either case).
constexpr bool is_object_id(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !upper) return false;
  }
  return true;
}

}  // namespace vault_core::vault
