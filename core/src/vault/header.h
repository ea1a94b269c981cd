// Header: the records folder's file "VAULT", which says how to derive the key from the
// passphrase and holds the key slots (the data key sealed under the passphrase's key, and
// optionally under a device key).
//
// The file is JSON written in one exact form: members in the order below, two-blank indent,
// "\n" line breaks and no final line break, so a header of given content is always the same
// bytes. Reading is strict about the members it knows (types, duplicates, missing ones) and
// ignores members it does not know; writing drops them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "vault/error.h"
#include "vault/kek.h"

namespace vault_core::vault {

inline constexpr std::string_view kHeaderFile = "VAULT";

struct Header {
  std::uint64_t format = 1;
  std::string kdf = "scrypt";
  KdfParams kdf_params;
  std::string salt;         // Base64 of 16 bytes
  std::string wrapped_key;  // Base64 of the data key sealed under the passphrase's key
  std::string cipher = "AES-256-GCM";
  std::optional<std::string> keychain_wrapped_key;  // absent: no device key slot
};
constexpr auto json_record(const Header*) {
  using namespace json;
  return record<Header>("Header", field("format", &Header::format), field("kdf", &Header::kdf),
                        field("kdf_params", &Header::kdf_params), field("salt", &Header::salt),
                        field("wrapped_key", &Header::wrapped_key),
                        field("cipher", &Header::cipher),
                        field("keychain_wrapped_key", &Header::keychain_wrapped_key, omit_empty));
}

std::string write_header(const Header& header);

// Reads header text: BadData with the JSON reader's description for malformed text, missing,
// repeated or mistyped members; UnsupportedFormat when `format` is not 1 or `kdf` is not
// "scrypt". `cipher` is never examined, and the Base64 members are not decoded here.
std::expected<Header, VaultError> read_header(std::string_view text);

}  // namespace vault_core::vault
