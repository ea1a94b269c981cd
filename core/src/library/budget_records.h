// The budget plan and the merchant rules as records of the vault.
//
// Each is one object (kinds "budget" and "merchant_rules"; see single_record.h for which
// object is the record). The plan has no history: a saved plan replaces the one before for
// good. The merchant rules keep up to 20 earlier rule lists, newest last: every save pushes
// the list it replaces (also an equal one) and drops the oldest beyond 20; an undo pops the
// newest back into use, and there is no redo. A plan or list with problems is refused with
// "not saved: " and its problems, and nothing is written.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "budget/merchant_rules.h"
#include "budget/plan.h"
#include "library/error.h"
#include "library/reading.h"
#include "vault/vault.h"

namespace vault_core::library {

std::expected<budget::Plan, LibraryError> budget_plan(Reading from);
// Answers the plan as given; it is not read back.
std::expected<budget::Plan, LibraryError> save_budget_plan(vault::Vault& vault,
                                                           const budget::Plan& plan);

std::expected<budget::MerchantRules, LibraryError> merchant_rules(Reading from);
std::expected<budget::MerchantRules, LibraryError> save_merchant_rules(
    vault::Vault& vault, const std::vector<budget::MerchantRule>& rules);
// The restored record, or nothing (and nothing written) when there is no earlier list.
std::expected<std::optional<budget::MerchantRules>, LibraryError> undo_merchant_rules(
    vault::Vault& vault);
std::expected<void, LibraryError> store_merchant_rules(vault::Vault& vault,
                                                       const budget::MerchantRules& rules);

}  // namespace vault_core::library
