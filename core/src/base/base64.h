// Base64 with the standard alphabet (RFC 4648) and "=" padding. Decoding accepts only the
// canonical form and answers every fault with the sentence the user will read.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace vault_core::base64 {

std::string encode(ByteView data);
inline std::string encode(std::string_view data) { return encode(as_bytes(data)); }

// Errors
// ({0} the byte value in decimal, {1} its position counted from 0):
//   "Invalid symbol {0}, offset {1}."  "Invalid last symbol {0}, offset {1}."
//   "Invalid input length: {0}"        "Invalid padding"
std::expected<Bytes, std::string> decode(std::string_view text);

}  // namespace vault_core::base64
