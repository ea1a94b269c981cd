// The cryptographically secure random generator behind nonces, salts, keys and object ids.
// OpenSSL keeps one generator per thread, seeded from the operating system, so these calls
// are safe from any thread. They cannot fail: if the system cannot supply randomness the
// process stops rather than write a predictable key or nonce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/bytes.h"

namespace vault_core::vault {

void random_fill(std::span<std::uint8_t> out);
Bytes random_bytes(std::size_t count);

// Bytes as lower-case hexadecimal digits, two per byte, high half first (how ids are written).
std::string lower_hex(ByteView bytes);

}  // namespace vault_core::vault
