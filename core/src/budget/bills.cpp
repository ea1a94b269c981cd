#include "budget/bills.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "analyse/merchant_key.h"
#include "budget/arithmetic.h"
#include "model/categories.h"

namespace vault_core::budget {

namespace {

// Categories whose charge is expected to move from month to month (a meter reading, a rent
// review), so a varying amount does not disqualify their bills.
constexpr std::array<std::string_view, 6> kVaryingCategories = {
    "Housing", "Support", "Utilities", "Insurance", "Subscriptions", "Education/childcare"};

bool is_charge(const model::CountedRow& row) {
  return row.amount.is_negative() && row.kind == model::line_kind::spend && !row.is_check;
}

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// A group of charges: one grouped merchant key on one account.
struct Group {
  std::uint32_t key;      // the grouped key's number
  std::uint32_t account;  // the account's number
  // The next group of the same grouped key, on another account; kNone ends the list. Most keys
  // are met on one account, so walking this list finds a charge's group at once.
  std::uint32_t next_of_key;
  std::uint32_t count = 0;  // its charges
  // Where its charges begin in the list laid out by group; kNone for a group too small to be
  // laid out.
  std::uint32_t start = kNone;
};

// A number for each date that sorts as the dates do.
std::uint32_t date_order(Date date) {
  return static_cast<std::uint32_t>(static_cast<int>(date.year()) + 32768) << 9 |
         static_cast<unsigned>(date.month()) << 5 | static_cast<unsigned>(date.day());
}

// Account texts numbered in the order they are first met, so that groups are told apart by
// numbers alone.
class AccountNames {
 public:
  std::uint32_t number(std::string_view account) {
    // Rows come statement by statement, so the account is most often the one before.
    if (last_ != kNone && names_[last_] == account) return last_;
    const auto [it, fresh] = number_.try_emplace(std::string(account),
                                                 static_cast<std::uint32_t>(names_.size()));
    if (fresh) names_.push_back(it->first);
    return last_ = it->second;
  }
  const std::string& name(std::uint32_t number) const { return names_[number]; }
  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> number_;
  std::uint32_t last_ = kNone;
};

// The accounts as a lookup answers them, asked for each statement number given.
class LookedUp : public AccountNames {
 public:
  explicit LookedUp(const AccountLookup& account_of) : account_of_(account_of) {}
  std::uint32_t of(std::int64_t statement) { return number(account_of_(statement)); }

 private:
  const AccountLookup& account_of_;
};

// The accounts as a table gives them, read once for each run of one statement's rows.
class FromTable : public AccountNames {
 public:
  explicit FromTable(const StatementAccounts& table) : table_(table) {}
  std::uint32_t of(std::int64_t statement) {
    if (last_number_ != kNone && statement == last_statement_) return last_number_;
    const auto it = table_.find(statement);
    last_statement_ = statement;
    return last_number_ = number(it == table_.end() ? std::string_view() : it->second);
  }

 private:
  const StatementAccounts& table_;
  std::int64_t last_statement_ = 0;
  std::uint32_t last_number_ = kNone;
};

// The length of the grouping key of merchant key `key`: the shortest prefix that some charge has
// as its key (`known` tells), that ends just before one of the key's blanks and holds a blank
// itself; else the whole key. Such prefixes differ in length, so the first one met is the
// shortest, and looking the key's own prefixes up finds it without scanning every known key.
template <class Known>
std::size_t grouping_length(std::string_view key, Known&& known) {
  bool seen_blank = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] != ' ') continue;
    // The prefix must itself hold a blank: a key of one word never absorbs another.
    if (seen_blank && known(key.substr(0, i))) return i;
    seen_blank = true;
  }
  return key.size();
}

// Smaller of the plain spread of the days of the month and the spread with days 1 to 10 read
// as days 32 to 41, so that a bill drifting around the turn of the month still counts as
// steady.
unsigned day_spread(const std::vector<const model::CountedRow*>& chain) {
  unsigned lo = 99, hi = 0, wlo = 99, whi = 0;
  for (const auto* row : chain) {
    const unsigned d = static_cast<unsigned>(row->date.day());
    const unsigned w = d <= 10 ? d + 31 : d;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
    wlo = std::min(wlo, w);
    whi = std::max(whi, w);
  }
  return std::min(hi - lo, whi - wlo);
}

bool steady_amounts(const std::vector<Decimal>& amounts) {
  std::vector<Decimal> sorted = amounts;
  std::stable_sort(sorted.begin(), sorted.end());
  const Decimal middle = sorted[sorted.size() / 2];
  static const Decimal kShare = *Decimal::parse("0.15");
  const Decimal limit = kShare * middle;
  return std::all_of(amounts.begin(), amounts.end(),
                     [&](const Decimal& a) { return (a - middle).abs() <= limit; });
}

// The latest change of amount when it stands alone: a run of two or more changing steps (a
// price that keeps moving) reports none, and no older change is looked for.
std::optional<AmountChange> latest_change(const std::vector<const model::CountedRow*>& chain,
                                          const std::vector<Decimal>& a) {
  static const Decimal kFloor = *Decimal::parse("0.50");
  static const Decimal kShare = *Decimal::parse("0.01");
  const auto changes = [&](std::size_t i) {
    const Decimal threshold = std::max(kFloor, kShare * a[i - 1]);
    return (a[i] - a[i - 1]).abs() > threshold;
  };
  std::size_t i = a.size() - 1;
  while (i >= 1 && !changes(i)) --i;
  if (i == 0) return std::nullopt;
  if (i > 1 && changes(i - 1)) return std::nullopt;
  return AmountChange{chain[i]->date, a[i - 1], a[i]};
}

Date next_charge(Date last) {
  const Date next = add_months(last, 1);
  return next.ok() ? next : add_days(last, 30);
}

// The bill of one group's charges, which come in time order: by date, then in row order.
// `chain` is room reused from group to group.
std::optional<Bill> bill_of(std::span<const model::CountedRow* const> rows, std::string_view key,
                            const std::string& account, std::optional<Date> account_end,
                            std::vector<const model::CountedRow*>& chain) {
  // Walk back from the newest charge. C is the oldest charge taken so far.
  chain.assign(1, rows.back());
  for (std::size_t k = rows.size() - 1; k-- > 0;) {
    const model::CountedRow* r = rows[k];
    const model::CountedRow* c = chain.back();
    const std::int32_t mc = month_of(c->date);
    const std::int32_t mr = month_of(r->date);
    if (mc == mr) {
      // Two charges in one month: a repeat of the same charge within a few days is one
      // charge; anything else means this is not a once-a-month bill.
      if (r->amount != c->amount) return std::nullopt;
      if (days_between(r->date, c->date) >= 4) return std::nullopt;
      continue;
    }
    if (mc - mr > 2) break;
    chain.push_back(r);
  }
  if (chain.size() < 3) return std::nullopt;

  const model::CountedRow& newest = *chain.front();
  if (account_end && newest.date < add_days(*account_end, -45)) return std::nullopt;
  if (day_spread(chain) > 10) return std::nullopt;

  std::reverse(chain.begin(), chain.end());
  std::vector<Decimal> amounts;
  amounts.reserve(chain.size());
  for (const auto* row : chain) amounts.push_back(-row->amount);

  const bool varying = std::find(kVaryingCategories.begin(), kVaryingCategories.end(),
                                 newest.category) != kVaryingCategories.end();
  if (!varying && !steady_amounts(amounts)) return std::nullopt;

  Bill bill;
  bill.merchant = newest.label.empty() ? title(key) : std::string(newest.label);
  bill.category = std::string(newest.category.empty() ? model::UNCATEGORIZED : newest.category);
  bill.amount = amounts.back();
  bill.previous = amounts[amounts.size() - 2];
  bill.changed = latest_change(chain, amounts);
  bill.count = chain.size();
  bill.last = newest.date;
  bill.next = next_charge(newest.date);
  bill.account = account;
  return bill;
}

}  // namespace

std::vector<std::string> bill_keys(std::span<const std::string> merchant_keys) {
  const std::unordered_set<std::string_view> known(merchant_keys.begin(), merchant_keys.end());
  std::vector<std::string> out;
  out.reserve(merchant_keys.size());
  for (const std::string& key : merchant_keys) {
    const std::size_t length =
        grouping_length(key, [&](std::string_view prefix) { return known.contains(prefix); });
    out.emplace_back(key, 0, length);
  }
  return out;
}

namespace {

// The bills, with `accounts` asked for the account of every row, then of every charge with a
// key, in row order.
template <class Accounts>
std::vector<Bill> bills_of(std::span<const model::CountedRow> rows, Accounts& accounts) {
  std::vector<std::optional<Date>> ends;
  for (const auto& row : rows) {
    const std::uint32_t a = accounts.of(row.statement_number);
    if (a >= ends.size()) ends.resize(a + 1);
    if (!ends[a] || row.date > *ends[a]) ends[a] = row.date;
  }

  // The charges with a merchant key, by their place in `rows`, with the key's and the
  // account's numbers and the date's order.
  struct Charge {
    std::uint32_t row;
    std::uint32_t key;
    std::uint32_t account;
    std::uint32_t when;
  };
  std::vector<Charge> charges;
  analyse::MerchantKeys keys;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const model::CountedRow& row = rows[i];
    if (!is_charge(row)) continue;
    const analyse::MerchantKeys::Id key = keys.id(row.description);
    if (keys.key(key).empty()) continue;
    if (charges.empty()) charges.reserve(rows.size() - i);
    charges.push_back(Charge{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(key),
                             accounts.of(row.statement_number), date_order(row.date)});
  }
  // A lookup that answers differently for a charge than for its row names accounts without
  // rows: their groups have no end date.
  ends.resize(accounts.size());

  // Which key each key is grouped under depends only on the set of keys, so it is worked out
  // once for each distinct key rather than once for each charge.
  std::vector<std::uint32_t> grouped_of(keys.size());
  for (std::size_t id = 0; id < keys.size(); ++id) {
    const std::string_view key = keys.key(id);
    const std::size_t length =
        grouping_length(key, [&](std::string_view prefix) { return keys.find(prefix).has_value(); });
    grouped_of[id] = static_cast<std::uint32_t>(length == key.size() ? id : *keys.find(key.substr(0, length)));
  }

  // Groups are numbered in row order of their first charge (the order they are listed in).
  std::vector<Group> groups;
  std::vector<std::uint32_t> first_of_key(keys.size(), kNone);
  std::vector<std::uint32_t> group_of(charges.size());
  for (std::size_t k = 0; k < charges.size(); ++k) {
    const std::uint32_t key = grouped_of[charges[k].key];
    std::uint32_t* link = &first_of_key[key];
    while (*link != kNone && groups[*link].account != charges[k].account)
      link = &groups[*link].next_of_key;
    std::uint32_t found = *link;
    if (found == kNone) {
      found = *link = static_cast<std::uint32_t>(groups.size());
      groups.push_back(Group{key, charges[k].account, kNone});
    }
    group_of[k] = found;
    ++groups[found].count;
  }

  // A bill needs three charges, so only groups of three or more are laid out, one after the
  // other, and each put in time order: by date, then row order. Each charge is laid out as one
  // number that sorts so, its date's order above its row's place, so that sorting reads no row.
  std::uint32_t laid_out = 0;
  for (Group& group : groups) {
    if (group.count < 3) continue;
    group.start = laid_out;
    laid_out += group.count;
    group.count = 0;  // counts again as the group is filled
  }
  std::vector<std::uint64_t> by_group(laid_out);
  for (std::size_t k = 0; k < charges.size(); ++k) {
    Group& group = groups[group_of[k]];
    if (group.start == kNone) continue;
    by_group[group.start + group.count++] = std::uint64_t{charges[k].when} << 32 | charges[k].row;
  }

  std::vector<Bill> bills;
  std::vector<const model::CountedRow*> in_time, chain;
  for (const Group& group : groups) {
    if (group.start == kNone) continue;
    const auto members = std::span(by_group).subspan(group.start, group.count);
    // A merchant's charges on one account most often come in time order already.
    if (!std::is_sorted(members.begin(), members.end())) std::sort(members.begin(), members.end());
    in_time.clear();
    for (const std::uint64_t member : members) in_time.push_back(&rows[static_cast<std::uint32_t>(member)]);
    if (auto bill = bill_of(in_time, keys.key(group.key), accounts.name(group.account),
                            ends[group.account], chain))
      bills.push_back(std::move(*bill));
  }
  std::stable_sort(bills.begin(), bills.end(), [](const Bill& x, const Bill& y) {
    if (x.next != y.next) return x.next < y.next;
    return x.merchant < y.merchant;
  });
  return bills;
}

}  // namespace

std::vector<Bill> bills_by_account(std::span<const model::CountedRow> rows,
                                   const AccountLookup& account_of) {
  LookedUp accounts(account_of);
  return bills_of(rows, accounts);
}

std::vector<Bill> bills_by_account(std::span<const model::CountedRow> rows,
                                   const StatementAccounts& accounts) {
  FromTable table(accounts);
  return bills_of(rows, table);
}

}  // namespace vault_core::budget
