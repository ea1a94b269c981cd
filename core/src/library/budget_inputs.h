// Budget inputs: the statements and classified transactions every budget figure is computed
// from; the budget itself never reads the records.
//
// Unlike the classified lines, money is prepared to be counted once: CSV and OFX rows that a
// PDF statement of the same kind also carries are removed, rows that overlapping downloads of
// one account repeat are counted once, a split row is replaced by its parts, and (unless the
// plan includes them) rows whose tags say "theirs" are dropped. A row whose tagging is
// refused stays. Each transaction keeps the row id it had before anything was removed.
// Reads only.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "budget/splits.h"
#include "library/error.h"
#include "model/model.h"
#include "vault/vault.h"

namespace vault_core::library {

struct BudgetInputs {
  // Numbered 1.. in id order; their rows are in `transactions`, not here.
  std::vector<model::Statement> statements;
  std::vector<model::Transaction> transactions;
};

// The first part of the inputs, which the user's corrections do not touch: every stored row
// counted once and classified, before the merchant rules, the splits and the leaving out of
// someone else's money. It rests on the statements and on the profiles document (which
// assigns statements to accounts).
struct CountedRows {
  std::vector<std::string> ids;  // statement n's id is ids[n - 1]
  BudgetInputs rows;
};

// Shared read-only, built afresh or as kept for the vault (kept.h).
std::expected<std::shared_ptr<const CountedRows>, LibraryError> counted_rows(
    const vault::Vault& vault);

// The inputs, shared read-only: from the counted rows built afresh or as kept for the vault
// (kept.h); when no correction changes a row, they are the counted rows themselves.
// With the given split map in place of the stored one:
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs_with(
    const vault::Vault& vault, const budget::SplitMap& by_row);
// With the stored splits, and kept themselves as well:
std::expected<std::shared_ptr<const BudgetInputs>, LibraryError> budget_inputs(
    const vault::Vault& vault);

// Names of the accounts the budget leaves out as someone else's money (their own ownership,
// else their profile's kind, says "theirs", and a statement is assigned to them); sorted,
// each once. Empty when the plan includes such money.
std::expected<std::vector<std::string>, LibraryError> budget_theirs_left_out(
    const vault::Vault& vault);

}  // namespace vault_core::library
