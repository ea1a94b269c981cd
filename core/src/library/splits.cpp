/*
 * Reads and writes the splits through the single-record helpers; an undo is a read, a change to
 * the copy in memory and a save of the whole record.
 */
#include "library/splits.h"

#include "budget/json_forms.h"
#include "library/single_record.h"

namespace vault_core::library {

std::expected<budget::Splits, LibraryError> splits(Reading from) {
  return read_record<budget::Splits>(from, vault::ObjectKind::splits);
}

std::expected<void, LibraryError> store_splits(vault::Vault& vault, const budget::Splits& record) {
  return write_record(vault, vault::ObjectKind::splits, "splits", json::to_text(record));
}

std::expected<std::optional<budget::Splits>, LibraryError> undo_splits(vault::Vault& vault) {
  auto record = splits(vault);
  if (!record) return std::unexpected(record.error());
  if (!record->undo()) return std::optional<budget::Splits>();
  // The undone record is answered only after the store succeeded; on failure the caller gets the
  // error.
  if (auto done = store_splits(vault, *record); !done) return std::unexpected(done.error());
  return std::optional<budget::Splits>(std::move(*record));
}

}  // namespace vault_core::library
