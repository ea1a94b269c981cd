/*
 * Answers the budget requests in two ways, depending on whether the records are read or changed. A
 * read pairs a key with a function over a `Reading`, and `read` hands the pair to the service's
 * `read_kept`. A change goes through `with_write`, naming the kind of object it concerns. The same
 * pairs are given out in bulk for the budget tab, first the fixed list and then the spending rows,
 * whose dates come out of the week's answer. The payoff calculation stands apart: it works from
 * its arguments alone.
 */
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
using vault_core::library::Reading;
using vault_core::vault::Vault;

namespace {

// The page may send the amount as the user typed it: blanks around it, a dollar sign and
// thousands commas go; blanks inside it stay and make it no number.
std::optional<vault_core::Decimal> monthly_amount(std::string_view typed) {
  // " $1,250.50 " is trimmed to "$1,250.50" and then read as "1250.50". Commas go wherever they
  // stand, so "12,50" is read as 1250. Trimming comes first, so the blank in "$ 50" stays.
  std::string cleaned;
  for (char c : vault_core::trim_white_space(typed))
    if (c != '$' && c != ',') cleaned.push_back(c);
  return vault_core::Decimal::parse(cleaned);
}

// The name a kept answer is filed under: the request's name, then what else its answer
// depends on besides the records.
std::string part_of_key(Date day) { return vault_core::format_date(day); }
// An absent date still takes its place in the key as "-", so it is filed apart from a request that
// names a day, even when that day is today.
std::string part_of_key(std::optional<Date> day) { return day ? part_of_key(*day) : "-"; }
std::string part_of_key(std::uint32_t n) { return std::to_string(n); }
// The `part_of_key` overloads must be declared above this template: a plain number brings no
// namespace of its own to search, so one declared later would not be found.
template <class... Parts>
std::string key(std::string_view name, const Parts&... parts) {
  // Parts are added from left to right, each after one blank: the name "budget_trends" with a day
  // and 3 gives "budget_trends", the day, then "3".
  std::string out(name);
  ((out += ' ', out += part_of_key(parts)), ...);
  return out;
}

}  // namespace

namespace {

// Each read request's kept answer: the key it is filed under and how it is worked out, shared by
// the request and the work ahead so that both file the same answer under the same key.
KeptAnswer plan_answer() {
  return {"budget_plan", [](Reading r) { return answer(library::budget_plan(r)); }};
}
KeptAnswer week_answer(std::optional<Date> as_of, Date today) {
  // Today is in the key even when `as_of` is given, because the figures are worked out from both.
  // The dates are captured by value, since the function outlives this call's parameters.
  return {key("budget_week", today, as_of),
          [=](Reading r) { return answer(library::budget_week(r, as_of, today)); }};
}
KeptAnswer bills_answer() {
  return {"budget_bills", [](Reading r) { return answer(library::budget_bills(r)); }};
}
KeptAnswer odd_answer(Date today) {
  return {key("budget_odd", today),
          [=](Reading r) { return answer(library::budget_odd(r, today)); }, true};
}
KeptAnswer safe_answer(Date today) {
  return {key("budget_safe", today),
          [=](Reading r) { return answer(library::budget_safe(r, today)); }};
}
KeptAnswer spending_answer(Date from, Date to) {
  return {key("spending_rows", from, to),
          [=](Reading r) { return answer(library::spending_rows(r, from, to)); }};
}
KeptAnswer income_answer(Date today) {
  return {key("budget_income", today),
          [=](Reading r) { return answer(library::budget_income(r, today)); }};
}
KeptAnswer goal_accounts_answer() {
  return {"goal_accounts", [](Reading r) { return answer(library::goal_accounts(r)); }};
}
KeptAnswer goals_answer(Date today) {
  return {key("budget_goals", today),
          [=](Reading r) { return answer(library::budget_goals(r, today)); }};
}
KeptAnswer rules_answer() {
  return {"merchant_rules", [](Reading r) { return answer(library::merchant_rules(r)); }};
}
KeptAnswer trends_answer(std::uint32_t months, Date today) {
  // The `std::nullopt` is the same for every call, so the key can leave it out; whatever varies,
  // here the day and the number of months, has to be in it.
  return {key("budget_trends", today, months), [=](Reading r) {
            return answer(library::budget_trends(r, months, std::nullopt, today));
          }, true};
}

Answer read(Service& service, KeptAnswer kept) {
  return service.read_kept(std::move(kept.key), kept.make);
}

}  // namespace

// A request finds one of these answers only if its key matches exactly: the week without an
// `as_of`, trends over 3 months, and the same `today`. Spending rows are absent because their
// range depends on the week's answer.
std::vector<KeptAnswer> budget_tab_answers(Date today) {
  return {plan_answer(),          week_answer(std::nullopt, today), safe_answer(today),
          odd_answer(today),      income_answer(today),             goals_answer(today),
          goal_accounts_answer(), rules_answer(),                   bills_answer(),
          trends_answer(3, today)};
}

std::optional<KeptAnswer> budget_tab_spending(const Json& week) {
  // The order matters: a value is looked up by key only once it is known to be an object holding
  // "end", and read as text only once it is known to be one.
  if (!week.is_object() || !week.contains("end") || !week["end"].is_string()) return std::nullopt;
  const std::optional<Date> end = vault_core::parse_date(week["end"].get<std::string>());
  if (!end) return std::nullopt;
  // The range runs from the first of the month in which the week ends: an end of 3 April gives 1
  // to 3 April, leaving out the week's days in March.
  return spending_answer(vault_core::first_of_month(*end), *end);
}

Answer budget_plan(Service& service) { return read(service, plan_answer()); }
Answer save_budget_plan(Service& service, const budget::Plan& plan) {
  return service.with_write({ObjectKind::budget},
                            [&](Vault& v) { return answer(library::save_budget_plan(v, plan)); });
}
Answer budget_week(Service& service, std::optional<Date> as_of, Date today) {
  return read(service, week_answer(as_of, today));
}
Answer budget_bills(Service& service) {
  return read(service, bills_answer());
}
Answer budget_odd(Service& service, Date today) {
  return read(service, odd_answer(today));
}
Answer budget_safe(Service& service, Date today) {
  return read(service, safe_answer(today));
}
Answer spending_rows(Service& service, Date from, Date to) {
  return read(service, spending_answer(from, to));
}
Answer set_split(Service& service, const std::string& row_id,
                 const std::vector<budget::SplitPart>& parts) {
  return service.with_write({ObjectKind::splits},
                            [&](Vault& v) { return answer(library::set_split(v, row_id, parts)); });
}
// Names the same kind as `set_split`, whose changes are kept under `splits`.
Answer undo_splits(Service& service) {
  return service.with_write({ObjectKind::splits},
                            [](Vault& v) { return answer(library::undo_splits(v)); });
}
Answer budget_income(Service& service, Date today) {
  return read(service, income_answer(today));
}
Answer goal_accounts(Service& service) {
  return read(service, goal_accounts_answer());
}
Answer budget_goals(Service& service, Date today) {
  return read(service, goals_answer(today));
}
// Its key is written here directly, as the budget tab's list does not include this answer and no
// second place has to agree on it.
Answer debt_suggestions(Service& service) {
  return service.read_kept("debt_suggestions",
                           [](Reading r) { return answer(library::debt_suggestions(r)); });
}

// Needs no records: it runs without the mutex and records no activity, so it answers while
// the records are locked and never holds off the idle lock.
Answer budget_payoff(Service&, const std::vector<budget::Debt>& debts, const std::string& monthly,
                     Date today) {
  // The amount is checked before the debts are used, so a bad amount is the answer even if the
  // debts would fail too.
  const auto amount = monthly_amount(monthly);
  if (!amount) return std::unexpected("the monthly amount isn't a number");
  // Going to the first of the month before adding one keeps the day valid in every month: 31
  // January becomes 1 January, then 1 February.
  auto both = budget::payoff_both(debts, *amount, vault_core::add_months(
                                                      vault_core::first_of_month(today), 1));
  if (!both) return std::unexpected(both.error().text());
  return vault_core::json::to_value(*both);
}

Answer merchant_rules(Service& service) {
  return read(service, rules_answer());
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
  return read(service, trends_answer(months, today));
}

}  // namespace vault_service
