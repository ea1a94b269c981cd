// Income: when the household's regular pay comes next, and the monthly income its budget is
// built on.
//
// `next_payday` looks at the income rows of each payer (rows grouped by merchant key) up to a
// day, and when a payer's last payments come at steady intervals (every 12 to 16 or every 25 to
// 35 days) or on two steady days of each month, predicts its next payment strictly after that
// day; the earliest prediction of all payers is the answer. `income_baseline` picks the
// monthly income by the plan's income mode: the plan's fixed figure, the income of last month,
// or the lowest of the last three months, counting only months that one statement covers
// from first to last day, and sets it against the plan's monthly limits.
//
// Income that the plan lists apart (its `separate_income` names, compared with the row's
// income type or label, A-Z equal to a-z) counts in neither figure. Nothing here fails,
// writes to its arguments or keeps state; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/plan.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

struct Payday {
  Date date{};       // strictly after the day asked
  std::string from;  // the payer's merchant key in display form
  std::int64_t every_days = 0;  // 15 for a payer paid on two days of each month
  // The two days of a payer paid twice a month, the early one first; empty otherwise.
  std::vector<std::uint32_t> days_of_month;

  friend bool operator==(const Payday&, const Payday&) = default;
};

struct IncomeBaseline {
  IncomeMode mode = IncomeMode::fixed;
  // The whole months before the day asked that the mode looks at, oldest first, as "YYYY-MM"
  // with that month's budget income, or none when no one statement covers the month.
  std::vector<std::pair<std::string, std::optional<Decimal>>> months;
  std::optional<Decimal> baseline;
  Decimal limits_total;                 // the plan's monthly limits added up
  std::optional<Decimal> after_limits;  // baseline - limits_total; none without a baseline
  std::string note;                     // why there is no baseline; empty when there is one

  friend bool operator==(const IncomeBaseline&, const IncomeBaseline&) = default;
};

// Whether an income row is kept out of the budget: its category as it stands, or its label
// when it has one, is one of `separate_income` (A-Z equal to a-z, other bytes exact).
bool listed_apart(const model::CountedRow& row, std::span<const std::string> separate_income);

// The next payday strictly after `as_of`, from the income rows (of amount above zero, dated on
// or before `as_of`, not listed apart) in the order given; none when no payer is regular.
std::optional<Payday> next_payday(std::span<const model::CountedRow> rows,
                                  std::span<const std::string> separate_income, Date as_of);

// The income of the days `first` to `last` (both included): every row of kind "income" in
// them that is not listed apart, whatever its sign.
Decimal budget_income_in(std::span<const model::CountedRow> rows, Date first, Date last,
                         std::span<const std::string> separate_income);

// The baseline by the plan's income mode, for the whole months before `as_of`'s month.
// Only the statements' period dates are read.
IncomeBaseline income_baseline(std::span<const model::Statement> statements,
                               std::span<const model::CountedRow> rows, const Plan& plan,
                               Date as_of);

// Whether one statement spans the whole of the days `first` to `last`: both its period dates
// known, starting on or before `first` and ending on or after `last`.
bool covered_by_one_statement(std::span<const model::Statement> statements, Date first,
                              Date last);

}  // namespace vault_core::budget
