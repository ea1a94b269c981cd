/*
 * Stateless helpers for rounding, medians, months, display names and spending totals. Months
 * travel as one index, so neighbouring months differ by one even across a year's end. Totals take
 * one pass over the rows and add a category when its first row turns up, so a category without
 * counted rows in the range has no entry.
 */
#include "budget/arithmetic.h"

#include <algorithm>

#include "base/text.h"
#include "model/categories.h"

namespace vault_core::budget {

Decimal round_cents(const Decimal& amount) { return amount.round(2, Rounding::half_away_zero); }

Decimal median(std::vector<Decimal>& amounts) {
  std::stable_sort(amounts.begin(), amounts.end(),
                   [](const Decimal& a, const Decimal& b) { return a < b; });
  const std::size_t n = amounts.size();
  if (n == 0) return Decimal();
  if (n % 2 == 1) return amounts[n / 2];
  // For 1.00 and 2.01 the sum 3.01 halves to 1.505, which becomes 1.51.
  return round_cents((amounts[n / 2 - 1] + amounts[n / 2]) / Decimal::from_int(2));
}

std::pair<Date, Date> month_bounds(std::int32_t month) {
  const YearMonth ym = month_from_index(month);
  const Date first{ym.year(), ym.month(), std::chrono::day{1}};
  // Widened before adding, so the largest 32-bit index cannot overflow.
  const YearMonth next = month_from_index(static_cast<std::int64_t>(month) + 1);
  // Stepping back from the next month's first day gets leap years right without a table.
  const Date last = add_days(Date{next.year(), next.month(), std::chrono::day{1}}, -1);
  return {first, last};
}

std::int32_t month_of(Date day) { return static_cast<std::int32_t>(month_index(day)); }

std::string title(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t i = 0;
  bool word_start = true;
  while (i < text.size()) {
    if (text[i] == ' ') {
      out += ' ';
      ++i;
      word_start = true;
      continue;
    }
    if (word_start) {
      std::size_t next = i;
      // Moves `next` past one whole character, so a multi-byte letter is not cut.
      next_char(text, next);
      out += to_upper(text.substr(i, next - i));
      i = next;
      word_start = false;
      continue;
    }
    out += text[i++];
  }
  return out;
}

SpendMap spend_by_category(std::span<const model::CountedRow> rows, Date from, Date to) {
  SpendMap out;
  for (const auto& row : rows) {
    if (row.date < from || row.date > to) continue;
    if (row.kind != model::line_kind::spend && row.kind != model::line_kind::refund) continue;
    const std::string_view key = row.category.empty() ? model::UNCATEGORIZED : row.category;
    auto it = out.find(key);
    if (it == out.end()) it = out.emplace(std::string(key), Decimal()).first;
    // A spend of -30 and a refund of 10 leave 30 - 10 = 20.
    it->second -= row.amount;
  }
  return out;
}

}  // namespace vault_core::budget
