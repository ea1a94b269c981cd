// Goal progress: how far each goal of the budget plan has come by a given day.
//
// A savings goal is measured against the closing balances of the account that holds the
// savings: the latest balance, what is still missing, what must be saved each month to reach
// the target by the goal's date, the recent saving pace and the month that pace reaches the
// target in. A debt goal asks whether the debt payoff plan is debt-free by the goal's date.
//
// Months are counted by month number (year * 12 + month), whatever the days. Every figure is
// computed without error: month sums are done in 64 bits and a month past what 32 bits count
// gives no month, and a figure too large for the decimal type is left out (null) with a note.
// Pure functions over values: no state, safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/plan.h"

namespace vault_core::budget {

struct GoalProgress {
  std::string name;
  GoalKind kind = GoalKind::savings;
  Date by{};
  Decimal target;                 // 0 for a debt goal
  std::optional<Decimal> saved;   // the latest balance; none without balances
  std::optional<Date> as_of;      // the date of that balance
  Decimal remaining;              // target - saved (saved 0 without balances), never below 0
  std::int32_t months_left = 0;   // from the day asked to `by`, never below 0
  Decimal per_month_needed;       // what must be saved each month
  std::optional<Decimal> recent_per_month;       // the recent pace; none when unmeasurable
  std::optional<std::string> reached_at_pace;    // "YYYY-MM" the pace reaches the target in
  std::optional<bool> on_track;
  std::optional<std::string> debt_free;          // a debt goal's payoff month
  std::string note;                              // guidance, empty when there is none

  friend bool operator==(const GoalProgress&, const GoalProgress&) = default;
};

// A closing balance of the goal's account at its statement's period end.
using BalancePoint = std::pair<Date, Decimal>;
// Account name to its balance points: the balances of every deposit account with statements.
using BalanceMap = std::map<std::string, std::vector<BalancePoint>>;

GoalProgress savings_progress(const Goal& goal, std::span<const BalancePoint> points, Date asked);
GoalProgress debt_progress(const Goal& goal, const std::optional<std::string>& debt_free,
                           Date asked);

// One progress per goal, in the goals' order. A savings goal takes its account's points from
// `balances` (exact name); an account listed without points gets a note asking for closing
// balances.
std::vector<GoalProgress> goal_progress(std::span<const Goal> goals, const BalanceMap& balances,
                                        const std::optional<std::string>& debt_free, Date asked);

// The month the plan's own debts are all paid off, paying from the month after `asked` with
// the plan's `debt_monthly` in its strategy (avalanche when it has none); none without debts,
// without a monthly amount, or when the payoff plan refuses.
std::optional<std::string> plan_debt_free(const Plan& plan, Date asked);

}  // namespace vault_core::budget
