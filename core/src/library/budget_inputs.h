// Budget inputs: the statements and classified rows (counted_rows.h) every budget figure is
// computed from; the budget itself never reads the records.
//
// Unlike the classified lines, money is prepared to be counted once: CSV and OFX rows that a
// PDF statement of the same kind also carries are removed, rows that overlapping downloads of
// one account repeat are counted once, a split row is replaced by its parts, and (unless the
// plan includes them) rows whose tags say "theirs" are dropped. A row whose tagging is
// refused stays. Each row keeps the row id it had before anything was removed.
// Reads only.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "budget/splits.h"
#include "library/counted_rows.h"
#include "library/error.h"
#include "library/reading.h"
#include "model/model.h"
#include "vault/vault.h"

namespace vault_core::library {

// Shared read-only, built afresh or as `from`'s Kept holds them (kept.h).
std::expected<std::shared_ptr<const CountedRows>, LibraryError> counted_rows(Reading from);

// The inputs, shared read-only: from the counted rows built afresh or as `from`'s Kept holds them
// (kept.h); when no correction changes a row, they are the counted rows themselves.
// With the given split map in place of the stored one:
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs_with(
    Reading from, const budget::SplitMap& by_row);
// With the stored splits, and kept themselves as well:
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs(Reading from);

// Names of the accounts the budget leaves out as someone else's money (their own ownership,
// else their profile's kind, says "theirs", and a statement is assigned to them); sorted,
// each once. Empty when the plan includes such money.
std::expected<std::vector<std::string>, LibraryError> budget_theirs_left_out(Reading from);

}  // namespace vault_core::library
