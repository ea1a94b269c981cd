#include "budget/bills.h"

#include <algorithm>
#include <array>
#include <deque>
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

struct Group {
  std::string key;
  std::string account;
  std::optional<Date> account_end;  // the latest date of any row of the account
  std::vector<const model::CountedRow*> rows;
};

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

// The group's rows come in time order: by date, then in row order.
std::optional<Bill> bill_of(Group& group) {
  auto& rows = group.rows;

  // Walk back from the newest charge. C is the oldest charge taken so far.
  std::vector<const model::CountedRow*> chain{rows.back()};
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
  if (group.account_end && newest.date < add_days(*group.account_end, -45)) return std::nullopt;
  if (day_spread(chain) > 10) return std::nullopt;

  std::reverse(chain.begin(), chain.end());
  std::vector<Decimal> amounts;
  amounts.reserve(chain.size());
  for (const auto* row : chain) amounts.push_back(-row->amount);

  const bool varying = std::find(kVaryingCategories.begin(), kVaryingCategories.end(),
                                 newest.category) != kVaryingCategories.end();
  if (!varying && !steady_amounts(amounts)) return std::nullopt;

  Bill bill;
  bill.merchant = newest.label.empty() ? title(group.key) : std::string(newest.label);
  bill.category = std::string(newest.category.empty() ? model::UNCATEGORIZED : newest.category);
  bill.amount = amounts.back();
  bill.previous = amounts[amounts.size() - 2];
  bill.changed = latest_change(chain, amounts);
  bill.count = chain.size();
  bill.last = newest.date;
  bill.next = next_charge(newest.date);
  bill.account = group.account;
  return bill;
}

}  // namespace

std::vector<std::string> bill_keys(std::span<const std::string> merchant_keys) {
  // An entry qualifies for a key only as the key itself or as a prefix of it that ends just
  // before one of its blanks; such prefixes differ in length, so the first qualifying entry in
  // the shortest-first order is the shortest prefix that some charge has as its key. Looking
  // the key's own prefixes up in the set of distinct keys finds it without scanning them all.
  const std::unordered_set<std::string_view> known(merchant_keys.begin(), merchant_keys.end());
  std::vector<std::string> out;
  out.reserve(merchant_keys.size());
  for (const std::string& key : merchant_keys) {
    std::string_view found = key;
    bool seen_blank = false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (key[i] != ' ') continue;
      // The prefix must itself hold a blank: a key of one word never absorbs another.
      if (seen_blank && known.contains(std::string_view(key).substr(0, i))) {
        found = std::string_view(key).substr(0, i);
        break;
      }
      seen_blank = true;
    }
    out.emplace_back(found);
  }
  return out;
}

std::vector<Bill> bills_by_account(std::span<const model::CountedRow> rows,
                                   const AccountLookup& account_of) {
  // The accounts are numbered as the lookup names them, so that groups are told apart by
  // numbers alone. The lookup is asked for every row, then for every charge with a key.
  std::vector<std::string> accounts;
  std::unordered_map<std::string, std::size_t> account_number;
  const auto account_index = [&](std::int64_t statement) {
    std::string account = account_of(statement);
    const auto known = account_number.find(account);
    if (known != account_number.end()) return known->second;
    account_number.emplace(account, accounts.size());
    accounts.push_back(std::move(account));
    return accounts.size() - 1;
  };
  std::vector<std::optional<Date>> ends;
  for (const auto& row : rows) {
    const std::size_t a = account_index(row.statement_number);
    if (a >= ends.size()) ends.resize(a + 1);
    if (!ends[a] || row.date > *ends[a]) ends[a] = row.date;
  }

  std::vector<const model::CountedRow*> charges;
  std::vector<analyse::MerchantKeys::Id> key_of;
  analyse::MerchantKeys keys;
  charges.reserve(rows.size());
  key_of.reserve(rows.size());
  for (const auto& row : rows) {
    if (!is_charge(row)) continue;
    const analyse::MerchantKeys::Id key = keys.id(row.description);
    if (keys.key(key).empty()) continue;
    charges.push_back(&row);
    key_of.push_back(key);
  }
  // Which key each key is grouped under depends only on the set of keys, so it is worked out
  // once for each distinct key rather than once for each charge.
  std::vector<std::string> distinct;
  distinct.reserve(keys.size());
  for (std::size_t id = 0; id < keys.size(); ++id) distinct.push_back(keys.key(id));
  std::erase(distinct, std::string());
  std::vector<std::string> grouped_keys = bill_keys(distinct);
  std::unordered_map<std::string_view, std::size_t> grouped_number;
  std::vector<std::string_view> grouped_text;  // by number
  std::vector<std::size_t> grouped_of(keys.size(), 0);
  for (std::size_t i = 0, id = 0; id < keys.size(); ++id) {
    if (keys.key(id).empty()) continue;
    const std::string_view text = grouped_keys[i++];
    const auto [it, fresh] = grouped_number.try_emplace(text, grouped_text.size());
    if (fresh) grouped_text.push_back(text);
    grouped_of[id] = it->second;
  }

  struct PairHash {
    std::size_t operator()(const std::pair<std::size_t, std::size_t>& p) const noexcept {
      return std::hash<std::size_t>{}(p.first * 0x9e3779b97f4a7c15ULL ^ p.second);
    }
  };
  std::deque<Group> groups;
  std::unordered_map<std::pair<std::size_t, std::size_t>, Group*, PairHash> index;
  std::vector<Group*> group_of(charges.size());
  for (std::size_t k = 0; k < charges.size(); ++k) {
    const std::size_t account = account_index(charges[k]->statement_number);
    if (account >= ends.size()) ends.resize(account + 1);  // a lookup that changed its answer
    const std::size_t grouped = grouped_of[key_of[k]];
    const auto [it, fresh] = index.try_emplace({grouped, account}, nullptr);
    if (fresh)
      it->second = &groups.emplace_back(Group{std::string(grouped_text[grouped]), accounts[account],
                                              ends[account], {}});
    group_of[k] = it->second;
  }
  // The groups are made in row order (the order they are listed in), and filled in time
  // order by one sort of every charge rather than one sort a group.
  std::vector<std::pair<Date, std::size_t>> by_date;
  by_date.reserve(charges.size());
  for (std::size_t k = 0; k < charges.size(); ++k) by_date.emplace_back(charges[k]->date, k);
  std::sort(by_date.begin(), by_date.end());
  for (const auto& [date, k] : by_date) group_of[k]->rows.push_back(charges[k]);

  std::vector<Bill> bills;
  for (Group& group : groups)
    if (auto bill = bill_of(group)) bills.push_back(std::move(*bill));
  std::stable_sort(bills.begin(), bills.end(), [](const Bill& x, const Bill& y) {
    if (x.next != y.next) return x.next < y.next;
    return x.merchant < y.merchant;
  });
  return bills;
}

}  // namespace vault_core::budget
