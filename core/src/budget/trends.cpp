#include "budget/trends.h"

#include <map>

#include "budget/payoff.h"
#include "model/categories.h"

namespace vault_core::budget {

namespace {

bool counts_as_spending(const model::CountedRow& row) {
  return row.kind == model::line_kind::spend || row.kind == model::line_kind::refund;
}

}  // namespace

std::optional<BudgetError> check_trend_months(std::int64_t months) {
  if (months == 3 || months == 6 || months == 12) return std::nullopt;
  return BudgetError{"trends cover 3, 6 or 12 months"};
}

Trend trends(std::span<const model::Statement> statements,
             std::span<const model::CountedRow> rows, std::uint32_t months, Date as_of) {
  Trend out;
  if (months == 0) return out;
  // Months are worked on as month indexes, so no count reaches past what a date can hold.
  const std::int64_t last = month_index(as_of);
  const std::int64_t first = last - (static_cast<std::int64_t>(months) - 1);
  out.months.reserve(months);
  for (std::int64_t m = first; m <= last; ++m) out.months.push_back(month_text(m));

  std::map<std::string, std::vector<Decimal>, std::less<>> by_category;
  for (const model::CountedRow& row : rows) {
    if (!counts_as_spending(row)) continue;
    const std::int64_t m = month_index(row.date);
    if (m < first || m > last) continue;
    std::string_view key = row.category.empty() ? model::UNCATEGORIZED : row.category;
    auto at = by_category.find(key);
    if (at == by_category.end())
      at = by_category.emplace(std::string(key), std::vector<Decimal>(months)).first;
    Decimal& cell = at->second[static_cast<std::size_t>(m - first)];
    // A sum past the decimal range is no household's spending; it stays at its last value
    // rather than ending the request.
    if (auto sum = cell.checked_sub(row.amount)) cell = *sum;
  }

  out.totals.assign(months, Decimal());
  for (std::string_view category : model::BUDGET_CATEGORIES) {
    auto at = by_category.find(category);
    if (at == by_category.end()) continue;
    for (std::size_t i = 0; i < months; ++i) {
      if (auto sum = out.totals[i].checked_add(at->second[i])) out.totals[i] = *sum;
    }
    out.categories.emplace_back(std::string(category), at->second);
  }

  // A statement touches month m when its period ends in m or later and starts in m or
  // earlier: the same test as comparing against m's first and last days.
  for (std::int64_t m = first; m <= last; ++m) {
    bool covered = false;
    for (const model::Statement& s : statements) {
      if (s.period_start && s.period_end && month_index(*s.period_end) >= m &&
          month_index(*s.period_start) <= m) {
        covered = true;
        break;
      }
    }
    if (!covered) out.missing.push_back(month_text(m));
  }
  return out;
}

}  // namespace vault_core::budget
