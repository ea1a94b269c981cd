/*
 * Lists a period's months by reading both ends into (year, month) number pairs and stepping the
 * first towards the last. Unreadable parts take defaults instead of raising an error.
 */
#include "report/months.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "base/text.h"

namespace vault_core::report {
namespace {

// An optional sign ("-" only when signed), then one or more ASCII digits and nothing else.
std::optional<long> read_number(std::string_view text, bool allow_minus) {
  bool negative = false;
  if (text.starts_with('+') || (allow_minus && text.starts_with('-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Callers pass at most four characters, so the value can't overflow.
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::pair<long, long> read_month(std::string_view text) {
  // The character between year and month is skipped unchecked: "2024/03" reads as (2024, 3).
  return {read_number(char_slice(text, 0, 4), true).value_or(2000),
          read_number(char_slice(text, 5, 2), false).value_or(1)};
}

}  // namespace

std::vector<std::string> months_between(std::string_view from, std::string_view to) {
  auto [year, month] = read_month(from);
  const std::pair<long, long> last = read_month(to);
  std::vector<std::string> out;
  // Pairs compare by year first. The size cap is needed as well: from "2024-13" to "2025-01" the
  // month never equals 12, so the year stays 2024 and only the cap ends the loop.
  while (std::pair(year, month) <= last && out.size() < kMaxMonthsListed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld", year, month);
    out.emplace_back(buf);
    if (month == 12) {
      ++year;
      month = 1;
    } else {
      ++month;
    }
  }
  return out;
}

}  // namespace vault_core::report
