/*
 * Rewrites the last listed object of a kind, or puts the first one; either way a vault error comes
 * back as a LibraryError.
 */
#include "library/single_record.h"

namespace vault_core::library {

std::expected<void, LibraryError> write_record(vault::Vault& vault, vault::ObjectKind kind,
                                               std::string_view name, std::string_view text) {
  const auto items = vault.items(name_of(kind));
  if (!items.empty()) {
    // `name` has no part in a rewrite; it reaches the vault only with the first put.
    auto done = vault.replace(items.back().first, as_bytes(text), json::Value::object());
    if (!done) return std::unexpected(LibraryError(done.error()));
    return {};
  }
  auto id = vault.put(name_of(kind), name, as_bytes(text), json::Value::object());
  if (!id) return std::unexpected(LibraryError(id.error()));
  return {};
}

}  // namespace vault_core::library
