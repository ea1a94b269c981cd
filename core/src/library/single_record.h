// Single records of the vault: the profiles document, the budget plan, the merchant rules and
// the splits are each one object of their kind.
//
// The program makes at most one object of each kind; should several exist, the one whose id
// sorts last is the record, the one read and the one rewritten. Without one the record reads
// as its default and nothing is stored; the first save puts the object with the record's
// object name and no index fields of its own, later saves replace its content under its id.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/wipe.h"
#include "library/error.h"
#include "library/kept.h"
#include "library/reading.h"
#include "vault/object_kind.h"
#include "vault/vault.h"

namespace vault_core::library {

template <class Record>
std::expected<Record, LibraryError> read_record_afresh(const vault::Vault& vault,
                                                       vault::ObjectKind kind) {
  const auto items = vault.items(name_of(kind));
  if (items.empty()) return Record{};
  auto bytes = vault.get(items.back().first);
  if (!bytes) return std::unexpected(LibraryError(bytes.error()));
  auto record = json::read_text<Record>(as_text(*bytes));
  wipe(*bytes);  // the record's plaintext, read
  if (!record) return std::unexpected(LibraryError::refused(record.error().message));
  return std::move(*record);
}

// The record as read afresh, or as `from`'s Kept holds it (kept.h).
template <class Record>
std::expected<Record, LibraryError> read_record(Reading from, vault::ObjectKind kind) {
  if (from.kept == nullptr) return read_record_afresh<Record>(from.vault, kind);
  if (const Record* held = from.kept->record<Record>(kind)) return *held;
  auto read = read_record_afresh<Record>(from.vault, kind);
  if (read) from.kept->keep_record(kind, *read);
  return read;
}

// Writes `text` (the record's compact JSON) as the record of `kind`.
std::expected<void, LibraryError> write_record(vault::Vault& vault, vault::ObjectKind kind,
                                               std::string_view name, std::string_view text);

}  // namespace vault_core::library
