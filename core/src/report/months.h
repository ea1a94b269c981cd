// The months of a report period as "YYYY-MM" texts.
//
// `months_between` reads its two month texts leniently (a year that is not a number reads as
// 2000, a month that is not a number as 1, a month above 12 is not refused) and never lists
// more than 600 months, so no text the page sends can make it run long. A pure function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vault_core::report {

inline constexpr std::size_t kMaxMonthsListed = 600;

// Every month from `from` to `to`, both included, oldest first; empty when from is after to.
// After month 12 comes month 1 of the next year; any other month is followed by the one above
// it, so a month above 12 counts on within its year.
std::vector<std::string> months_between(std::string_view from, std::string_view to);

}  // namespace vault_core::report
