/*
 * Checks that rows found in several downloads of one account are kept only once. Statements are
 * built by hand, run through merge_overlapping_downloads_assigned, and judged by the rows left in
 * each. Two downloads may join when their kinds match, neither is a PDF and their periods overlap;
 * then the assigned accounts decide if both are known, otherwise the shared rows do. The last test
 * compares the merge, and overlapping_download_repeats, with a plain version written here on
 * random statements.
 */
#include "budget/overlapping_downloads.h"

#include <gtest/gtest.h>

#include <random>

namespace vault_core::budget {
namespace {

using model::Kind;
using model::Statement;
using model::Transaction;

// The parsed values are dereferenced without a check, so the date and amount must be valid text.
Transaction line(const char* date, const char* amount, std::string description) {
  Transaction t;
  t.date = *parse_date(date);
  t.amount = *Decimal::parse(amount);
  t.description = std::move(description);
  return t;
}

// The defaults, card and csv, make statements that can join, so a test names only what should
// prevent it.
Statement download(const char* start, const char* end, std::vector<Transaction> lines,
                   Kind kind = Kind::card, const char* format = "csv") {
  Statement s;
  s.format = format;
  s.kind = kind;
  s.period_start = *parse_date(start);
  s.period_end = *parse_date(end);
  s.transactions = std::move(lines);
  return s;
}

// Rows differ by a letter and not by a number, because digits in a description do not tell rows
// apart. "first" shifts the letters, so two calls share no row if their ranges do not meet; first
// + count must stay within 26.
std::vector<Transaction> shop_rows(const char* date, int count, int first = 0) {
  std::vector<Transaction> rows;
  for (int i = first; i < first + count; ++i)
    rows.push_back(line(date, "-10.00", "Shop " + std::string(1, char('a' + i))));
  return rows;
}

std::vector<std::size_t> sizes(const std::vector<Statement>& list) {
  std::vector<std::size_t> out;
  for (const auto& s : list) out.push_back(s.transactions.size());
  return out;
}

using Assigned = std::vector<std::optional<std::string>>;

TEST(OverlappingDownloads, JoinsUnassignedDownloadsThatShareEnoughRows) {
  // (rows only in A, shared rows, rows only in B in the common week) -> joined?
  const std::tuple<int, int, int, bool> cases[] = {
      {0, 5, 0, true},   // all five alike
      {2, 2, 3, false},  // totals 4 and 5, 2 shared < 2.4
      {1, 3, 2, true},   // totals 4 and 5, 3 shared
      {0, 1, 0, false},  // one shared row is never enough
  };
  // All rows lie between 18 and 25 January, the days both periods cover, so each one counts. The
  // shared rows must reach 0.6 of the smaller total: with totals 4 and 5 that is 2.4, so 2 fail
  // and 3 pass. After a join the first download stays whole and the second loses the shared rows.
  for (auto [only_a, shared, only_b, joined] : cases) {
    auto a_rows = shop_rows("2024-01-20", shared);
    for (auto& r : shop_rows("2024-01-21", only_a, 10)) a_rows.push_back(r);
    auto b_rows = shop_rows("2024-01-20", shared);
    for (auto& r : shop_rows("2024-01-22", only_b, 20)) b_rows.push_back(r);
    std::vector<Statement> list = {download("2024-01-01", "2024-01-25", a_rows),
                                   download("2024-01-18", "2024-02-15", b_rows)};
    EXPECT_EQ(same_account(list[0], list[1], *parse_date("2024-01-18"),
                           *parse_date("2024-01-25")),
              joined);
    merge_overlapping_downloads_assigned(list, {});
    std::size_t expected_b = joined ? std::size_t(only_b) : std::size_t(shared + only_b);
    EXPECT_EQ(sizes(list), (std::vector<std::size_t>{std::size_t(only_a + shared), expected_b}))
        << only_a << " " << shared << " " << only_b;
  }
}

// Both downloads always hold the same four rows, so a second download left at 4 shows that
// something other than the rows prevented the join. In the last case the rows are equal, but the
// periods end on the 19th and begin on the 20th. A list of accounts shorter than the list of
// statements leaves the rest unassigned.
TEST(OverlappingDownloads, EligibilityAndAssignedAccounts) {
  auto rows = shop_rows("2024-01-20", 4);
  struct Case {
    Statement a, b;
    Assigned assigned;
    std::size_t b_left;
    const char* why;
  };
  Statement no_end = download("2024-01-18", "2024-02-15", rows);
  no_end.period_end.reset();
  const Case cases[] = {
      {download("2024-01-01", "2024-01-31", rows), download("2024-01-18", "2024-02-15", rows),
       {"acc-1", "acc-2"}, 4, "different accounts never join"},
      {download("2024-01-01", "2024-01-31", rows), download("2024-01-18", "2024-02-15", rows),
       {"acc-1", "acc-1"}, 0, "same account joins"},
      {download("2024-01-01", "2024-01-31", rows),
       download("2024-01-18", "2024-02-15", rows, Kind::deposit), {}, 4, "kinds differ"},
      {download("2024-01-01", "2024-01-31", rows),
       download("2024-01-18", "2024-02-15", rows, Kind::card, "pdf"), {}, 4, "PDF never joins"},
      {download("2024-01-01", "2024-01-31", rows), no_end, {}, 4, "no period end"},
      {download("2024-01-01", "2024-01-20", rows), download("2024-01-20", "2024-02-15", rows),
       {"acc-1"}, 0, "periods meeting on one day; one assigned: rows decide"},
      {download("2024-01-01", "2024-01-19", rows), download("2024-01-20", "2024-02-15", rows),
       {}, 4, "periods apart"},
  };
  for (const auto& c : cases) {
    std::vector<Statement> list = {c.a, c.b};
    merge_overlapping_downloads_assigned(list, c.assigned);
    EXPECT_EQ(list[0].transactions.size(), 4u) << c.why;
    EXPECT_EQ(list[1].transactions.size(), c.b_left) << c.why;
  }

  // Same account with nothing in common: joined, nothing removed.
  std::vector<Statement> list = {download("2024-01-01", "2024-01-31", shop_rows("2024-01-05", 3)),
                                 download("2024-01-31", "2024-02-28", shop_rows("2024-02-05", 3, 5))};
  // The periods meet on 31 January only and the rows have no letter in common. Equal accounts join
  // them all the same, but a row goes only if its counterpart is in the group.
  merge_overlapping_downloads_assigned(list, {"a", "a"});
  EXPECT_EQ(sizes(list), (std::vector<std::size_t>{3, 3}));
}

TEST(OverlappingDownloads, KeepsTheLargestCountOfEachKey) {
  // A holds the coffee twice, B three times: A keeps both, B keeps its first only.
  auto coffee = [](const char* amount, const char* text) { return line("2024-01-20", amount, text); };
  std::vector<Statement> list = {
      download("2024-01-01", "2024-01-31",
               {coffee("-3.50", "COFFEE BAR #12"), coffee("-3.5", "Coffee-Bar 77"),
                line("2024-01-21", "-1.00", "Bus")}),
      download("2024-01-15", "2024-02-15",
               {coffee("-3.50", "coffee bar"), line("2024-01-21", "-1.00", "BUS"),
                coffee("-3.50", "Coffee Bar"), coffee("-3.50", "COFFEE BAR 9")}),
  };
  // Case, punctuation, digits and the spelling of the amount do not separate the coffees. The
  // largest count in one download is 3, so 3 stay in the group: 2 in A and the first one in B. The
  // bus ride occurs once in each, so A's stays and B's goes. That leaves 3 and 1 rows.
  merge_overlapping_downloads_assigned(list, {});
  EXPECT_EQ(sizes(list), (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(list[1].transactions[0].description, "coffee bar");
}

TEST(OverlappingDownloads, JoiningIsTransitive) {
  // A~B share the rows of the 10th, B~C those of the 20th; A has no row in its common days with C.
  auto rows = [](const char* d1, const char* d2) {
    auto r = shop_rows(d1, 2);
    for (auto& x : shop_rows(d2, 2, 5)) r.push_back(x);
    return r;
  };
  std::vector<Statement> list = {
      download("2024-01-01", "2024-01-25", rows("2024-01-10", "2024-01-02")),
      download("2024-01-05", "2024-01-30", rows("2024-01-10", "2024-01-20")),
      download("2024-01-15", "2024-02-10", rows("2024-01-30", "2024-01-20")),
  };
  // All three form one group through B. A is first and keeps its four rows, B loses those of the
  // 10th and keeps the 20th, and C loses the 20th and keeps the 30th.
  merge_overlapping_downloads_assigned(list, {});
  EXPECT_EQ(sizes(list), (std::vector<std::size_t>{4, 2, 2}));
}

// The straightforward reading: every pair tested, no shortcuts, groups by relabelling.
void merge_plainly(std::vector<Statement>& list, const Assigned& assigned) {
  // Expects both period dates in every statement, as it reads them unchecked. It calls the same
  // same_account as the real merge, so the comparison covers pairing, grouping and removal, but
  // not the rule for shared rows.
  std::size_t n = list.size();
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      auto &a = list[i], &b = list[j];
      if (a.kind != b.kind || a.format == "pdf" || b.format == "pdf") continue;
      Date first = std::max(*a.period_start, *b.period_start);
      Date last = std::min(*a.period_end, *b.period_end);
      if (first > last) continue;
      auto acc = [&](std::size_t k) { return k < assigned.size() ? assigned[k] : std::nullopt; };
      // Two known accounts settle the matter without a look at the rows; if either is missing, the
      // rows decide.
      bool join = acc(i) && acc(j) ? *acc(i) == *acc(j) : same_account(a, b, first, last);
      if (!join) continue;
      std::size_t from = group[j], to = group[i];
      // The whole group of j takes the label of i, not just j itself, so statements joined to j
      // earlier come along. This is what makes joining transitive.
      for (auto& g : group)
        if (g == from) g = to;
    }
  for (std::size_t g = 0; g < n; ++g) {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < n; ++i)
      if (group[i] == g) members.push_back(i);
    if (members.size() < 2) continue;
    // "allowed" holds the largest count of a key in any one member, because repeats inside a
    // single download are real rows. "kept" counts across all members, so it must not be reset
    // between them: earlier statements use up the allowance first. With counts 2 and 3, three may
    // stay, 2 in the first and 1 in the second.
    std::unordered_map<RowKey, std::size_t, RowKeyHash> allowed, kept;
    for (auto m : members) {
      std::unordered_map<RowKey, std::size_t, RowKeyHash> own;
      for (auto& t : list[m].transactions) ++own[key(t)];
      for (auto& [k, c] : own) allowed[k] = std::max(allowed[k], c);
    }
    for (auto m : members) {
      std::vector<Transaction> out;
      for (auto& t : list[m].transactions)
        if (kept[key(t)] < allowed[key(t)]) ++kept[key(t)], out.push_back(t);
      list[m].transactions = out;
    }
  }
}

// Also judged without changing the statements, with some rows already left out: what it removes
// is what the merge removes from the statements without those rows.
TEST(OverlappingDownloads, AgreesWithThePlainReadingOnRandomInputs) {
  // The seeds are fixed so that a failing round can be repeated. A generator of its own for the
  // left-out rows keeps those draws from changing the statements.
  std::mt19937 rng(7);
  std::mt19937 pick(11);
  // "Shop A" and "shop-a 2" count as the same shop. With so few names and only two amounts, equal
  // rows turn up often, within a statement as well as between them.
  const char* names[] = {"Shop A", "shop-a 2", "Cafe", "Rent", "Bus"};
  for (int round = 0; round < 200; ++round) {
    std::vector<Statement> list;
    Assigned assigned;
    int count = 2 + rng() % 5;
    for (int s = 0; s < count; ++s) {
      int start = rng() % 20, len = 5 + rng() % 20;
      std::vector<Transaction> rows;
      int n = rng() % 8;
      for (int r = 0; r < n; ++r) {
        Transaction t;
        // The offset stays below start + len, so the row lies inside the period set further down.
        t.date = add_days(*parse_date("2024-01-01"), start + rng() % len);
        t.amount = Decimal::from_int(-int(1 + rng() % 2));
        t.description = names[rng() % 5];
        rows.push_back(t);
      }
      Statement st = download("2024-01-01", "2024-01-01", rows, rng() % 4 ? Kind::card : Kind::deposit,
                              rng() % 6 ? "csv" : "pdf");
      st.period_start = add_days(*parse_date("2024-01-01"), start);
      st.period_end = add_days(*st.period_start, len);
      list.push_back(st);
      int a = rng() % 4;
      assigned.push_back(a == 0 ? std::optional<std::string>("x")
                                : a == 1 ? std::optional<std::string>("y") : std::nullopt);
    }
    std::vector<std::vector<bool>> left_out(list.size());
    auto reduced = list;
    for (std::size_t s = 0; s < list.size(); ++s) {
      reduced[s].transactions.clear();
      for (const Transaction& t : list[s].transactions) {
        // One entry is added for each row, kept or not, so that left_out has the same indexes as
        // the statement's rows.
        left_out[s].push_back(pick() % 4 == 0);
        if (!left_out[s].back()) reduced[s].transactions.push_back(t);
      }
    }
    merge_plainly(reduced, assigned);
    const Repeats repeats = overlapping_download_repeats(list, assigned, left_out);
    for (std::size_t s = 0; s < list.size(); ++s) {
      std::vector<RowKey> kept;
      for (std::size_t r = 0; r < list[s].transactions.size(); ++r) {
        // An empty entry means no repeats in that statement and must be tested before indexing;
        // otherwise there is one mark per row of the full statement.
        const bool repeated = !repeats.rows[s].empty() && repeats.rows[s][r];
        if (!left_out[s][r] && !repeated) kept.push_back(key(list[s].transactions[r]));
      }
      std::vector<RowKey> want;
      for (const Transaction& t : reduced[s].transactions) want.push_back(key(t));
      ASSERT_EQ(kept, want) << round;
    }

    // The copy has to be taken first, since the merge changes the list in place.
    auto expected = list;
    merge_plainly(expected, assigned);
    merge_overlapping_downloads_assigned(list, assigned);
    for (std::size_t s = 0; s < list.size(); ++s) {
      // The sizes are asserted first, so the loop below can index both lists up to the same end.
      ASSERT_EQ(list[s].transactions.size(), expected[s].transactions.size()) << round;
      for (std::size_t r = 0; r < list[s].transactions.size(); ++r)
        ASSERT_EQ(key(list[s].transactions[r]), key(expected[s].transactions[r])) << round;
    }
  }
}

}  // namespace
}  // namespace vault_core::budget
