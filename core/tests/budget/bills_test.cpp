/*
 * Checks how repeating charges are recognised as bills. Most tests build dated charges of one
 * merchant, pass them through a shared helper with a fixed account lookup, and look at the bills
 * that come out. Charges are first grouped by account and merchant key, then have to form a
 * monthly chain of fairly steady amounts that is still recent for its account. The last test
 * compares the grouping of keys with a plain scanning version over random input.
 */
#include "budget/bills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "budget/outlook_json.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;
using testing::lean;

using model::Transaction;

// Amounts are passed with their sign, negative for money out. The kind is spending, and tests that
// need another kind or a cheque change the row afterwards.
Transaction charge(std::string description, std::string_view date, std::string_view amount,
                   std::string category = "Subscriptions", std::int64_t statement = 1) {
  Transaction t;
  t.description = std::move(description);
  t.kind = "spend";
  t.category = std::move(category);
  t.amount = dec(amount);
  t.date = day(date);
  t.statement_number = statement;
  return t;
}

// Charges of one merchant on the given dates, all of one amount.
std::vector<Transaction> monthly(std::string description, const std::vector<std::string>& dates,
                                 std::string_view amount = "-15.99",
                                 std::string category = "Subscriptions") {
  std::vector<Transaction> rows;
  for (const auto& d : dates) rows.push_back(charge(description, d, amount, category));
  return rows;
}

// Statement 2 is on the account "Joint"; other numbers are on the account with the empty name.
// That is enough to tell rows of two accounts apart.
std::string by_statement(std::int64_t statement) {
  return statement == 2 ? "Joint" : "";
}

std::vector<Bill> bills(const std::vector<Transaction>& rows) {
  return bills_by_account(lean(rows), by_statement);
}

// The merchant name is made from the description, here without the point and the number, and in
// title case. The next date is a month after the last charge: 2 May gives 2 June.
TEST(Bills, ThreeMonthlyChargesMakeABill) {
  auto rows = monthly("NETFLIX.COM 8827", {"2025-03-03", "2025-04-03", "2025-05-02"});
  // A refund is no charge of any bill, but as a row of the account it still moves the date from
  // which the age of a bill is measured.
  Transaction latest = charge("COFFEE", "2025-05-10", "3.50", "");
  latest.kind = "refund";
  rows.push_back(latest);
  const auto got = bills(rows);
  ASSERT_EQ(got.size(), 1u);
  // Writing a bill to JSON and reading it back has to give an equal bill.
  EXPECT_EQ(json::read_value<Bill>(json::to_value(got[0])), got[0]);
  EXPECT_EQ(json::dump(json::to_value(got[0])),
            R"({"account":"","amount":"15.99","category":"Subscriptions","changed":null,)"
            R"("count":3,"last":"2025-05-02","merchant":"Netflix Com","next":"2025-06-02",)"
            R"("previous":"15.99"})");

  // The account's newest row 20 June: 45 days before is 6 May, and 2 May is older.
  rows.back().date = day("2025-06-20");
  EXPECT_TRUE(bills(rows).empty());
  // A newer row on another account does not age this one's bills.
  rows.back().statement_number = 2;
  // With that row on "Joint", the newest row of the empty account is the charge of 2 May itself,
  // so the bill is current again.
  EXPECT_EQ(bills(rows).size(), 1u);
}

// The dates and amounts would make a chain in each case, so an empty result comes from the one
// thing changed: the sign, the kind, the cheque mark or a description that gives no merchant key.
TEST(Bills, OnlyMoneyOutSpendingWithoutChequesTakesPart) {
  EXPECT_TRUE(bills({}).empty());
  auto rows = monthly("RENT", {"2025-01-01", "2025-02-01", "2025-03-01"});
  for (auto& r : rows) r.amount = -r.amount;
  EXPECT_TRUE(bills(rows).empty()) << "money in";
  for (const char* kind : {"income", "refund", "transfer", "card_payment", "loan_payment"}) {
    auto other = monthly("CITY RENT", {"2025-01-01", "2025-02-01", "2025-03-01"});
    for (auto& r : other) r.kind = kind;
    EXPECT_TRUE(bills(other).empty()) << kind;
  }
  auto cheques = monthly("CITY RENT", {"2025-01-01", "2025-02-01", "2025-03-01"});
  for (auto& r : cheques) r.is_check = true;
  EXPECT_TRUE(bills(cheques).empty());
  EXPECT_TRUE(bills(monthly("#1234", {"2025-01-01", "2025-02-01", "2025-03-01"})).empty());
}

// At least three charges are needed after repeats within a few days are merged. A long gap starts
// the count anew: January to May is too far, so May, June and July give 3, not 4. Days of the
// month are compared around the month's end, so the 30th, the 31st and the 1st are close together,
// while the 5th, the 20th and the 12th are too far apart.
TEST(Bills, ChainsAndTheirGaps) {
  struct Case {
    const char* what;
    std::vector<std::string> dates;
    std::vector<std::string> amounts;  // one amount for all when a single entry
    std::uint64_t count;               // 0: no bill
  };
  const Case cases[] = {
      {"equal charges two days apart count once",
       {"2025-01-10", "2025-02-10", "2025-03-08", "2025-03-10"}, {"-9.99"}, 3},
      {"equal charges five days apart in one month",
       {"2025-01-10", "2025-02-10", "2025-03-05", "2025-03-10"}, {"-9.99"}, 0},
      {"two different amounts in one month",
       {"2025-01-10", "2025-02-10", "2025-02-11", "2025-03-10"},
       {"-9.99", "-9.99", "-10.99", "-9.99"}, 0},
      {"a month with two amounts before the chain ended does not matter",
       {"2024-10-10", "2024-10-11", "2025-01-10", "2025-02-10", "2025-03-10"},
       {"-9.99", "-10.99", "-9.99", "-9.99", "-9.99"}, 3},
      {"a gap of more than two months ends the chain",
       {"2025-01-10", "2025-05-10", "2025-06-10", "2025-07-10"}, {"-9.99"}, 3},
      {"one month without a charge is allowed", {"2025-01-10", "2025-03-10", "2025-04-10"},
       {"-9.99"}, 3},
      {"only two charges", {"2025-02-10", "2025-03-10"}, {"-9.99"}, 0},
      {"the 30th, the 31st and the 1st", {"2025-01-30", "2025-03-31", "2025-05-01"}, {"-9.99"},
       3},
      {"the 3rd, the 8th and the 12th", {"2025-01-03", "2025-02-08", "2025-03-12"}, {"-9.99"}, 3},
      {"the 5th, the 20th and the 12th", {"2025-01-05", "2025-02-20", "2025-03-12"}, {"-9.99"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> rows;
    // A single amount stands for the whole case; otherwise amounts and dates are paired by index
    // and must be equally many.
    for (std::size_t i = 0; i < c.dates.size(); ++i)
      rows.push_back(charge("STREAMCO TV", c.dates[i],
                            c.amounts.size() == 1 ? c.amounts[0] : c.amounts[i], "Personal"));
    const auto got = bills(rows);
    if (c.count == 0) {
      EXPECT_TRUE(got.empty()) << c.what;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(got[0].count, c.count) << c.what;
    }
  }
}

// Amounts may differ from the middle one by up to 15 %. For 10, 10, 12, 12 the middle is 12 and
// the margin 1.80, so 10 is too far off; measured from the mean, 11, it would have passed.
// Categories such as Utilities and Insurance are exempt from this.
TEST(Bills, SteadyAmountsUnlessTheCategoryVaries) {
  struct Case {
    std::vector<std::string> amounts;
    const char* category;
    bool bill;
  };
  const Case cases[] = {
      {{"-100", "-100", "-116"}, "Uncategorized", false},
      {{"-100", "-100", "-116"}, "Utilities", true},
      {{"-100", "-100", "-115"}, "Uncategorized", true},  // exactly 15 % passes
      {{"-10", "-10", "-12", "-12"}, "Shopping", false},   // the upper middle, 12, is used
      {{"-10", "-10", "-12", "-12"}, "Insurance", true},
      {{"-100", "-100", "-116"}, "utilities", false},     // the list is case-sensitive
  };
  const std::vector<std::string> dates = {"2025-01-05", "2025-02-05", "2025-03-05",
                                          "2025-04-05"};
  for (const auto& c : cases) {
    std::vector<Transaction> rows;
    for (std::size_t i = 0; i < c.amounts.size(); ++i)
      rows.push_back(charge("CITY POWER", dates[i], c.amounts[i], c.category));
    EXPECT_EQ(bills(rows).size(), c.bill ? 1u : 0u) << c.amounts.back() << " " << c.category;
  }
}

TEST(Bills, LatestChangeOfAmount) {
  struct Case {
    std::vector<std::string> amounts;
    const char* changed;  // "" for none
  };
  // The expected text is the JSON of the change: date of the first charge at the new amount, old
  // amount, new amount, or null. The latest run of changing steps must be a single step: 45, 50,
  // 55 is two and gives null, while an older change before a steady pair, as in 40, 49.99, 49.99,
  // 54.99, does not matter.
  const Case cases[] = {
      {{"-50", "-50", "-55", "-55"}, R"(["2025-03-02","50","55"])"},
      {{"-50", "-55", "-60"}, "null"},        // two changing steps in a row
      {{"-50.00", "-50.00", "-50.40"}, "null"},  // within 0.50
      {{"-50.00", "-50.00", "-50.50"}, "null"},  // exactly the threshold is no change
      {{"-50.00", "-50.00", "-50.51"}, R"(["2025-03-02","50.00","50.51"])"},
      {{"-200.00", "-200.00", "-202.00"}, "null"},  // within 1 % of 200
      {{"-200.00", "-202.01", "-202.01"}, R"(["2025-02-02","200.00","202.01"])"},
      {{"-40", "-49.99", "-49.99", "-54.99"}, R"(["2025-04-02","49.99","54.99"])"},
      {{"-40", "-45", "-45", "-50", "-55"}, "null"},  // the newest run has two steps
  };
  const std::vector<std::string> dates = {"2025-01-02", "2025-02-02", "2025-03-02",
                                          "2025-04-02", "2025-05-02"};
  for (const auto& c : cases) {
    // Utilities lets these amounts vary. In another category 40 to 55 would fail the 15 % rule,
    // and there would be no bill to look at.
    std::vector<Transaction> rows;
    for (std::size_t i = 0; i < c.amounts.size(); ++i)
      rows.push_back(charge("WATERCO", dates[i], c.amounts[i], "Utilities"));
    const auto got = bills(rows);
    ASSERT_EQ(got.size(), 1u) << c.amounts.back();
    EXPECT_EQ(json::dump(json::to_value(got[0].changed)), c.changed) << c.amounts.back();
    EXPECT_EQ(json::read_value<Bill>(json::to_value(got[0])), got[0]);
    // Bills hold amounts without the minus sign, so it is cut from the expected text. The previous
    // amount is that of the charge just before the newest, even when both are equal.
    EXPECT_EQ(got[0].amount.to_string(), std::string(c.amounts.back()).substr(1));
    EXPECT_EQ(got[0].previous->to_string(),
              std::string(c.amounts[c.amounts.size() - 2]).substr(1));
  }
}

// A key of one word does not draw longer keys to it, so "acme" and "acme water" stay apart. Were
// they joined, each month would hold both 20.00 and 31.00 and neither would be a bill. A key of
// two words does take in its continuations, which brings the last group to 4 charges.
TEST(Bills, GroupsByLongerKeysAndByAccount) {
  std::vector<Transaction> rows;
  const std::vector<std::string> dates = {"2025-01-05", "2025-02-05", "2025-03-05"};
  for (const auto& d : dates) {
    rows.push_back(charge("ACME", d, "-20.00", "Utilities"));
    rows.push_back(charge("ACME WATER", d, "-31.00", "Utilities"));
  }
  // Continues "acme water" with a further word, so it joins that group.
  rows.push_back(charge("ACME WATER CO 7781", "2025-04-06", "-31.00", "Utilities"));
  // The same merchant on the joint account is a bill of its own.
  for (const auto& d : dates) rows.push_back(charge("ACME WATER", d, "-12.00", "Utilities", 2));

  const auto got = bills(rows);
  ASSERT_EQ(got.size(), 3u);
  // Sorted by next date, then merchant byte by byte.
  EXPECT_EQ(got[0].merchant, "Acme");
  // Both bills last charged on 5 March are due on 5 April. The group with the extra charge on 6
  // April is due a month later and so comes last.
  EXPECT_EQ(format_date(got[0].next), "2025-04-05");
  EXPECT_EQ(got[1].merchant, "Acme Water");
  EXPECT_EQ(got[1].account, "Joint");
  EXPECT_EQ(got[1].amount, dec("12"));
  EXPECT_EQ(got[2].merchant, "Acme Water");
  EXPECT_EQ(got[2].account, "");
  EXPECT_EQ(got[2].count, 4u);
  EXPECT_EQ(format_date(got[2].last), "2025-04-06");
}

// Just the newest charge has a label, and that label is used as written, without title case. An
// empty category is reported as "Uncategorized".
TEST(Bills, MerchantAndCategoryComeFromTheNewestCharge) {
  auto rows = monthly("zeta gym", {"2025-01-31", "2025-02-28", "2025-03-31"}, "-30", "");
  rows.back().label = "Zeta";
  auto acme = monthly("ACME CLUB", {"2025-01-31", "2025-02-28", "2025-03-31"}, "-1200.00",
                      "Housing");
  acme.back().label = "acme";
  // Placed in front, so the order of the result cannot come from the order of the rows. Both bills
  // are due on 30 April, which leaves the merchant to decide.
  rows.insert(rows.begin(), acme.begin(), acme.end());
  const auto got = bills(rows);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].merchant, "Zeta");  // upper case before lower case
  EXPECT_EQ(got[0].category, "Uncategorized");
  EXPECT_EQ(got[1].merchant, "acme");
  EXPECT_EQ(got[1].category, "Housing");
  EXPECT_EQ(got[1].amount.to_string(), "1200.00");
  EXPECT_EQ(format_date(got[0].next), "2025-04-30");
}

// A day that the following month lacks becomes its last day: 31 January gives 29 February in 2024
// and 28 February in 2025. The December case crosses into the next year.
TEST(Bills, NextDateClampsToTheEndOfTheMonth) {
  for (const auto& [last, next] : std::vector<std::pair<std::string, std::string>>{
           {"2024-01-31", "2024-02-29"}, {"2025-01-31", "2025-02-28"}, {"2025-12-15", "2026-01-15"}}) {
    auto rows = monthly("GYM CLUB", {"2024-11-30", "2024-12-31", last}, "-5");
    // Keep the chain monthly whatever the last date: the first two charges lead up to it.
    const Date l = day(last);
    // For the case of 15 December 2025 the dates given above would lie a year back, and the gap
    // would leave a single charge in the chain.
    rows[0].date = add_months(l, -2);
    rows[1].date = add_months(l, -1);
    const auto got = bills(rows);
    ASSERT_EQ(got.size(), 1u) << last;
    EXPECT_EQ(format_date(got[0].next), next);
  }
}

// The first pass covers all four rows, since a row of any kind can be the newest of its account.
// The second covers those that can be part of a bill: 12 has no merchant key and 13 is money in.
// The expected list also fixes how often the lookup is called, so remembering its answers would
// change this result.
TEST(Bills, TheLookupIsAskedForEveryRowThenEveryCharge) {
  std::vector<Transaction> rows = monthly("STREAMCO TV", {"2025-01-10", "2025-02-10"});
  rows.push_back(charge("#55", "2025-02-11", "-1"));  // no merchant key
  rows.push_back(charge("PAY", "2025-02-12", "100"));
  // A different number for each row makes the recorded calls show which row was asked about.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].statement_number = static_cast<std::int64_t>(i) + 10;
  std::vector<std::int64_t> asked;
  bills_by_account(lean(rows), [&](std::int64_t s) {
    asked.push_back(s);
    return std::string();
  });
  EXPECT_EQ(asked, (std::vector<std::int64_t>{10, 11, 12, 13, 10, 11}));
}

// A table of accounts gives the bills of a lookup that reads it, a statement it lacks being on
// the empty account.
TEST(Bills, ATableOfAccountsGivesTheBillsOfItsLookup) {
  // Statements 1 and 2 share an account, so their 3 and 2 charges join into one bill of 5.
  // Statement 3 has the same merchant and dates but another account, and stays a bill of 3.
  // Statement 9 is absent from the table.
  std::vector<Transaction> rows;
  for (const char* d : {"2025-01-03", "2025-02-03", "2025-03-03"}) {
    rows.push_back(charge("GYM CLUB", d, "-20.00", "Health", 1));
    rows.push_back(charge("GYM CLUB", d, "-20.00", "Health", 3));
    rows.push_back(charge("CITY RENT", d, "-900.00", "Housing", 9));
  }
  for (const char* d : {"2025-04-03", "2025-05-03"})
    rows.push_back(charge("GYM CLUB", d, "-20.00", "Health", 2));
  const StatementAccounts table = {{1, "Checking"}, {2, "Checking"}, {3, "Card"}};
  const auto reads_table = [&](std::int64_t statement) {
    const auto it = table.find(statement);
    return it == table.end() ? std::string() : it->second;
  };
  const auto got = bills_by_account(lean(rows), table);
  EXPECT_EQ(got, bills_by_account(lean(rows), reads_table));
  // The first two are due on 3 April and are ordered by merchant; the third runs to May and is due
  // on 3 June. The May rows do not age the other two, which are on different accounts.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].merchant, "City Rent");
  EXPECT_EQ(got[0].account, "");
  EXPECT_EQ(got[1].account, "Card");
  EXPECT_EQ(got[1].count, 3u);
  EXPECT_EQ(got[2].account, "Checking");
  EXPECT_EQ(got[2].count, 5u);
}

// The known keys exactly as the grouping rule states them: stable by length, runs of equal
// neighbours reduced to one, searched from the start for each charge.
std::vector<std::string> bill_keys_by_scanning(const std::vector<std::string>& keys) {
  std::vector<std::string> known;
  for (const auto& k : keys)
    if (!k.empty()) known.push_back(k);
  // Shorter keys come first, so the search below finds the shortest known key that fits. Keys of
  // equal length keep the order in which they appeared.
  std::stable_sort(known.begin(), known.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  // Removes just neighbours that are equal. A repeat further on may stay, which does no harm
  // because the search stops at the first fit.
  known.erase(std::unique(known.begin(), known.end()), known.end());
  std::vector<std::string> out;
  for (const auto& k : keys) {
    // A key that nothing fits, such as a single word or an empty key, stands for itself.
    std::string found = k;
    for (const auto& e : known) {
      if (e.find(' ') == std::string::npos) continue;
      // The blank after the prefix makes it end at a whole word: "acme water co" continues "acme
      // water", but "acme waters" would not. The length is tested first, so the character after
      // the prefix exists when it is read.
      if (e == k || (k.size() > e.size() && k.compare(0, e.size(), e) == 0 && k[e.size()] == ' ')) {
        found = e;
        break;
      }
    }
    out.push_back(found);
  }
  return out;
}

TEST(BillKeys, AgreeWithScanningTheSortedKnownKeys) {
  // Few distinct words, many repeats, so keys share prefixes, continue each other, repeat far
  // apart (not only as neighbours) and include 40-character keys that end with a blank.
  const std::vector<std::string> words = {"ab", "acme", "water", "co", "netflix", "com", "ab"};
  // The seed is fixed and numbers are reduced with a plain remainder, not a library distribution,
  // whose results may differ between implementations. A failing round can therefore be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) {
      std::string key;
      // Zero to four words; zero gives an empty key, which has to come back empty.
      const int n = static_cast<int>(rng() % 5);
      for (int w = 0; w < n; ++w) {
        if (!key.empty()) key += ' ';
        key += words[rng() % words.size()];
      }
      if (rng() % 20 == 0) {
        // Without a first word the key would begin with a blank, as the text added below starts
        // with one.
        if (key.empty()) key = "acme";
        while (key.size() < 45) key += " water";
        // The loop has brought the key to at least 45 characters, so this cuts it and never pads
        // it with zero bytes.
        key.resize(40);
      }
      keys.push_back(key);
    }
    ASSERT_EQ(bill_keys(keys), bill_keys_by_scanning(keys)) << round;
  }
  // The same rule on a readable list: "netflix com premium" goes to "netflix com" although that
  // key comes later, and "acme" draws nothing to it. The result has one entry per input, in input
  // order.
  EXPECT_EQ(bill_keys(std::vector<std::string>{"netflix com premium", "acme", "acme water",
                                               "netflix com", "acme water co", "acme"}),
            (std::vector<std::string>{"netflix com", "acme", "acme water", "netflix com",
                                      "acme water", "acme"}));
}

}  // namespace
}  // namespace vault_core::budget
