// Base64 with the standard alphabet (RFC 4648) and "=" padding. Decoding accepts only the
// canonical form and answers every fault with the sentence the user will read.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace vault_core::base64 {

std::string encode(ByteView data);
inline std::string encode(std::string_view data) { return encode(as_bytes(data)); }
// The length of the encoding of `size` bytes.
constexpr std::size_t encoded_size(std::size_t size) { return (size + 2) / 3 * 4; }
// Writes the encoding of `data` at `out`, which has room for encoded_size(data.size()) bytes:
// a caller encodes straight into a buffer of its own instead of copying a finished text.
void encode_to(ByteView data, char* out);

// Errors
// ({0} the byte value in decimal, {1} its position counted from 0):
//   "Invalid symbol {0}, offset {1}."  "Invalid last symbol {0}, offset {1}."
//   "Invalid input length: {0}"        "Invalid padding"
std::expected<Bytes, std::string> decode(std::string_view text);

}  // namespace vault_core::base64
