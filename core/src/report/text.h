// The report's small text functions: how amounts, months and names read on the page and in
// the summary lines. Pure functions, safe from any thread; none of them can fail.
//
// Amounts inside the report stay exact; they are rounded only here, half to even, so a column
// of rounded figures never drifts from the exact sums the report holds.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"

namespace vault_core::report {

// Two decimals (half to even), "," between groups of three integer digits, "-" in front of a
// value that stays negative after rounding: 1234.5 -> "1,234.50", -0.004 -> "0.00".
std::string money(const Decimal& amount);
// money(amount), or "–" (an en dash) when there is none.
std::string opt_money(const std::optional<Decimal>& amount);
// "Mar 2024" for "2024-03". A month part that is not a number reads as January; 0 as January
// and anything above 12 as December. A text shorter than a month is read as far as it goes.
std::string month_label(std::string_view month);
// Each white-space separated word with its first character upper-cased (fully: "ß" becomes
// "SS"), the words joined with one blank.
std::string title_case(std::string_view text);
// The average (rounded to two decimals, half to even), the smallest and the largest amount;
// three zeros for an empty list.
std::array<Decimal, 3> avg_range(const std::vector<Decimal>& amounts);

// acc + amount, or acc unchanged when the sum would not fit the decimal type: amounts that
// large only come from damaged files, and a report must not stop on them.
void add_to(Decimal& acc, const Decimal& amount);

}  // namespace vault_core::report
