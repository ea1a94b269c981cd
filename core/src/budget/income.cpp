#include "budget/income.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analyse/merchant_key.h"
#include "base/strings.h"
#include "budget/arithmetic.h"
#include "model/categories.h"

namespace vault_core::budget {

namespace {

// Only the last payments speak for the current rhythm: an employer that moved from weekly to
// monthly pay a year ago is judged by its recent dates.
constexpr std::size_t kWindow = 7;

bool all_within(const std::vector<std::int64_t>& gaps, std::int64_t lo, std::int64_t hi) {
  return std::all_of(gaps.begin(), gaps.end(),
                     [&](std::int64_t g) { return g >= lo && g <= hi; });
}

// The day that occurs most often, the smaller one on a tie. `days` is not empty.
unsigned most_frequent_day(const std::vector<unsigned>& days) {
  unsigned best = 0;
  std::size_t best_count = 0;
  for (unsigned d : days) {
    const auto n = static_cast<std::size_t>(std::count(days.begin(), days.end(), d));
    if (n > best_count || (n == best_count && d < best)) {
      best = d;
      best_count = n;
    }
  }
  return best;
}

// `day` of the month at month index `month`, or its last day when the month is shorter.
Date day_in_month(std::int32_t month, unsigned day) {
  const auto [first, last] = month_bounds(month);
  const unsigned last_day = static_cast<unsigned>(last.day());
  return Date{first.year(), first.month(), std::chrono::day{std::min(day, last_day)}};
}

// The prediction for one payer whose dates are sorted, without repeats, at least two.
std::optional<Payday> predict(const std::vector<Date>& all_dates, std::string_view key,
                              Date as_of) {
  const std::size_t skip = all_dates.size() > kWindow ? all_dates.size() - kWindow : 0;
  const std::vector<Date> window(all_dates.begin() + static_cast<std::ptrdiff_t>(skip),
                                 all_dates.end());
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < window.size(); ++i)
    gaps.push_back(days_between(window[i - 1], window[i]));

  if (all_within(gaps, 12, 16) || all_within(gaps, 25, 35)) {
    double sum = 0;
    for (std::int64_t g : gaps) sum += static_cast<double>(g);
    // std::round takes a half away from zero.
    const auto every = static_cast<std::int64_t>(std::round(sum / static_cast<double>(gaps.size())));
    // Every window date is on or before as_of, so the steps needed can be counted at once
    // instead of stepping through a long silence one interval at a time.
    const Date last = window.back();
    const std::int64_t steps = days_between(last, as_of) / every + 1;
    return Payday{add_days(last, steps * every), title(key), every, {}};
  }

  if (window.size() < 4 || !all_within(gaps, 10, 20)) return std::nullopt;
  std::vector<unsigned> early;
  std::vector<unsigned> late;
  for (const Date& d : window) {
    const unsigned day = static_cast<unsigned>(d.day());
    (day <= 20 ? early : late).push_back(day);
  }
  if (early.empty() || late.empty()) return std::nullopt;
  const auto spread = [](const std::vector<unsigned>& days) {
    const auto [lo, hi] = std::minmax_element(days.begin(), days.end());
    return *hi - *lo;
  };
  if (spread(early) > 3 || spread(late) > 3) return std::nullopt;
  const unsigned early_day = most_frequent_day(early);
  const unsigned late_day = most_frequent_day(late);

  // The late day of as_of's month is at worst its last day, and the early day of the next
  // month is after that, so two months always suffice.
  std::int32_t month = month_of(as_of);
  for (int tries = 0; tries < 3; ++tries, ++month) {
    for (unsigned day : {early_day, late_day}) {
      const Date candidate = day_in_month(month, day);
      if (candidate > as_of) return Payday{candidate, title(key), 15, {early_day, late_day}};
    }
  }
  return std::nullopt;
}

}  // namespace

bool listed_apart(const model::CountedRow& row, std::span<const std::string> separate_income) {
  for (const std::string& name : separate_income) {
    if (equal_ascii_nocase(row.category, name)) return true;
    if (!row.label.empty() && equal_ascii_nocase(row.label, name)) return true;
  }
  return false;
}

std::optional<Payday> next_payday(std::span<const model::CountedRow> rows,
                                  std::span<const std::string> separate_income, Date as_of) {
  struct Payer {
    std::string key;
    std::vector<Date> dates;
  };
  std::vector<Payer> payers;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& row : rows) {
    if (row.kind != model::line_kind::income || !row.amount.is_positive() || row.date > as_of ||
        listed_apart(row, separate_income))
      continue;
    std::string key = analyse::merchant_key(row.description);
    auto [it, added] = index.try_emplace(key, payers.size());
    if (added) payers.push_back(Payer{std::move(key), {}});
    payers[it->second].dates.push_back(row.date);
  }

  std::optional<Payday> best;
  for (Payer& payer : payers) {
    std::sort(payer.dates.begin(), payer.dates.end());
    payer.dates.erase(std::unique(payer.dates.begin(), payer.dates.end()), payer.dates.end());
    if (payer.dates.size() < 2 || payer.key.empty()) continue;
    auto candidate = predict(payer.dates, payer.key, as_of);
    // Strictly earlier: on equal dates the payer met first keeps its place.
    if (candidate && (!best || candidate->date < best->date)) best = std::move(candidate);
  }
  return best;
}

Decimal budget_income_in(std::span<const model::CountedRow> rows, Date first, Date last,
                         std::span<const std::string> separate_income) {
  Decimal sum;
  for (const auto& row : rows) {
    if (row.kind != model::line_kind::income || row.date < first || row.date > last) continue;
    if (listed_apart(row, separate_income)) continue;
    sum += row.amount;
  }
  return sum;
}

bool covered_by_one_statement(std::span<const model::Statement> statements, Date first,
                              Date last) {
  return std::any_of(statements.begin(), statements.end(), [&](const model::Statement& s) {
    return s.period_start && s.period_end && *s.period_start <= first && *s.period_end >= last;
  });
}

IncomeBaseline income_baseline(std::span<const model::Statement> statements,
                               std::span<const model::CountedRow> rows, const Plan& plan,
                               Date as_of) {
  IncomeBaseline out;
  for (const Limit& limit : plan.limits) out.limits_total += limit.monthly;
  out.mode = plan.income_mode.value_or(IncomeMode::fixed);

  int count = 0;
  if (out.mode == IncomeMode::last_month) count = 1;
  if (out.mode == IncomeMode::lowest_of_three) count = 3;
  const std::int32_t this_month = month_of(as_of);
  std::vector<std::string> uncovered;
  for (std::int32_t m = this_month - count; m < this_month; ++m) {
    const auto [first, last] = month_bounds(m);
    std::string label = format_month(YearMonth{first.year(), first.month()});
    std::optional<Decimal> amount;
    if (covered_by_one_statement(statements, first, last))
      amount = budget_income_in(rows, first, last, plan.separate_income);
    else
      uncovered.push_back(label);
    out.months.emplace_back(std::move(label), amount);
  }

  if (out.mode == IncomeMode::fixed) {
    out.baseline = plan.income_fixed;
    if (!out.baseline) out.note = "Set the monthly income your budget is built on.";
  } else if (!uncovered.empty()) {
    out.note = fill("No statement covers all of {}, so the income can't be worked out yet.",
                    {join(uncovered, ", ")});
  } else {
    for (const auto& [label, amount] : out.months)
      if (!out.baseline || *amount < *out.baseline) out.baseline = amount;
  }
  if (out.baseline) out.after_limits = *out.baseline - out.limits_total;
  return out;
}

}  // namespace vault_core::budget
