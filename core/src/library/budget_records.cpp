/*
 * Loads and stores the two records through read_record and write_record, each under its own object
 * kind. Saving rules or undoing a save is a read, a change in memory and a write of the whole
 * record, history included. Each step's failure is returned at once, so a later step never runs on
 * a bad result.
 */
#include "library/budget_records.h"

#include "budget/error.h"
#include "budget/json_forms.h"
#include "library/single_record.h"

namespace vault_core::library {

namespace {

constexpr vault::ObjectKind kPlanKind = vault::ObjectKind::budget;
constexpr vault::ObjectKind kRulesKind = vault::ObjectKind::merchant_rules;

// Nullopt means budget::not_saved found nothing to refuse, so the save may go on.
std::optional<LibraryError> refusal(const std::vector<std::string>& problems) {
  if (auto refused = budget::not_saved(problems)) return LibraryError::refused(refused->text());
  return std::nullopt;
}

}  // namespace

std::expected<budget::Plan, LibraryError> budget_plan(Reading from) {
  return read_record<budget::Plan>(from, kPlanKind);
}

std::expected<budget::Plan, LibraryError> save_budget_plan(vault::Vault& vault,
                                                           const budget::Plan& plan) {
  if (auto refused = refusal(plan.problems())) return std::unexpected(std::move(*refused));
  if (auto done = write_record(vault, kPlanKind, "budget plan", json::to_text(plan)); !done)
    return std::unexpected(done.error());
  return plan;
}

std::expected<budget::MerchantRules, LibraryError> merchant_rules(Reading from) {
  return read_record<budget::MerchantRules>(from, kRulesKind);
}

// Writes the record without checking its rules; save_merchant_rules checks a new list before it
// gets here.
std::expected<void, LibraryError> store_merchant_rules(vault::Vault& vault,
                                                       const budget::MerchantRules& rules) {
  return write_record(vault, kRulesKind, "merchant rules", json::to_text(rules));
}

std::expected<budget::MerchantRules, LibraryError> save_merchant_rules(
    vault::Vault& vault, const std::vector<budget::MerchantRule>& rules) {
  if (auto refused = refusal(budget::merchant_rule_problems(rules)))
    return std::unexpected(std::move(*refused));
  // The new list goes into the stored record, not a blank one, which would lose the earlier lists.
  auto record = merchant_rules(vault);
  if (!record) return record;
  record->replace(rules);
  if (auto done = store_merchant_rules(vault, *record); !done) return std::unexpected(done.error());
  return record;
}

std::expected<std::optional<budget::MerchantRules>, LibraryError> undo_merchant_rules(
    vault::Vault& vault) {
  auto record = merchant_rules(vault);
  if (!record) return std::unexpected(record.error());
  // A false undo returns before the write, as an empty optional rather than an error.
  if (!record->undo()) return std::optional<budget::MerchantRules>();
  if (auto done = store_merchant_rules(vault, *record); !done) return std::unexpected(done.error());
  return std::optional<budget::MerchantRules>(std::move(*record));
}

}  // namespace vault_core::library
