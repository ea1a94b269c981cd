/*
 * Works out goal progress from account balances and the debt payoff month. goal_progress sends
 * each goal by its kind to debt_progress or savings_progress, handing the latter the balances
 * found under the goal's account. savings_progress sorts them, takes the latest as saved, and
 * derives the missing amount, the monthly need and the recent pace in that order, since each
 * verdict compares the earlier figures. plan_debt_free runs the payoff plan and gives a month in
 * the form debt_progress compares. No state is kept between calls.
 */
#include "budget/goals.h"

#include <algorithm>
#include <limits>

#include "base/strings.h"
#include "budget/payoff.h"

namespace vault_core::budget {

namespace {

// Calendar dates hold years of at most five digits, so their month numbers and any difference
// of two of them fit 32 bits.
std::int32_t months_between(Date from, Date to) {
  return static_cast<std::int32_t>(month_index(to) - month_index(from));
}

std::int32_t months_left(const Goal& goal, Date asked) {
  return std::max(months_between(asked, goal.by), 0);
}

Decimal cents(const Decimal& d) { return d.round(2, Rounding::half_away_zero); }

// The smallest whole number not below a positive `d`, when it fits 32 bits.
std::optional<std::int32_t> ceil_to_int32(const Decimal& d) {
  auto whole = d.to_int64();
  if (!whole) return std::nullopt;
  std::int64_t k = *whole;
  if (d.trunc(0) != d) ++k;
  // Checked before the cast, which would otherwise silently change a larger count.
  if (k > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(k);
}

}  // namespace

GoalProgress savings_progress(const Goal& goal, std::span<const BalancePoint> given, Date asked) {
  GoalProgress p;
  p.name = goal.name;
  p.kind = GoalKind::savings;
  p.by = goal.by;
  p.target = goal.target;
  p.months_left = months_left(goal, asked);

  std::vector<BalancePoint> points(given.begin(), given.end());
  // The caller's points may come in any order. The sort is stable, so of two points on the same
  // last date the one given later becomes the saved balance.
  std::stable_sort(points.begin(), points.end(),
                   [](const BalancePoint& a, const BalancePoint& b) { return a.first < b.first; });
  if (!points.empty()) {
    p.as_of = points.back().first;
    p.saved = points.back().second;
  }

  // Only a balance far below zero set against a huge target can make the difference overflow.
  bool too_large = false;
  if (auto missing = goal.target.checked_sub(p.saved.value_or(Decimal()))) {
    p.remaining = missing->is_positive() ? *missing : Decimal();
  } else {
    too_large = true;
    p.remaining = goal.target;
  }

  // A goal due this month or already past needs the whole remainder at once; this also keeps the
  // division below from dividing by zero.
  if (p.months_left == 0) {
    p.per_month_needed = p.remaining;
  } else {
    auto share = p.remaining.checked_div(Decimal::from_int(p.months_left));
    p.per_month_needed = share ? cents(*share) : p.remaining;
  }

  if (points.size() >= 2) {
    // The pace spans at most the last four points and is divided by calendar months, not by
    // points: 1000 in January and 1600 in April give 600 / 3 = 200.00 a month.
    const BalancePoint& first = points[points.size() >= 4 ? points.size() - 4 : 0];
    const BalancePoint& last = points.back();
    const std::int32_t span = months_between(first.first, last.first);
    // Points that all fall in one calendar month give no pace.
    if (span > 0) {
      auto rise = last.second.checked_sub(first.second);
      auto pace = rise ? rise->checked_div(Decimal::from_int(span)) : std::nullopt;
      if (pace) p.recent_per_month = cents(*pace);
    }
  }

  if (points.empty()) {
    p.note = fill("No statements for '{}' yet.", {goal.account});
  } else if (p.remaining.is_zero()) {
    p.reached_at_pace = month_text(month_index(points.back().first));
    p.on_track = true;
    p.note = "Reached.";
  } else if (p.recent_per_month && p.recent_per_month->is_positive()) {
    auto months = p.remaining.checked_div(*p.recent_per_month);
    auto k = months ? ceil_to_int32(*months) : std::nullopt;
    // Counted from the month of the latest balance, not from the day asked: 500 missing at 200 a
    // month is 2.5, so three months after it.
    if (k) p.reached_at_pace = month_text(month_index(points.back().first) + *k);
    p.on_track = *p.recent_per_month >= p.per_month_needed;
  } else if (p.recent_per_month) {
    // A zero or falling pace never names a month, yet it can still be compared with the need.
    p.on_track = *p.recent_per_month >= p.per_month_needed;
  }

  // Here `remaining` is only the bare target, so verdicts drawn from it above are withdrawn and
  // any earlier note is replaced.
  if (too_large) {
    p.reached_at_pace.reset();
    p.on_track.reset();
    p.note = "The balance is too far below the target to work out what is missing.";
  }
  return p;
}

GoalProgress debt_progress(const Goal& goal, const std::optional<std::string>& debt_free,
                           Date asked) {
  GoalProgress p;
  p.name = goal.name;
  p.kind = GoalKind::debt;
  p.by = goal.by;
  p.months_left = months_left(goal, asked);
  if (debt_free) {
    // Compared as text, which follows time order for four-digit years; debt-free in the goal's own
    // month still counts as on track.
    p.on_track = *debt_free <= month_text(month_index(goal.by));
    p.debt_free = *debt_free;
  } else {
    p.note = "Set up the debt payoff plan to see this.";
  }
  return p;
}

std::vector<GoalProgress> goal_progress(std::span<const Goal> goals, const BalanceMap& balances,
                                        const std::optional<std::string>& debt_free, Date asked) {
  std::vector<GoalProgress> out;
  out.reserve(goals.size());
  for (const Goal& goal : goals) {
    if (goal.kind == GoalKind::debt) {
      out.push_back(debt_progress(goal, debt_free, asked));
      continue;
    }
    auto found = balances.find(goal.account);
    if (found == balances.end()) {
      out.push_back(savings_progress(goal, {}, asked));
      continue;
    }
    GoalProgress p = savings_progress(goal, found->second, asked);
    // Replaces the note about missing statements that savings_progress sets for empty points,
    // because this account is listed.
    if (found->second.empty()) {
      p.note = fill(
          "'{}' has statements, but none with a closing balance yet. Add the balances on the "
          "Statements tab.",
          {goal.account});
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::string> plan_debt_free(const Plan& plan, Date asked) {
  if (plan.debts.empty() || !plan.debt_monthly) return std::nullopt;
  auto run = payoff_from_month(plan.debts, *plan.debt_monthly,
                               plan.strategy.value_or(Strategy::avalanche),
                               month_index(asked) + 1);
  if (!run) return std::nullopt;
  return run->debt_free;
}

}  // namespace vault_core::budget
