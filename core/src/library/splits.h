// The row splits as a record of the vault: one object of kind "splits" (see single_record.h
// for which object is the record), holding the current split of each row and up to 20
// earlier whole maps for undo, newest last. Storing does not validate; the split setting
// checks a split before it stores it.
#pragma once

#include <expected>
#include <optional>

#include "budget/splits.h"
#include "library/error.h"
#include "library/reading.h"
#include "vault/vault.h"

namespace vault_core::library {

std::expected<budget::Splits, LibraryError> splits(Reading from);
std::expected<void, LibraryError> store_splits(vault::Vault& vault, const budget::Splits& record);
// The record as stored after putting the newest earlier map back, or nothing (and nothing
// written) when there is none.
std::expected<std::optional<budget::Splits>, LibraryError> undo_splits(vault::Vault& vault);

}  // namespace vault_core::library
