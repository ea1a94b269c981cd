/*
 * Builds plans in memory and compares the full list of messages from Plan::problems, in order,
 * then checks how not_saved and not_split join such a list into one refusal. Limits are reported
 * first, then debts, then goals, and last the categories used more than once. A plan is not
 * stopped at its first problem, so a case must list all of its messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/decimal.h"
#include "budget/error.h"
#include "budget/plan.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::dec;

// The default of 100 is a valid amount, so a case that leaves it out tests the name or the
// categories alone.
Limit limit(std::string name, std::vector<std::string> categories,
            std::string_view monthly = "100") {
  return Limit{std::move(name), std::move(categories), dec(monthly), false, std::nullopt};
}

// The default minimum is likewise valid; only the case with three negative figures overrides it.
Debt debt(std::string name, std::string_view balance, std::string_view apr,
          std::string_view minimum = "25") {
  return Debt{std::move(name), dec(balance), dec(apr), dec(minimum)};
}

Goal goal(std::string name, GoalKind kind, std::string_view target, std::string account) {
  return Goal{std::move(name), kind, dec(target), *make_date(2026, 12, 31), std::move(account)};
}

// Arguments left out stay empty, and an empty list raises no message, so a case shows just the
// part it is about.
Plan plan_of(std::vector<Limit> limits, std::vector<Debt> debts = {},
             std::vector<Goal> goals = {}) {
  Plan plan;
  plan.limits = std::move(limits);
  plan.debts = std::move(debts);
  plan.goals = std::move(goals);
  return plan;
}

TEST(PlanChecks, ReportsEveryProblemInPassOrder) {
  struct Case {
    const char* what;
    Plan plan;
    std::vector<std::string> problems;
  };
  // Expected messages quote names exactly as typed, even where the check trims them: ' food '
  // clashes with 'Food' but keeps its spaces. Categories get no such leniency, so 'groceries' and
  // 'Dining ' are refused, while 'Uncategorized' is accepted. A rate of exactly 100 passes and
  // 100.01 does not. A debt goal may have no amount and no account, but a savings goal needs both
  // and gets one message if either is missing. A category used three times gives two messages, one
  // for each use after the first, even within the same limit.
  const Case cases[] = {
      {"default plan", Plan{}, {}},
      {"a sound plan",
       plan_of({limit("Food", {"Groceries", "Dining"}), limit("Home", {"Housing"})},
               {debt("Card", "1200.50", "100.00")},
               {goal("Trip", GoalKind::savings, "1000", "Savings"),
                goal("Loan gone", GoalKind::debt, "0", "")}),
       {}},
      {"names told apart trimmed and without case",
       plan_of({limit("Food", {"Groceries"}), limit(" food ", {"Dining"})}, {}, {}),
       {"two limits are called ' food '"}},
      {"two blank names",
       plan_of({limit("", {"Groceries"}), limit("  ", {"Dining"})}, {}, {}),
       {"every limit needs a name", "every limit needs a name", "two limits are called '  '"}},
      {"zero monthly and no categories",
       plan_of({limit("Fun", {}, "0.00")}, {}, {}),
       {"'Fun': the monthly amount must be more than zero", "'Fun': choose at least one category"}},
      {"negative monthly",
       plan_of({limit("Fun", {"Personal"}, "-5")}, {}, {}),
       {"'Fun': the monthly amount must be more than zero"}},
      {"categories as written",
       plan_of({limit("Food", {"groceries", "Uncategorized", "Dining "})}, {}, {}),
       {"'Food': 'groceries' is not a budget category",
        "'Food': 'Dining ' is not a budget category"}},
      {"negative debt and high APR",
       plan_of({}, {debt("Card", "-5", "150")}, {}),
       {"'Card': amounts can't be negative", "'Card': the APR looks wrong (over 100%)"}},
      {"one negative message per debt",
       plan_of({}, {debt("Loan", "-1", "-2", "-3")}, {}),
       {"'Loan': amounts can't be negative"}},
      {"APR just over 100",
       plan_of({}, {debt(" ", "10", "100.01")}, {}),
       {"every debt needs a name", "' ': the APR looks wrong (over 100%)"}},
      {"savings goal without an account",
       plan_of({}, {}, {goal("Trip", GoalKind::savings, "1000", "  ")}),
       {"'Trip': a savings goal needs an amount and the account it's saved in"}},
      {"savings goal without an amount",
       plan_of({}, {}, {goal("", GoalKind::savings, "0.00", "Savings")}),
       {"every goal needs a name",
        "'': a savings goal needs an amount and the account it's saved in"}},
      {"a category in two limits, after everything else",
       plan_of({limit("A", {"Dining"}), limit("B", {"Dining"})}, {},
               {goal("\t", GoalKind::debt, "0", "")}),
       {"every goal needs a name",
        "'Dining' is in more than one limit, so it would be counted twice"}},
      {"three places, twice within one limit",
       plan_of({limit("A", {"Dining", "Dining"}), limit("B", {"Dining", "groceries"})}, {}, {}),
       {"'B': 'groceries' is not a budget category",
        "'Dining' is in more than one limit, so it would be counted twice",
        "'Dining' is in more than one limit, so it would be counted twice"}},
  };
  // The case label is printed on a mismatch, and EXPECT lets the remaining cases run.
  for (const Case& c : cases) EXPECT_EQ(c.plan.problems(), c.problems) << c.what;
}

TEST(PlanChecks, RefusalJoinsOneProblemOfEachPass) {
  // One fault is planted per group: a zero amount, a rate of 101, a goal without a name, and
  // Dining in two limits. The joined text must keep that order.
  Plan plan = plan_of({limit("A", {"Dining"}, "0"), limit("B", {"Dining"})},
                      {debt("Card", "10", "101")}, {goal("", GoalKind::debt, "0", "")});
  auto refusal = not_saved(plan.problems());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text(),
            "not saved: 'A': the monthly amount must be more than zero; "
            "'Card': the APR looks wrong (over 100%); every goal needs a name; "
            "'Dining' is in more than one limit, so it would be counted twice");
  // No problems means no refusal, so callers can test the result itself to learn whether the plan
  // may be saved.
  EXPECT_FALSE(not_saved(Plan{}.problems()));
  // The same joining serves splits; just the words in front differ.
  EXPECT_EQ(not_split({"a", "b"})->text(), "not split: a; b");
}

}  // namespace
}  // namespace vault_core::budget
