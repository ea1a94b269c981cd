// Budget arithmetic: the small calculations that many budget figures share.
//
// Amounts keep the decimal places their arithmetic gives them, and those places show when an
// amount is written: 175 and 175.00 are equal but print differently. Nothing here pads an
// amount with zeros, and only `round_cents` (and `median` of an even count, through it)
// rounds. A month is a month index, year * 12 + (month - 1), read back with floored division
// so that it also holds before year 1.
//
// None of these fails on the inputs budget figures give it, keeps state or writes anything
// outside its arguments; all are safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

// Category text to spending, keys in ascending byte order.
using SpendMap = std::map<std::string, Decimal, std::less<>>;

// Rounds to two decimal places, a value exactly half a cent from both neighbours going away
// from zero (0.125 -> 0.13, -0.125 -> -0.13). A value with two places or fewer comes back as
// it is, with its own places: 70 stays "70", 2.5 stays "2.5".
Decimal round_cents(const Decimal& amount);

// The median of a non-empty list. Sorts `amounts` in ascending order of value (equal values,
// such as 2.5 and 2.50, keep their order) and leaves it sorted. An odd count gives the middle
// amount unchanged; an even count the mean of the two middle amounts, rounded to cents. An
// empty list (which no figure passes) gives 0.
Decimal median(std::vector<Decimal>& amounts);

// The first and the last day of the month a month index names (March 2025 is 24302).
std::pair<Date, Date> month_bounds(std::int32_t month);

// The month index of a date.
std::int32_t month_of(Date day);

// The display form of a merchant key: the first character of every blank-separated word is
// replaced by its full Unicode upper case (which may be longer: "ß" becomes "SS"), the rest is
// left alone. Only U+0020 separates words, and every blank of the input is kept.
std::string title(std::string_view text);

// The spending of the days from `from` to `to` (both included) by category: every row of kind
// exactly "spend" or "refund" in those days subtracts its amount from its category's entry
// (an empty category counts as "Uncategorized"), so money out adds up as a positive figure and
// a refund lowers it. An entry whose rows cancel out stays in the map as zero.
SpendMap spend_by_category(std::span<const model::CountedRow> rows, Date from, Date to);

}  // namespace vault_core::budget
