#include "budget/odd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "analyse/merchant_key.h"
#include "base/strings.h"
#include "budget/arithmetic.h"
#include "model/categories.h"

namespace vault_core::budget {

namespace {

constexpr std::int64_t kNewMerchantAfterDays = 60;
constexpr std::int64_t kCategoryHistoryDays = 90;
constexpr std::int64_t kSecondChargeDays = 3;
constexpr std::size_t kCategoryHistoryMin = 5;
constexpr std::size_t kMerchantHistoryMin = 3;
constexpr std::string_view kSecondChargeLead = "A second charge";

// Small, as there is one for nearly every row: the row and its charge (the amount negated,
// positive) are read from the rows when a window's charges are judged.
struct Candidate {
  std::uint32_t row;           // the row's place in the rows
  std::int32_t day;            // days since 1970-01-01
  std::uint32_t group;         // index into the merchant groups: the merchant key's number
  std::uint32_t rank;          // position in its merchant group, oldest first
  std::uint32_t category_group;
  std::uint32_t category_rank;
};

// A group's members ordered by time: date, then input order. A candidate's earlier
// candidates within its group are exactly those ranked before it.
using Group = std::span<const std::uint32_t>;
// A merchant group's members in the order of their amounts, as ranks (see in_amount_order).
using AmountOrder = std::vector<std::size_t>;

// Groups of candidates laid out one after the other in one list, rather than one list each:
// most merchants are met once or twice, and a list each would cost an allocation each.
class Groups {
 public:
  // `group_of(i)` is candidate i's group, below `count`; `order` lists every candidate once, in
  // the order each group's members take. Calls `ranked(i, rank)` with each one's place.
  template <class GroupOf, class Ranked>
  void fill(std::size_t count, std::span<const std::uint32_t> order, GroupOf group_of,
            Ranked ranked) {
    start_.assign(count + 1, 0);
    for (std::uint32_t i : order) ++start_[group_of(i) + 1];
    for (std::size_t g = 0; g < count; ++g) start_[g + 1] += start_[g];
    members_.resize(order.size());
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    for (std::uint32_t i : order) {
      const std::size_t g = group_of(i);
      ranked(i, next[g] - start_[g]);
      members_[next[g]++] = i;
    }
  }
  Group operator[](std::size_t g) const {
    return Group(members_.data() + start_[g], start_[g + 1] - start_[g]);
  }
  std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }

 private:
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> members_;
};

// Category texts numbered. Counted rows view texts kept once for all rows, so a text is looked
// for first by where it lies and only when that is new by its letters, which are hashed far
// less often so.
class CategoryNumbers {
 public:
  std::uint32_t of(std::string_view category) {
    // The address's bits mixed, as texts lie at multiples of the allocation's alignment.
    const auto address = reinterpret_cast<std::uintptr_t>(category.data());
    Recent& recent = recent_[static_cast<std::size_t>((address * 0x9e3779b97f4a7c15ULL) >> 58)];
    if (recent.data == category.data() && recent.size == category.size()) return recent.number;
    const std::uint32_t number =
        by_text_.try_emplace(category, static_cast<std::uint32_t>(by_text_.size())).first->second;
    recent = Recent{category.data(), category.size(), number};
    return number;
  }
  std::size_t size() const { return by_text_.size(); }

 private:
  struct Recent {
    const char* data = nullptr;
    std::size_t size = static_cast<std::size_t>(-1);  // no text: matches none
    std::uint32_t number = 0;
  };
  std::array<Recent, 64> recent_;
  std::unordered_map<std::string_view, std::uint32_t> by_text_;
};

// Candidate places 0 to days.size() - 1 in time order: by day, then by place. A sort by
// counting, eleven bits of the day at a time, passes over the candidates once for each
// 2048 days the records span at most (a few times for years of them), where a sort by
// comparing pays a guess missed at every other step.
std::vector<std::uint32_t> in_day_order(std::span<const std::int32_t> days) {
  std::vector<std::uint32_t> order(days.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  if (days.empty()) return order;
  const auto [low, high] = std::minmax_element(days.begin(), days.end());
  const auto first = static_cast<std::int64_t>(*low);
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(*high) - first);
  constexpr unsigned kBits = 11;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
  std::vector<std::uint32_t> sorted(order.size());
  for (unsigned shift = 0; shift == 0 || (span >> shift) != 0; shift += kBits) {
    std::array<std::uint32_t, kMask + 2> start{};
    const auto digit = [&](std::uint32_t i) {
      return static_cast<std::size_t>(
          (static_cast<std::uint64_t>(static_cast<std::int64_t>(days[i]) - first) >> shift) & kMask);
    };
    for (std::uint32_t i : order) ++start[digit(i) + 1];
    for (std::size_t d = 0; d + 1 < start.size(); ++d) start[d + 1] += start[d];
    // Each pass keeps the order of the one before among equal digits.
    for (std::uint32_t i : order) sorted[start[digit(i)]++] = i;
    order.swap(sorted);
  }
  return order;
}

// Every candidate of the rows with its merchant and category groups, built once per call and
// shared by the windows judged against it.
class History {
 public:
  explicit History(std::span<const model::CountedRow> rows) : rows_(rows) {
    CategoryNumbers categories;
    for (const model::CountedRow& row : rows) {
      if (row.kind != model::line_kind::spend || !row.amount.is_negative() || row.is_check)
        continue;
      const analyse::MerchantKeys::Id key = keys_.id(row.description);
      if (keys_.key(key).empty()) continue;
      if (all_.empty()) all_.reserve(rows.size() - static_cast<std::size_t>(&row - rows.data()));
      all_.push_back(Candidate{static_cast<std::uint32_t>(&row - rows.data()),
                               static_cast<std::int32_t>(to_days(row.date)),
                               static_cast<std::uint32_t>(key), 0, categories.of(row.category),
                               0});
    }
    if (all_.empty()) return;
    // Every candidate in time order (date, then input order), sorted once: each group filled in
    // that order is in time order as well.
    std::vector<std::int32_t> days(all_.size());
    for (std::size_t i = 0; i < all_.size(); ++i) days[i] = all_[i].day;
    by_day_ = in_day_order(days);
    first_day_ = all_[by_day_.front()].day;
    merchants_.fill(
        keys_.size(), by_day_, [this](std::uint32_t i) { return all_[i].group; },
        [this](std::uint32_t i, std::size_t rank) { all_[i].rank = static_cast<std::uint32_t>(rank); });
    categories_.fill(
        categories.size(), by_day_, [this](std::uint32_t i) { return all_[i].category_group; },
        [this](std::uint32_t i, std::size_t rank) {
          all_[i].category_rank = static_cast<std::uint32_t>(rank);
        });
  }

  // The flagged candidates dated `first` to `last`, in input order; with `second_only` the
  // other flags are not worked out at all.
  std::vector<OddCharge> judge(Date first, Date last, const AccountLookup& account_of,
                               bool second_only) const {
    std::vector<OddCharge> out;
    const std::int64_t from = to_days(first);
    const std::int64_t to = to_days(last);
    // The window's candidates, found in time order and judged in input order.
    const auto dated_before = [this](std::uint32_t i, std::int64_t day) { return all_[i].day < day; };
    const auto begin = std::lower_bound(by_day_.begin(), by_day_.end(), from, dated_before);
    const auto end = std::lower_bound(begin, by_day_.end(), to + 1, dated_before);
    std::vector<std::uint32_t> window(begin, end);
    std::sort(window.begin(), window.end());
    std::vector<Decimal> amounts;
    std::vector<AmountOrder> by_amount(merchants_.size());
    for (const std::uint32_t i : window) {
      const Candidate& c = all_[i];
      const std::string merchant =
          row_of(c).label.empty() ? title(keys_.key(c.group)) : std::string(row_of(c).label);
      std::vector<std::string> flags;
      if (!second_only) large_or_new(c, by_amount, amounts, flags);
      if (auto flag = second_charge(c, merchant, account_of)) flags.push_back(std::move(*flag));
      if (flags.empty()) continue;
      out.push_back(OddCharge{row_of(c).row_id(), row_of(c).date, merchant,
                              std::string(row_of(c).category), charge_of(c), std::move(flags)});
    }
    return out;
  }

 private:
  const model::CountedRow& row_of(const Candidate& c) const { return rows_[c.row]; }
  Decimal charge_of(const Candidate& c) const { return -rows_[c.row].amount; }

  // The first member of `g` (from its start up to `end`) dated on or after `day`.
  std::size_t first_from(Group g, std::size_t end, std::int64_t day) const {
    auto it = std::lower_bound(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(end), day,
                               [this](std::size_t m, std::int64_t d) { return all_[m].day < d; });
    return static_cast<std::size_t>(it - g.begin());
  }

  // The amounts of `g`'s members from `begin` to `end`, in input order, as the median's
  // stable sort needs them to pick among equal values.
  void collect(Group g, std::size_t begin, std::size_t end,
               std::vector<Decimal>& amounts) const {
    std::vector<std::size_t> members(g.begin() + static_cast<std::ptrdiff_t>(begin),
                                     g.begin() + static_cast<std::ptrdiff_t>(end));
    std::sort(members.begin(), members.end());
    amounts.clear();
    for (std::size_t m : members) amounts.push_back(charge_of(all_[m]));
  }

  // Whether `charge` is above three times `usual` and at least `margin` above it. Amounts past
  // the decimal range cannot be told apart, so they flag nothing.
  static bool well_above(const Decimal& charge, std::vector<Decimal>& amounts,
                         std::int64_t margin, Decimal& usual) {
    try {
      usual = median(amounts);
    } catch (const DecimalOverflow&) {
      return false;
    }
    auto triple = usual.checked_mul(Decimal::from_int(3));
    auto above = charge.checked_sub(usual);
    return triple && above && charge > *triple && *above >= Decimal::from_int(margin);
  }

  // The ranks of merchant group `group`'s members in the order the median's stable sort gives
  // them: by amount, equal amounts in input order. Sorted once, at the group's first use in a
  // window, rather than each history again for every charge judged.
  const AmountOrder& in_amount_order(std::size_t group, std::vector<AmountOrder>& by_amount) const {
    AmountOrder& order = by_amount[group];
    if (!order.empty()) return order;
    const Group g = merchants_[group];
    order.assign(g.begin(), g.end());
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      const Decimal x = charge_of(all_[a]);
      const Decimal y = charge_of(all_[b]);
      // Charges are positive: with the same places their digits order them, without the
      // general comparison's rescaling.
      if (x.scale() == y.scale())
        return x.mantissa() != y.mantissa() ? x.mantissa() < y.mantissa() : a < b;
      const auto cmp = x <=> y;
      return cmp != 0 ? cmp < 0 : a < b;
    });
    for (std::size_t& member : order) member = all_[member].rank;
    return order;
  }

  // The middle one (odd count) or two (even count) of the amounts of the group's first `count`
  // members in that order, which are all the median of the whole history reads.
  void middle(Group g, const AmountOrder& order, std::size_t count,
              std::vector<Decimal>& amounts) const {
    const std::size_t high = count / 2;
    const std::size_t low = count % 2 == 1 ? high : high - 1;
    amounts.clear();
    std::size_t position = 0;
    for (std::size_t rank : order) {
      if (rank >= count) continue;
      if (position == low || position == high) amounts.push_back(charge_of(all_[g[rank]]));
      if (position == high) return;
      ++position;
    }
  }

  void large_or_new(const Candidate& c, std::vector<AmountOrder>& by_amount,
                    std::vector<Decimal>& amounts, std::vector<std::string>& flags) const {
    const std::size_t seen = c.rank;  // the size of the merchant history
    if (seen == 0 && c.day - first_day_ >= kNewMerchantAfterDays) flags.emplace_back("New merchant");
    Decimal usual;
    if (seen < kMerchantHistoryMin) {
      const std::string_view category = row_of(c).category;
      if (category.empty() || category == model::UNCATEGORIZED) return;
      const Group g = categories_[c.category_group];
      const std::size_t begin = first_from(g, c.category_rank, c.day - kCategoryHistoryDays);
      if (c.category_rank - begin < kCategoryHistoryMin) return;
      collect(g, begin, c.category_rank, amounts);
      if (well_above(charge_of(c), amounts, 50, usual)) {
        flags.push_back(fill("Larger than usual for {} (usually about {})",
                             {category, usual.to_string()}));
      }
      return;
    }
    middle(merchants_[c.group], in_amount_order(c.group, by_amount), c.rank, amounts);
    if (well_above(charge_of(c), amounts, 20, usual)) {
      flags.push_back(
          fill("Larger than usual for this merchant (usually about {})", {usual.to_string()}));
    }
  }

  // The latest charge in input order of the same amount from the same merchant on the same
  // account, earlier and at most three days before: the lookup is asked only for charges
  // that pass every other test.
  std::optional<std::string> second_charge(const Candidate& c, const std::string& merchant,
                                           const AccountLookup& account_of) const {
    const std::string account = account_of(row_of(c).statement_number);
    const Decimal charge = charge_of(c);
    const Group g = merchants_[c.group];
    const std::size_t begin = first_from(g, c.rank, c.day - kSecondChargeDays);
    std::vector<std::size_t> same;
    for (std::size_t r = begin; r < c.rank; ++r)
      if (charge_of(all_[g[r]]) == charge) same.push_back(g[r]);
    std::sort(same.begin(), same.end(), std::greater<>());
    for (std::size_t m : same) {
      const Candidate& earlier = all_[m];
      if (account_of(row_of(earlier).statement_number) != account) continue;
      const std::int64_t days = c.day - earlier.day;
      if (days == 0) {
        return fill("A second charge of {} from {} on the same day",
                    {charge.to_string(), merchant});
      }
      return fill("A second charge of {} from {} within {} day{} (the first was on {})",
                  {charge.to_string(), merchant, days, days >= 2 ? "s" : "",
                   format_date(row_of(earlier).date)});
    }
    return std::nullopt;
  }

  std::span<const model::CountedRow> rows_;
  analyse::MerchantKeys keys_;
  std::vector<Candidate> all_;
  std::vector<std::uint32_t> by_day_;  // every candidate's place, in time order
  Groups merchants_;
  Groups categories_;
  std::int64_t first_day_ = 0;
};

void newest_first(std::vector<OddCharge>& charges) {
  std::stable_sort(charges.begin(), charges.end(),
                   [](const OddCharge& a, const OddCharge& b) { return a.date > b.date; });
}

}  // namespace

std::vector<OddCharge> odd_charges_by_account(std::span<const model::CountedRow> rows,
                                              Date first, Date last,
                                              const AccountLookup& account_of) {
  const History history(rows);
  std::vector<OddCharge> out = history.judge(first, last, account_of, false);
  newest_first(out);
  return out;
}

std::vector<OddCharge> odd_charges_recent(std::span<const model::CountedRow> rows, Date day,
                                          const AccountLookup& account_of) {
  const History history(rows);
  const Date month_start = first_of_month(day);
  std::vector<OddCharge> out = history.judge(month_start, day, account_of, false);
  // Before this month only the second charges are still news: the rest was shown then.
  std::vector<OddCharge> earlier =
      history.judge(add_days(day, -45), add_days(month_start, -1), account_of, true);
  for (OddCharge& c : earlier) {
    std::erase_if(c.flags, [](const std::string& f) { return !f.starts_with(kSecondChargeLead); });
    if (!c.flags.empty()) out.push_back(std::move(c));
  }
  newest_first(out);
  return out;
}

}  // namespace vault_core::budget
