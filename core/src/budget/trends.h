// Spending trends: spending by budget category for each of the last few calendar months, the
// month totals, and the months that no statement covers (so a gap reads as missing records,
// not as a month without spending).
//
// Only rows of kind "spend" and "refund" count: money out adds up as a positive figure and a
// refund lowers it. Amounts are exact and keep the places of the rows that made them. A pure
// function: it cannot fail, changes nothing and keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/error.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

struct Trend {
  std::vector<std::string> months;  // "YYYY-MM", oldest first, ending with the as-of month
  // Each budget category with a counted row, in the budget's category order, with one amount
  // per month.
  std::vector<std::pair<std::string, std::vector<Decimal>>> categories;
  std::vector<Decimal> totals;       // per month, over `categories`
  std::vector<std::string> missing;  // months no statement period touches, oldest first

  friend bool operator==(const Trend&, const Trend&) = default;
};

// The page may ask for 3, 6 or 12 months; any other count is refused with the sentence the
// page shows, before any records are read.
std::optional<BudgetError> check_trend_months(std::int64_t months);

// The `months` calendar months ending with `as_of`'s month. Rows after `as_of` in its own month
// count; rows of other months do not. The answer holds an amount per month and category, so
// its size grows with `months`: callers check the count first.
Trend trends(std::span<const model::Statement> statements,
             std::span<const model::CountedRow> rows, std::uint32_t months, Date as_of);

}  // namespace vault_core::budget
