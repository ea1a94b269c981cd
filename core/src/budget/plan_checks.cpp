// The plan checks: every problem is collected, none stops the others, and nothing changes.
#include <set>
#include <string>

#include "base/strings.h"
#include "base/text.h"
#include "budget/plan.h"
#include "model/categories.h"

namespace vault_core::budget {

namespace {

const Decimal kMaxApr = Decimal::from_int(100);

void check_limits(const std::vector<Limit>& limits, std::vector<std::string>& out) {
  // Names are told apart as the user reads them: trimmed and without case.
  std::set<std::string> names;
  for (const Limit& limit : limits) {
    if (is_blank(limit.name)) out.push_back("every limit needs a name");
    // Only the later of two equal names is reported, so three limits sharing one name give two
    // messages. The message shows the name as typed, not the trimmed key.
    if (!names.insert(to_lower(trim_white_space(limit.name))).second)
      out.push_back(fill("two limits are called '{}'", {limit.name}));
    if (!limit.monthly.is_positive())
      out.push_back(fill("'{}': the monthly amount must be more than zero", {limit.name}));
    if (limit.categories.empty()) {
      out.push_back(fill("'{}': choose at least one category", {limit.name}));
      continue;
    }
    for (const std::string& category : limit.categories)
      if (!model::is_budget_category(category))
        out.push_back(fill("'{}': '{}' is not a budget category", {limit.name, category}));
  }
}

void check_debts(const std::vector<Debt>& debts, std::vector<std::string>& out) {
  for (const Debt& debt : debts) {
    if (is_blank(debt.name)) out.push_back("every debt needs a name");
    // One message covers all three amounts, however many of them are negative. Zero passes, as a
    // debt may be paid off or carry no interest.
    if (debt.balance.is_negative() || debt.apr.is_negative() || debt.minimum.is_negative())
      out.push_back(fill("'{}': amounts can't be negative", {debt.name}));
    // Strictly above the bound: a rate of 100 passes and 100.01 is reported.
    if (debt.apr > kMaxApr)
      out.push_back(fill("'{}': the APR looks wrong (over 100%)", {debt.name}));
  }
}

void check_goals(const std::vector<Goal>& goals, std::vector<std::string>& out) {
  for (const Goal& goal : goals) {
    if (is_blank(goal.name)) out.push_back("every goal needs a name");
    // A debt goal needs only its name here; its target and account are not looked at. For a
    // savings goal, a missing amount and a missing account share one message.
    if (goal.kind == GoalKind::savings && (!goal.target.is_positive() || is_blank(goal.account)))
      out.push_back(
          fill("'{}': a savings goal needs an amount and the account it's saved in", {goal.name}));
  }
}

// A category in two limits would have its spending counted against both.
void check_shared_categories(const std::vector<Limit>& limits, std::vector<std::string>& out) {
  // The views borrow the category strings inside `limits`, which stay unchanged for the whole
  // call. The set spans all limits, and each repeat after the first sighting adds a message.
  std::set<std::string_view> seen;
  for (const Limit& limit : limits)
    for (const std::string& category : limit.categories)
      if (!seen.insert(category).second)
        out.push_back(
            fill("'{}' is in more than one limit, so it would be counted twice", {category}));
}

}  // namespace

// Each check only appends to `out`, so the order of these calls is the order of the messages that
// the header promises. A new check belongs where its messages should appear.
std::vector<std::string> Plan::problems() const {
  std::vector<std::string> out;
  check_limits(limits, out);
  check_debts(debts, out);
  check_goals(goals, out);
  check_shared_categories(limits, out);
  return out;
}

}  // namespace vault_core::budget
