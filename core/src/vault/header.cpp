/*
 * Converts a Header to its JSON text and back, turning the JSON reader's errors into VaultErrors.
 */
#include "vault/header.h"

namespace vault_core::vault {

std::string write_header(const Header& header) { return json::to_indented_text(header); }

std::expected<Header, VaultError> read_header(std::string_view text) {
  auto header = json::read_text<Header>(text);
  if (!header) return std::unexpected(VaultError::bad_data(header.error().text()));
  // Runs only after a full parse: format 2 without a salt is BadData, not UnsupportedFormat.
  if (header->format != 1 || header->kdf != "scrypt")
    return std::unexpected(VaultError::unsupported_format());
  return std::move(*header);
}

}  // namespace vault_core::vault
