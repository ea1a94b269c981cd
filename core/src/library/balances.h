// Typing in a statement's balances: CSV exports and OFX downloads carry no opening balance
// (and CSV no closing one), so the user enters both to make the statement checkable. A PDF
// statement's balances come from its own pages and are never typed over.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "base/decimal.h"
#include "library/error.h"
#include "library/stored_statement.h"
#include "vault/vault.h"

namespace vault_core::library {

// An amount as a person types it: blanks around it, "$" and "," anywhere are dropped, the
// rest is a decimal (an exponent allowed). Nothing for an empty or unreadable text.
std::optional<Decimal> typed_amount(std::string_view text);

// Stores both balances (and marks them entered) and answers the statement's new summary.
// Refuses "this statement's balances come from the PDF itself" for a PDF statement and
// "\"{text}\" isn't an amount like 1234.56" for an amount it cannot read (opening first).
std::expected<Summary, LibraryError> set_balances(vault::Vault& vault, std::string_view id,
                                                  std::string_view opening,
                                                  std::string_view closing);

}  // namespace vault_core::library
