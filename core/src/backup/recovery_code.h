// The recovery code: 25 characters of Crockford's base32 alphabet (125 random bits), shown
// once as five groups of five joined by "-", and never stored. The backup key is derived from
// its normalised form, so how the user types it (case, blanks, hyphens, O for 0, I or L for 1)
// does not matter.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "backup/error.h"
#include "base/bytes.h"
#include "vault/kek.h"
#include "vault/key.h"

namespace vault_core::backup {

inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kCodeLength = 25;

// A new code, e.g. "7K3QM-0ZT9A-...": 29 characters.
std::string new_recovery_code();

// The 25 alphabet characters of a typed code: white space and "-" dropped, ASCII letters
// upper-cased, I and L read as 1, O as 0. Anything else, or another length, is BadCode.
std::expected<std::string, BackupError> normalise_code(std::string_view text);

// The backup key: kek of the normalised code. BadCode for a malformed code; a Vault error
// ("unknown records format") for parameters kek refuses.
std::expected<vault::Key, BackupError> derive(std::string_view code, ByteView salt,
                                              const vault::KdfParams& params);

}  // namespace vault_core::backup
