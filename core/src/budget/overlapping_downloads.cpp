/*
 * Finds rows that appear more than once because downloads of the same account cover overlapping
 * periods, and marks or removes the surplus. Statements are compared in pairs and joined into
 * groups, by assigned account where both have one and otherwise by how many rows they share.
 * Within a group each row key may occur as often as in the single statement that has it most, and
 * later occurrences are repeats. The public functions differ in whether they read transactions or
 * counted rows, and in whether they report the repeats or erase them.
 */
#include "budget/overlapping_downloads.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "analyse/overlaps.h"
#include "base/strings.h"

namespace vault_core::budget {
namespace {

using KeyCount = std::unordered_map<RowKey, std::size_t, RowKeyHash>;

// The keys of the rows not left out, and where each of those rows is; computed once a
// statement, as the pair test may look at a statement many times.
struct PresentKeys {
  // Parallel lists: keys[i] belongs to the row at position rows[i] of the statement, which differs
  // from i once an earlier row was left out.
  std::vector<RowKey> keys;
  std::vector<std::size_t> rows;
};

template <class Row>
RowKey key_of(const Row& t) {
  return {t.date, t.amount, analyse::letters_key(t.description, 12)};
}

template <class Row>
PresentKeys present_keys(std::span<const Row> rows, const std::vector<bool>* left_out) {
  PresentKeys out;
  out.keys.reserve(rows.size());
  out.rows.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A missing or short list leaves nothing out for the rows it does not reach.
    if (left_out && r < left_out->size() && (*left_out)[r]) continue;
    out.keys.push_back(key_of(rows[r]));
    out.rows.push_back(r);
  }
  return out;
}

KeyCount count_in_period(const std::vector<RowKey>& keys, Date first, Date last,
                         std::size_t& total) {
  KeyCount counts;
  total = 0;
  for (const auto& k : keys) {
    if (k.date < first || k.date > last) continue;
    ++counts[k];
    ++total;
  }
  return counts;
}

// Compares only rows dated within the shared period, both ends included. With 5 and 10 rows there,
// 3 shared are enough (15 >= 15) and 2 are not (10 < 15). A single shared row never suffices,
// however short the period.
bool same_account_keys(const std::vector<RowKey>& a, const std::vector<RowKey>& b, Date first,
                       Date last) {
  std::size_t total_a = 0, total_b = 0;
  KeyCount in_a = count_in_period(a, first, last, total_a);
  KeyCount in_b = count_in_period(b, first, last, total_b);
  if (total_a == 0 || total_b == 0) return false;
  std::size_t shared = 0;
  for (const auto& [k, n] : in_a) {
    auto it = in_b.find(k);
    // Equal rows pair off one to one: a key met 3 times in one and 2 times in the other adds 2.
    if (it != in_b.end()) shared += std::min(n, it->second);
  }
  // shared >= 0.6 * smaller total, in integers: 5 * shared >= 3 * smaller.
  return shared >= 2 && 5 * shared >= 3 * std::min(total_a, total_b);
}

struct Groups {
  std::vector<std::size_t> parent;
  explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Shortens the path while walking it, so even a lookup changes `parent`.
  std::size_t find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // The root is always the lowest position, so a group is listed by its lowest member.
  void join(std::size_t a, std::size_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

}  // namespace

std::size_t RowKeyHash::operator()(const RowKey& k) const noexcept {
  std::size_t h = std::hash<std::int64_t>()(to_days(k.date));
  h = h * 1000003u ^ std::hash<Decimal>()(k.amount);
  return h * 1000003u ^ std::hash<std::string>()(k.text);
}

RowKey key(const model::Transaction& t) { return key_of(t); }

bool same_account(const model::Statement& a, const model::Statement& b, Date first, Date last) {
  return same_account_keys(present_keys(std::span(a.transactions), nullptr).keys,
                           present_keys(std::span(b.transactions), nullptr).keys, first, last);
}

namespace {

// `rows(i)` is statement i's rows as a span, of transactions or of counted rows.
template <class Rows>
Repeats repeats_of(const std::vector<model::Statement>& statements, Rows&& rows,
                   const std::vector<std::optional<std::string>>& assigned,
                   const std::vector<std::vector<bool>>& left_out) {
  // An entry of `out.rows` stays empty when its statement has no repeats; callers test for that
  // before indexing it.
  Repeats out;
  const std::size_t n = statements.size();
  out.rows.resize(n);
  if (n == 0) return out;

  // Hands out a reference, so the value for a statement beyond the list has to be static to
  // outlive the call.
  auto account = [&](std::size_t i) -> const std::optional<std::string>& {
    static const std::optional<std::string> none;
    return i < assigned.size() ? assigned[i] : none;
  };
  // Filled on first use. The list is sized once and never grows, so references from `keys_at` stay
  // valid while other entries are filled.
  std::vector<std::optional<PresentKeys>> keys(n);
  auto keys_at = [&](std::size_t i) -> const PresentKeys& {
    if (!keys[i])
      keys[i] = present_keys(rows(i), i < left_out.size() ? &left_out[i] : nullptr);
    return *keys[i];
  };

  Groups groups(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = statements[i];
    if (a.format == "pdf" || !a.period_start || !a.period_end) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto& b = statements[j];
      if (b.kind != a.kind || b.format == "pdf" || !b.period_start || !b.period_end) continue;
      Date first = std::max(*a.period_start, *b.period_start);
      Date last = std::min(*a.period_end, *b.period_end);
      // Both ends count: periods that share just one day still overlap.
      if (first > last) continue;
      // Joining is transitive and idempotent, so a pair already in one group needs no test.
      if (groups.find(i) == groups.find(j)) continue;
      const auto& acc_a = account(i);
      const auto& acc_b = account(j);
      // Assigned accounts decide when both are known; if either is missing, the rows have to show
      // it.
      bool join = acc_a && acc_b
                      ? *acc_a == *acc_b
                      : same_account_keys(keys_at(i).keys, keys_at(j).keys, first, last);
      if (join) groups.join(i, j);
    }
  }

  std::vector<std::vector<std::size_t>> members(n);
  for (std::size_t i = 0; i < n; ++i) members[groups.find(i)].push_back(i);
  for (const auto& group : members) {
    if (group.size() < 2) continue;
    // The highest count within one statement, not the sum. Two equal purchases on one day in one
    // download and one in another give 2: both are real, and the third row is the repeat.
    KeyCount allowed;
    for (std::size_t m : group) {
      KeyCount own;
      for (const auto& k : keys_at(m).keys) ++own[k];
      for (auto& [k, c] : own) allowed[k] = std::max(allowed[k], c);
    }
    // Shared by the whole group and filled in statement order, so the earliest statements keep
    // their rows and later ones lose the surplus.
    KeyCount kept;
    for (std::size_t m : group) {
      const PresentKeys& present = keys_at(m);
      std::size_t removed = 0;
      for (std::size_t r = 0; r < present.keys.size(); ++r) {
        const RowKey& k = present.keys[r];
        std::size_t& have = kept[k];
        if (have < allowed[k]) {
          ++have;
          continue;
        }
        // Sized to all the statement's rows, as marks go by original position; rows left out
        // beforehand stay unmarked.
        if (out.rows[m].empty()) out.rows[m].resize(rows(m).size(), false);
        out.rows[m][present.rows[r]] = true;
        ++removed;
      }
      if (removed != 0) {
        out.notes.push_back(
            fill("statement {0}: {1} rows repeat an overlapping download and count once",
                 {statements[m].number, removed}));
      }
    }
  }
  return out;
}

}  // namespace

Repeats overlapping_download_repeats(const std::vector<model::Statement>& statements,
                                     const std::vector<std::optional<std::string>>& assigned,
                                     const std::vector<std::vector<bool>>& left_out) {
  return repeats_of(
      statements, [&](std::size_t i) { return std::span(statements[i].transactions); }, assigned,
      left_out);
}

// `rows` needs an entry for every statement, as it is indexed without a check, unlike `assigned`
// and `left_out`.
Repeats overlapping_download_repeats(const std::vector<model::Statement>& statements,
                                     const std::vector<std::span<const model::CountedRow>>& rows,
                                     const std::vector<std::optional<std::string>>& assigned,
                                     const std::vector<std::vector<bool>>& left_out) {
  return repeats_of(statements, [&](std::size_t i) { return rows[i]; }, assigned, left_out);
}

std::vector<std::string> merge_overlapping_downloads_assigned(
    std::vector<model::Statement>& statements,
    const std::vector<std::optional<std::string>>& assigned) {
  // All repeats are worked out before any row is erased, since the marks refer to the original
  // positions.
  Repeats repeats = overlapping_download_repeats(statements, assigned, {});
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::vector<bool>& gone = repeats.rows[i];
    if (gone.empty()) continue;
    auto& lines = statements[i].transactions;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
      if (gone[r]) continue;
      // Closes the gaps in place, keeping the order; the test avoids moving a row onto itself.
      if (kept != r) lines[kept] = std::move(lines[r]);
      ++kept;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
  }
  return std::move(repeats.notes);
}

}  // namespace vault_core::budget
