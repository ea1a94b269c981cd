// The debt payoff plan: paying off a list of debts with one fixed amount a month.
//
// Each simulated month charges every owing debt a month's interest (rounded to cents, a
// midpoint away from zero), pays every owing debt its minimum, and hands what is left of the
// month's amount to one debt after another: the smallest balance first (snowball) or the
// highest rate first (avalanche). The result is the month-by-month schedule, each debt's
// payoff month and interest, and the totals, or a BudgetError with one sentence for the user.
//
// The debts and the amount may come straight from the page, unchecked, so the simulation is
// bounded whatever they hold: at most kMaxPayoffDebts debts and kMaxPayoffMonths months, so a
// schedule holds at most 100 x 600 balances; every sum and product is checked, and a figure
// that would not fit the decimal type is refused with a sentence, never wrapped or thrown.
//
// Pure functions over values: no state between calls, safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/error.h"
#include "budget/plan.h"

namespace vault_core::budget {

inline constexpr std::uint32_t kMaxPayoffMonths = 600;
inline constexpr std::size_t kMaxPayoffDebts = 100;

// One simulated month.
struct MonthRow {
  std::string month;  // "YYYY-MM"
  Decimal interest;   // charged to all debts this month
  Decimal paid;       // the monthly amount less what was left unspent
  std::vector<Decimal> balances;  // every debt after this month, in input order

  friend bool operator==(const MonthRow&, const MonthRow&) = default;
};

// One debt's outcome.
struct DebtResult {
  std::string name;
  // The month (from 1) at whose end the balance reached zero; 0 for a debt that owed nothing.
  std::uint32_t paid_off_after = 0;
  std::string paid_off;  // that month as "YYYY-MM"; the start month for 0
  Decimal interest;      // all interest charged to this debt

  friend bool operator==(const DebtResult&, const DebtResult&) = default;
};

struct Payoff {
  Strategy strategy = Strategy::avalanche;
  std::uint32_t months = 0;  // the length of `schedule`
  std::string debt_free;     // the last schedule row's month; the start month without rows
  Decimal total_interest;
  Decimal total_paid;
  std::vector<DebtResult> debts;  // in input order
  std::vector<MonthRow> schedule;

  friend bool operator==(const Payoff&, const Payoff&) = default;
};

// Both strategies over the same debts and amount, as the page compares them.
struct PayoffPair {
  Payoff snowball;
  Payoff avalanche;

  friend bool operator==(const PayoffPair&, const PayoffPair&) = default;
};

// Simulates paying `debts` with `monthly` each month from the month of `start` (its day is
// ignored). Refuses, first failure only: no debts; more than kMaxPayoffDebts debts; a
// negative balance, rate or minimum (naming the first such debt); an amount below the
// minimums of the debts that owe; an amount whose figures do not fit the decimal type; a
// first month that pays no more than its interest; a balance still owing after
// kMaxPayoffMonths months.
std::expected<Payoff, BudgetError> payoff(std::span<const Debt> debts, const Decimal& monthly,
                                          Strategy strategy, Date start);
// The same from a month index (year * 12 + month - 1), for a start a calendar date cannot hold
// (the month after the last one it can).
std::expected<Payoff, BudgetError> payoff_from_month(std::span<const Debt> debts,
                                                     const Decimal& monthly, Strategy strategy,
                                                     std::int64_t first_month);

// Snowball first, then avalanche; the first refusal is the answer.
std::expected<PayoffPair, BudgetError> payoff_both(std::span<const Debt> debts,
                                                   const Decimal& monthly, Date start);

// A month index (year * 12 + month - 1) as "YYYY-MM": the year zero-padded to at least four
// digits (a minus sign before a negative one), the month to two. Holds for any index, far
// beyond the years a calendar date can carry.
std::string month_text(std::int64_t month_index);

// A card statement's closing balance as the records file it: the account name it belongs to
// (or the statement's file name), the end of its period and its closing balance.
struct CardBalance {
  std::string name;
  Date period_end{};
  Decimal closing;
};

// Debts suggested from card statements given in stored order: per name the statement with the
// strictly latest period end (an equal end keeps the earlier one), in ascending byte order of
// name, each closing balance above zero as a debt with a rate and minimum of 0.
std::vector<Debt> suggest_debts(std::span<const CardBalance> balances);

}  // namespace vault_core::budget
