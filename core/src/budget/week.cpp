#include "budget/week.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/strings.h"
#include "base/text.h"
#include "budget/arithmetic.h"
#include "model/categories.h"

namespace vault_core::budget {
namespace {

namespace kind = model::line_kind;

// Sought as whole words in the lower-cased description, in this order.
constexpr std::string_view PENDING_WORDS[] = {
    "transfer", "xfer", "autopay", "epay", "card payment", "credit card", "crcardpmt",
};
// Sought anywhere when no word is found.
constexpr std::string_view PENDING_PHRASES[] = {
    "payment thank you", "payment - thank you", "autopay payment",
    "online payment",    "payment received",    "mobile payment",
    "payment, thank you", "thank you for your payment",
};

// The left-out groups by row kind; the map orders them by name.
constexpr std::pair<std::string_view, std::string_view> LEFT_OUT_GROUPS[] = {
    {kind::transfer, TRANSFERS_GROUP},
    {kind::card_payment, CARD_PAYMENTS_GROUP},
    {kind::loan_payment, LOAN_PAYMENTS_GROUP},
    {kind::debt_transfer, DEBT_TRANSFERS_GROUP},
    {PENDING_KIND, PENDING_GROUP},
};

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every occurrence is tried: in "xfer2 xfer" only the second one stands alone. Bytes outside
// ASCII never count as word characters, so a neighbouring accented letter is a boundary.
bool has_whole_word(std::string_view low, std::string_view word) {
  for (std::size_t at = low.find(word); at != std::string_view::npos;
       at = low.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    const bool open_before = at == 0 || !is_word_byte(low[at - 1]);
    const bool open_after = after == low.size() || !is_word_byte(low[after]);
    if (open_before && open_after) return true;
  }
  return false;
}

bool is_spending(const model::CountedRow& row) {
  return row.kind == kind::spend || row.kind == kind::refund;
}

// The smaller of two amounts; the first when they are equal in value, so that the places it
// carries are the ones the carry arithmetic gave.
const Decimal& smaller(const Decimal& a, const Decimal& b) { return b < a ? b : a; }

Decimal spent_under(const SpendMap& map, const std::vector<std::string>& categories) {
  Decimal sum;
  for (const auto& c : categories)
    if (auto it = map.find(c); it != map.end()) sum += it->second;
  return sum;
}

// Runs of month indexes that statements span from the first to the last day, one statement
// spanning each whole month; sorted, with touching runs joined.
std::vector<std::pair<std::int32_t, std::int32_t>> spanned_months(
    std::span<const model::Statement> statements) {
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for (const auto& s : statements) {
    if (!s.period_start || !s.period_end) continue;
    const Date from = *s.period_start, to = *s.period_end;
    const std::int32_t first = month_of(from) + (from.day() == std::chrono::day{1} ? 0 : 1);
    const std::int32_t last = month_of(to) - (to == last_of_month(to) ? 0 : 1);
    if (first <= last) runs.emplace_back(first, last);
  }
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> joined;
  for (const auto& r : runs) {
    if (!joined.empty() && r.first <= joined.back().second + 1)
      joined.back().second = std::max(joined.back().second, r.second);
    else
      joined.push_back(r);
  }
  return joined;
}

// The month a limit's carry counts from, when it rolls over and names a readable month.
std::optional<std::int32_t> rollover_start(const Limit& limit) {
  if (!limit.rollover || !limit.rollover_since) return std::nullopt;
  const auto day = json::parse_date_text(*limit.rollover_since + "-01");
  if (!day) return std::nullopt;
  return month_of(*day);
}

// The first month whose carry matters for the carry into `month`: the walk sets the carry
// back to 0 at every month no statement spans, so only the spanned run that ends just
// before `month` counts. Empty when there is nothing to walk (the carry is 0).
std::optional<std::int32_t> walk_start(std::int32_t since, std::int32_t month,
                                       std::span<const std::pair<std::int32_t, std::int32_t>> runs) {
  if (since >= month) return std::nullopt;
  const std::int32_t before = month - 1;
  for (const auto& [first, last] : runs)
    if (first <= before && before <= last) return std::max(since, first);
  return std::nullopt;
}

// The carry after `count` spanned months without spending under the limit, each giving the
// smaller of carry + monthly and monthly: the carry grows by `monthly` a month up to the cap.
Decimal pass_quiet_months(const Decimal& carry, const Decimal& monthly, std::int64_t count) {
  if (count <= 0) return carry;
  const auto grown = monthly.checked_mul(Decimal::from_int(count))
                         .and_then([&](const Decimal& g) { return carry.checked_add(g); });
  if (grown) return smaller(*grown, monthly);
  // Only a sum past the decimal's range gets here; for a positive monthly amount the cap
  // holds, and a plan with any other amount cannot be saved.
  return monthly.is_positive() ? monthly : carry;
}

// The spending of the months [from, to] under the categories that carries look at: for each
// month, one slot per watched category, empty where the month has no row of it, so that a
// sum over a limit's categories adds exactly the entries spend_by_category would give.
class MonthSpending {
 public:
  MonthSpending() = default;
  MonthSpending(std::span<const model::CountedRow> rows, std::int32_t from, std::int32_t to,
                std::vector<std::string_view> watched)
      : watched_(std::move(watched)) {
    std::int32_t last_month = 0;
    Slots* last = nullptr;
    for (const auto& row : rows) {
      if (!is_spending(row)) continue;
      const std::int32_t m = month_of(row.date);
      if (m < from || m > to) continue;
      const std::string_view key = row.category.empty() ? model::UNCATEGORIZED : row.category;
      const std::size_t slot = slot_of(key);
      if (slot == watched_.size()) continue;
      // Rows come grouped by statement and dated in order, so the month often repeats.
      if (last == nullptr || last_month != m) {
        auto [it, added] = months_.try_emplace(m);
        if (added) it->second.resize(watched_.size());
        last = &it->second;
        last_month = m;
      }
      auto& entry = (*last)[slot];
      entry = entry.value_or(Decimal()) - row.amount;
    }
  }

  // The watched slot of a category text; the number of slots when it is not watched.
  std::size_t slot_of(std::string_view category) const {
    for (std::size_t i = 0; i < watched_.size(); ++i)
      if (watched_[i] == category) return i;
    return watched_.size();
  }

  // Months walked in order: visit(month, slots) for each month with watched spending in
  // [from, before).
  template <class Visit>
  void each(std::int32_t from, std::int32_t before, Visit&& visit) const {
    for (auto it = months_.lower_bound(from); it != months_.end() && it->first < before; ++it)
      visit(it->first, it->second);
  }

  using Slots = std::vector<std::optional<Decimal>>;

 private:
  std::vector<std::string_view> watched_;
  std::map<std::int32_t, Slots> months_;
};

Decimal walk_carry(const Limit& limit, std::int32_t from, std::int32_t month,
                   const MonthSpending& by_month) {
  std::vector<std::size_t> slots;
  for (const auto& c : limit.categories) slots.push_back(by_month.slot_of(c));
  Decimal carry;
  std::int32_t next = from;
  by_month.each(from, month, [&](std::int32_t m, const MonthSpending::Slots& spending) {
    carry = pass_quiet_months(carry, limit.monthly, m - next);
    Decimal spent;
    for (const std::size_t slot : slots)
      if (slot < spending.size() && spending[slot]) spent += *spending[slot];
    carry = smaller(carry + limit.monthly - spent, limit.monthly);
    next = m + 1;
  });
  return pass_quiet_months(carry, limit.monthly, month - next);
}

// The distinct categories of the limits.
std::vector<std::string_view> categories_of(std::span<const Limit> limits) {
  std::vector<std::string_view> out;
  for (const auto& l : limits)
    for (const auto& c : l.categories)
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

}  // namespace

bool reads_pending(std::string_view description) {
  const std::string low = to_lower(description);
  for (const auto word : PENDING_WORDS)
    if (has_whole_word(low, word)) return true;
  for (const auto phrase : PENDING_PHRASES)
    if (low.find(phrase) != std::string::npos) return true;
  return false;
}

LimitFigures limit_figures(const Decimal& amount, Date day) {
  LimitFigures f;
  f.t = static_cast<unsigned>(day.day());
  f.d = static_cast<unsigned>(last_of_month(day).day());
  const Decimal d = Decimal::from_int(f.d);
  f.weekly = round_cents(amount * Decimal::from_int(7) / d);
  f.pace = round_cents(amount * Decimal::from_int(f.t) / d);
  return f;
}

Decimal rollover_carry(const Limit& limit, std::span<const model::Statement> statements,
                       std::span<const model::CountedRow> rows, std::int32_t month) {
  const auto since = rollover_start(limit);
  if (!since) return Decimal();
  const auto runs = spanned_months(statements);
  const auto from = walk_start(*since, month, runs);
  if (!from) return Decimal();
  return walk_carry(limit, *from, month,
                    MonthSpending(rows, *from, month - 1, categories_of(std::span(&limit, 1))));
}

namespace {

// The rows of the week that the week view holds back as pending, by index: bank-account debits
// that read like a transfer or a card payment. A statement id shared by several statements
// takes the last one's kind, and a row of an unknown statement counts as a bank-account row.
std::vector<std::size_t> pending_rows(std::span<const model::Statement> statements,
                                      std::span<const model::CountedRow> rows, Date start,
                                      Date end) {
  std::unordered_map<std::int64_t, bool> on_card;
  for (const auto& s : statements) on_card[s.number] = s.kind == model::Kind::card;
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const model::CountedRow& row = rows[i];
    if (row.date < start || end < row.date) continue;
    if (auto it = on_card.find(row.statement_number); it != on_card.end() && it->second) continue;
    if (!row.amount.is_negative() || row.by_rule || row.kind != kind::spend ||
        row.category != model::UNCATEGORIZED)
      continue;
    if (reads_pending(row.description)) out.push_back(i);
  }
  return out;
}

// The week view over rows whose pending ones (`pending` of them) are marked already.
Week week_of(std::span<const model::Statement> statements,
             std::span<const model::CountedRow> seen, std::uint64_t pending,
             std::span<const Limit> limits, Date start, Date end,
             std::span<const std::string> separate_income) {
  Week w;
  w.start = start;
  w.end = end;
  w.pending = pending;
  const auto in_week = [&](const model::CountedRow& row) {
    return start <= row.date && row.date <= end;
  };

  std::optional<Date> earliest, latest;
  for (const auto& s : statements) {
    if (s.period_start && (!earliest || *s.period_start < *earliest)) earliest = s.period_start;
    if (s.period_end && (!latest || *s.period_end > *latest)) latest = s.period_end;
  }

  const std::int32_t month = month_of(end);
  const Date month_first = month_bounds(month).first;
  const SpendMap week_map = spend_by_category(seen, start, end);
  const SpendMap month_map = spend_by_category(seen, month_first, end);
  for (const auto& [category, amount] : week_map) w.total += amount;
  for (const auto category : model::BUDGET_CATEGORIES)
    if (auto it = week_map.find(category); it != week_map.end() && !it->second.is_zero())
      w.spend.emplace_back(std::string(category), it->second);

  // Carries: one pass over the rows serves every limit that rolls over.
  const auto runs = spanned_months(statements);
  std::vector<std::optional<std::int32_t>> walk_from;
  std::optional<std::int32_t> earliest_walk;
  for (const auto& limit : limits) {
    std::optional<std::int32_t> from;
    if (const auto since = rollover_start(limit)) from = walk_start(*since, month, runs);
    if (from && (!earliest_walk || *from < *earliest_walk)) earliest_walk = from;
    walk_from.push_back(from);
  }
  const MonthSpending by_month =
      earliest_walk ? MonthSpending(seen, *earliest_walk, month - 1, categories_of(limits))
                    : MonthSpending();

  for (std::size_t i = 0; i < limits.size(); ++i) {
    const Limit& limit = limits[i];
    LimitRow r;
    r.name = limit.name;
    r.monthly = limit.monthly;
    r.carried_in = walk_from[i] ? walk_carry(limit, *walk_from[i], month, by_month) : Decimal();
    r.month_limit = limit.monthly + r.carried_in;
    r.weekly_limit = limit_figures(limit.monthly, end).weekly;
    r.pace = limit_figures(r.month_limit, end).pace;
    r.week = spent_under(week_map, limit.categories);
    r.month_to_date = spent_under(month_map, limit.categories);
    r.over_week = r.week > r.weekly_limit;
    r.over_pace = r.month_to_date > r.pace;
    const Decimal left = r.month_limit - r.month_to_date;
    r.left_this_month = left.rescale(2, Rounding::half_away_zero).value_or(round_cents(left));
    w.limits.push_back(std::move(r));
  }

  std::map<std::string, Decimal> apart;
  std::map<std::string_view, LeftOut> groups;
  Decimal uncategorized_sum;
  for (const auto& row : seen) {
    if (!in_week(row)) continue;
    ++w.rows;
    if (row.kind == kind::income) {
      const std::string_view name = row.category.empty() ? model::OTHER_INCOME : row.category;
      const auto taker = std::find_if(
          separate_income.begin(), separate_income.end(), [&](const std::string& listed) {
            return equal_ascii_nocase(listed, name) ||
                   (!row.label.empty() && equal_ascii_nocase(listed, row.label));
          });
      if (taker != separate_income.end())
        apart[*taker] += row.amount;
      else
        w.budget_income += row.amount;
      continue;
    }
    if (is_spending(row)) {
      if (row.category.empty() || row.category == model::UNCATEGORIZED) {
        ++w.uncategorized;
        uncategorized_sum += row.amount;
      }
      continue;
    }
    for (const auto& [group_kind, group_name] : LEFT_OUT_GROUPS) {
      if (row.kind != group_kind) continue;
      LeftOut& g = groups[group_name];
      ++g.count;
      g.amount += row.amount.abs();
      break;
    }
  }
  w.uncategorized_amount = -uncategorized_sum;
  for (auto& [name, amount] : apart) w.separate_income.emplace_back(name, amount);
  for (auto& [name, group] : groups) {
    group.name = std::string(name);
    w.left_out.push_back(std::move(group));
  }

  w.month_complete = earliest && *earliest <= month_first;
  w.no_data = w.rows == 0;
  if (w.rows != 0 && earliest && latest && (*latest < end || *earliest > start))
    w.partial = std::pair(*earliest, *latest);
  return w;
}

}  // namespace

Week week(std::span<const model::Statement> statements, std::span<model::CountedRow> rows,
          std::span<const Limit> limits, Date start, Date end,
          std::span<const std::string> separate_income) {
  const std::vector<std::size_t> pending = pending_rows(statements, rows, start, end);
  for (std::size_t i : pending) rows[i].kind = PENDING_KIND;
  return week_of(statements, rows, pending.size(), limits, start, end, separate_income);
}

Week week_of_shared(std::span<const model::Statement> statements,
                    std::span<const model::CountedRow> rows, std::span<const Limit> limits,
                    Date start, Date end, std::span<const std::string> separate_income) {
  const std::vector<std::size_t> pending = pending_rows(statements, rows, start, end);
  if (pending.empty())
    return week_of(statements, rows, 0, limits, start, end, separate_income);
  std::vector<model::CountedRow> marked(rows.begin(), rows.end());
  for (std::size_t i : pending) marked[i].kind = PENDING_KIND;
  return week_of(statements, marked, pending.size(), limits, start, end, separate_income);
}

}  // namespace vault_core::budget
