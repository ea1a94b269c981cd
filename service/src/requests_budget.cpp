#include "requests_budget.h"

#include <utility>

#include "base/decimal.h"
#include "base/text.h"
#include "budget/figures_json.h"
#include "budget/outlook_json.h"
#include "budget/payoff.h"
#include "library/budget_figures.h"
#include "library/budget_records.h"
#include "library/spending.h"
#include "library/splits.h"
#include "requests.h"

namespace vault_service {

namespace budget = vault_core::budget;
namespace library = vault_core::library;
using vault_core::vault::ObjectKind;
using vault_core::vault::Vault;

namespace {

// The page may send the amount as the user typed it: blanks around it, a dollar sign and
// thousands commas go; blanks inside it stay and make it no number.
std::optional<vault_core::Decimal> monthly_amount(std::string_view typed) {
  std::string cleaned;
  for (char c : vault_core::trim_white_space(typed))
    if (c != '$' && c != ',') cleaned.push_back(c);
  return vault_core::Decimal::parse(cleaned);
}

// The name a kept answer is filed under: the request's name, then what else its answer
// depends on besides the records.
std::string part_of_key(Date day) { return vault_core::format_date(day); }
std::string part_of_key(std::optional<Date> day) { return day ? part_of_key(*day) : "-"; }
std::string part_of_key(std::uint32_t n) { return std::to_string(n); }
template <class... Parts>
std::string key(std::string_view name, const Parts&... parts) {
  std::string out(name);
  ((out += ' ', out += part_of_key(parts)), ...);
  return out;
}

}  // namespace

Answer budget_plan(Service& service) {
  return service.read_kept("budget_plan", [](Vault& v) { return answer(library::budget_plan(v)); });
}
Answer save_budget_plan(Service& service, const budget::Plan& plan) {
  return service.with_write({ObjectKind::budget},
                            [&](Vault& v) { return answer(library::save_budget_plan(v, plan)); });
}
Answer budget_week(Service& service, std::optional<Date> as_of, Date today) {
  return service.read_kept(key("budget_week", today, as_of), [&](Vault& v) {
    return answer(library::budget_week(v, as_of, today));
  });
}
Answer budget_bills(Service& service) {
  return service.read_kept("budget_bills",
                           [](Vault& v) { return answer(library::budget_bills(v)); });
}
Answer budget_odd(Service& service, Date today) {
  return service.read_kept(key("budget_odd", today),
                           [&](Vault& v) { return answer(library::budget_odd(v, today)); });
}
Answer budget_safe(Service& service, Date today) {
  return service.read_kept(key("budget_safe", today),
                           [&](Vault& v) { return answer(library::budget_safe(v, today)); });
}
Answer spending_rows(Service& service, Date from, Date to) {
  return service.read_kept(key("spending_rows", from, to), [&](Vault& v) {
    return answer(library::spending_rows(v, from, to));
  });
}
Answer set_split(Service& service, const std::string& row_id,
                 const std::vector<budget::SplitPart>& parts) {
  return service.with_write({ObjectKind::splits},
                            [&](Vault& v) { return answer(library::set_split(v, row_id, parts)); });
}
Answer undo_splits(Service& service) {
  return service.with_write({ObjectKind::splits},
                            [](Vault& v) { return answer(library::undo_splits(v)); });
}
Answer budget_income(Service& service, Date today) {
  return service.read_kept(key("budget_income", today),
                           [&](Vault& v) { return answer(library::budget_income(v, today)); });
}
Answer goal_accounts(Service& service) {
  return service.read_kept("goal_accounts",
                           [](Vault& v) { return answer(library::goal_accounts(v)); });
}
Answer budget_goals(Service& service, Date today) {
  return service.read_kept(key("budget_goals", today),
                           [&](Vault& v) { return answer(library::budget_goals(v, today)); });
}
Answer debt_suggestions(Service& service) {
  return service.read_kept("debt_suggestions",
                           [](Vault& v) { return answer(library::debt_suggestions(v)); });
}

// Needs no records: it runs without the mutex and records no activity, so it answers while
// the records are locked and never holds off the idle lock.
Answer budget_payoff(Service&, const std::vector<budget::Debt>& debts, const std::string& monthly,
                     Date today) {
  const auto amount = monthly_amount(monthly);
  if (!amount) return std::unexpected("the monthly amount isn't a number");
  auto both = budget::payoff_both(debts, *amount, vault_core::add_months(
                                                      vault_core::first_of_month(today), 1));
  if (!both) return std::unexpected(both.error().text());
  return vault_core::json::to_value(*both);
}

Answer merchant_rules(Service& service) {
  return service.read_kept("merchant_rules",
                           [](Vault& v) { return answer(library::merchant_rules(v)); });
}
Answer save_merchant_rules(Service& service, const std::vector<budget::MerchantRule>& rules) {
  return service.with_write({ObjectKind::merchant_rules}, [&](Vault& v) {
    return answer(library::save_merchant_rules(v, rules));
  });
}
Answer undo_merchant_rules(Service& service) {
  return service.with_write({ObjectKind::merchant_rules},
                            [](Vault& v) { return answer(library::undo_merchant_rules(v)); });
}
Answer budget_trends(Service& service, std::uint32_t months, Date today) {
  return service.read_kept(key("budget_trends", today, months), [&](Vault& v) {
    return answer(library::budget_trends(v, months, std::nullopt, today));
  });
}

}  // namespace vault_service
