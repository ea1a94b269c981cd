#include "analyse/recurring.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "analyse/merchant_key.h"
#include "base/date.h"

namespace vault_core::analyse {

namespace {

using model::Transaction;

struct Dated {
  std::int64_t day;  // the line's date as a day number, computed once
  const Transaction* line;
};

struct Group {
  std::string key;
  std::vector<Dated> lines;  // input order
  std::int64_t earliest = 0;  // day number of the earliest date
};

bool eligible(const Transaction& t) {
  return t.amount.is_negative() && !t.is_check &&
         (t.kind == "spend" || t.kind == "card_payment" || t.kind == "loan_payment");
}

bool within(const Decimal& a, const Decimal& b, const Decimal& tolerance) {
  const auto d = a.checked_sub(b);
  return d && d->abs() <= tolerance;
}

// Whether every amount lies within the larger of 10 % of the median and 2.00 of it. Amounts
// too large for the decimal type to take a tenth of fail the test rather than pass it.
bool amounts_close(const std::vector<Decimal>& amounts, const Decimal& median) {
  static const Decimal kTenth = *Decimal::parse("0.10");
  static const Decimal kFloor = *Decimal::parse("2.00");
  const auto tenth = median.checked_mul(kTenth);
  if (!tenth) return false;
  const Decimal tolerance = std::max(*tenth, kFloor);
  return std::all_of(amounts.begin(), amounts.end(),
                     [&](const Decimal& a) { return within(a, median, tolerance); });
}

bool gaps_monthly(const std::vector<Dated>& by_date, bool utilities) {
  const std::int64_t lo1 = utilities ? 20 : 25, hi1 = utilities ? 40 : 35;
  const std::int64_t lo2 = utilities ? 50 : 56, hi2 = utilities ? 70 : 66;
  for (std::size_t i = 1; i < by_date.size(); ++i) {
    const std::int64_t gap = by_date[i].day - by_date[i - 1].day;
    if (!((gap >= lo1 && gap <= hi1) || (gap >= lo2 && gap <= hi2))) return false;
  }
  return true;
}

}  // namespace

std::vector<Recurring> recurring(const std::vector<Transaction>& lines) {
  // Groups open in the order their keys first appear; the map only finds a key's group, so the
  // result is what a linear search of the group list would give.
  std::vector<Group> groups;
  MerchantKeys keys;
  std::vector<std::size_t> group_of;  // by key number; kNoGroup until the key's group opens
  constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
  for (const Transaction& line : lines) {
    if (!eligible(line)) continue;
    const MerchantKeys::Id key = keys.id(line.description);
    const std::int64_t day = to_days(line.date);
    if (key >= group_of.size()) group_of.resize(key + 1, kNoGroup);
    if (group_of[key] == kNoGroup) {
      group_of[key] = groups.size();
      groups.push_back(Group{std::string(keys.key(key)), {}, day});
    }
    Group& g = groups[group_of[key]];
    g.lines.push_back(Dated{day, &line});
    g.earliest = std::min(g.earliest, day);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.earliest < b.earliest; });

  std::vector<Recurring> out;
  std::unordered_map<std::string, std::int64_t> counters;
  for (Group& g : groups) {
    if (g.lines.size() < 2 || g.key.empty()) continue;
    std::stable_sort(g.lines.begin(), g.lines.end(),
                     [](const Dated& a, const Dated& b) { return a.day < b.day; });
    const bool utilities = std::all_of(g.lines.begin(), g.lines.end(), [](const Dated& d) {
      return d.line->category == "Utilities";
    });
    // Both tests must pass; the gaps are the cheaper one and fail most groups of everyday
    // shopping, so they go first.
    if (!gaps_monthly(g.lines, utilities)) continue;
    std::vector<Decimal> amounts;
    amounts.reserve(g.lines.size());
    for (const Dated& d : g.lines) amounts.push_back(-d.line->amount);
    std::vector<Decimal> sorted = amounts;
    std::stable_sort(sorted.begin(), sorted.end());
    const Decimal median = sorted[sorted.size() / 2];
    if (!utilities && !amounts_close(amounts, median)) continue;

    const Transaction& first = *g.lines.front().line;
    Recurring r;
    r.category = first.category;
    if (r.category.empty())
      r.category = first.kind == "card_payment" ? "Card payment" : "Loan payment";
    r.label = first.label;
    if (r.label.empty()) r.label = "item " + std::to_string(++counters[r.category]);
    r.group_key = g.key;
    r.amount = median;
    r.statement = g.lines.back().line->statement_number;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace vault_core::analyse
