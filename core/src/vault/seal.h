// Sealed objects: the one encrypted form of everything the records store keeps (objects, the
// index, key slots, backup payloads).
//
//   offset 0   "KDQ1"
//   offset 4   12-byte nonce, fresh from the random generator for every seal
//   offset 16  AES-256-GCM ciphertext of the plaintext, then its 16-byte tag
//
// A sealed object is exactly 32 bytes longer than its plaintext. The associated data is
// authenticated but not stored: the reader must supply the same bytes. Every failure to open
// (short input, wrong magic, wrong key, other associated data, any changed byte) is the same
// CannotOpen error, so a caller cannot tell them apart.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "vault/error.h"
#include "vault/key.h"

namespace vault_core::vault {

inline constexpr std::string_view kSealMagic = "KDQ1";
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSealOverhead = kSealMagic.size() + kNonceSize + kTagSize;

Bytes seal(const Key& key, ByteView plaintext, ByteView associated_data);
// Seals the concatenation of `parts` into `out`, which must hold exactly kSealOverhead plus
// their total size: a large plaintext kept in pieces is sealed without ever being put together
// in one buffer, and the sealed bytes land where the caller wants them.
void seal_parts_into(const Key& key, std::span<const ByteView> parts, ByteView associated_data,
                     std::span<std::uint8_t> out);
std::expected<Bytes, VaultError> open(const Key& key, ByteView sealed, ByteView associated_data);
// The same into `plain`, whose room is reused: it is wiped first, and holds the plaintext only
// when the open succeeds.
std::expected<void, VaultError> open_into(const Key& key, ByteView sealed,
                                          ByteView associated_data, Bytes& plain);

}  // namespace vault_core::vault
