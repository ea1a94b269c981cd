// The budget plan: the household's own budget settings, edited and saved as one document.
//
// A Plan holds the monthly limits by category, the income kept apart from the budget, the
// debts with their monthly payment and payoff order, the savings and debt goals, how the
// monthly income is worked out, and whether rows of someone else's money count. Every field
// has an absent value, so a default-constructed Plan is the plan of a records folder that has
// none stored. A plan is saved only when `problems()` is empty; it keeps no earlier versions.
//
// Fields are declared in the order their stored text lists them. Values are plain data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"

namespace vault_core::budget {

// The payoff order of the debts; a plan without one pays off by avalanche.
enum class Strategy { snowball, avalanche };
// How the monthly income baseline is worked out; a plan without one uses fixed.
enum class IncomeMode { fixed, last_month, lowest_of_three };
enum class GoalKind { savings, debt };

// The texts these enumerations are written as, wherever a record or a result carries them.
std::string_view name_of(Strategy s);
std::string_view name_of(IncomeMode m);
std::string_view name_of(GoalKind k);

struct Limit {
  std::string name;
  std::vector<std::string> categories;  // budget categories that count against the limit
  Decimal monthly;                      // allowed each month
  bool rollover = false;                // what is left or overspent carries to the next month
  // The month the carry counts from, as the user gave it ("%Y-%m" when it is usable); kept
  // unchanged and never checked here.
  std::optional<std::string> rollover_since;

  friend bool operator==(const Limit&, const Limit&) = default;
};

struct Debt {
  std::string name;
  Decimal balance;  // owed
  Decimal apr;      // yearly interest in percent: 19.99 is 19.99 % a year
  Decimal minimum;  // minimum monthly payment

  friend bool operator==(const Debt&, const Debt&) = default;
};

struct Goal {
  std::string name;
  GoalKind kind = GoalKind::savings;
  Decimal target;
  Date by{};
  std::string account;  // the account that holds a savings goal's money

  friend bool operator==(const Goal&, const Goal&) = default;
};

struct Plan {
  std::vector<Limit> limits;
  std::vector<std::string> separate_income;
  std::vector<Debt> debts;
  std::optional<Decimal> debt_monthly;
  std::optional<Strategy> strategy;
  std::vector<Goal> goals;
  std::optional<IncomeMode> income_mode;
  std::optional<Decimal> income_fixed;
  bool include_theirs = false;

  // Every problem that keeps the plan from being saved, as sentences for the user, in the
  // order limits, debts, goals, then categories counted by two limits. Empty when the plan
  // may be saved. Looks at names, amounts, categories and savings goals' accounts only.
  std::vector<std::string> problems() const;

  friend bool operator==(const Plan&, const Plan&) = default;
};

}  // namespace vault_core::budget
