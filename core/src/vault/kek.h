// Key derivation: kek turns a passphrase or a recovery code into a 32-byte key with scrypt.
//
// KdfParams are read from files (a folder's header, a backup's header line), so they are
// outside input: kek refuses any that could exhaust memory or that scrypt itself refuses,
// and an unusable set is reported as "unknown records format". The derived key comes back in
// a wiping holder; on failure nothing of a partial derivation is left in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/bytes.h"
#include "base/json.h"
#include "vault/error.h"
#include "vault/key.h"

namespace vault_core::vault {

struct KdfParams {
  std::uint64_t n = 0;  // cost N, a power of two
  std::uint32_t r = 0;  // block size
  std::uint32_t p = 0;  // parallelism
  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};
// JSON form: {"n": …, "r": …, "p": …}, all three required.
constexpr auto json_record(const KdfParams*) {
  using namespace json;
  return record<KdfParams>("KdfParams", field("n", &KdfParams::n), field("r", &KdfParams::r),
                           field("p", &KdfParams::p));
}

// What new records folders and new backup keys use: 32 MiB of scrypt work.
inline constexpr KdfParams kDefaultKdf{32768, 8, 1};

// True when kek would accept the parameters.
bool usable(const KdfParams& params);

std::expected<Key, VaultError> kek(std::string_view secret, ByteView salt, const KdfParams& params);

}  // namespace vault_core::vault
