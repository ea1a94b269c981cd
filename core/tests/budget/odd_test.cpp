/*
 * Checks which charges are flagged as odd, and with which words. Each test builds rows in a Rows
 * list, passes them through lean to odd_charges_by_account with a first and last day, or to
 * odd_charges_recent with a single day, and compares the flags. Rows outside the asked days still
 * serve as history. Charges are negative amounts, the lookup turns a statement number into an
 * account, and the order in which rows are added matters, because it settles ties and which
 * earlier charge is named.
 */
#include "budget/odd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/figures_json.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;
using testing::lean;

// Builds rows that count as charges by default: kind "spend", category "Shopping", statement 1. A
// test changes single fields through the returned reference, which must be used at once, since the
// next add may move the vector's storage. The row_id joins the statement number and the row's
// index in the whole list, so the third row added, from statement 2, is "2:2".
struct Rows {
  std::vector<model::Transaction> list;

  model::Transaction& add(std::string description, Date date, std::string_view amount,
                          std::string category = "Shopping", std::int64_t statement = 1) {
    model::Transaction t;
    t.description = std::move(description);
    t.date = date;
    t.amount = dec(amount);
    t.category = std::move(category);
    t.kind = "spend";
    t.statement_number = statement;
    t.row_id = std::to_string(statement) + ":" + std::to_string(list.size());
    list.push_back(std::move(t));
    return list.back();
  }
};

// Statements 1 and 2 are one account, 3 another.
const AccountLookup kAccounts = [](std::int64_t statement) {
  return statement == 3 ? std::string("card") : std::string("checking");
};

std::vector<std::vector<std::string>> flags_of(const std::vector<OddCharge>& charges) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : charges) out.push_back(c.flags);
  return out;
}

using Flags = std::vector<std::vector<std::string>>;

// Each of the four rows is kept out for a reason of its own: its kind, a positive amount, being a
// cheque, or a description that yields no merchant. All lie within the month of the asked day, so
// the dates are not what spares them.
TEST(OddCharges, NothingToFlag) {
  EXPECT_TRUE(odd_charges_by_account({}, day(2025, 1, 1), day(2025, 12, 31), kAccounts).empty());
  Rows r;
  r.add("Refund shop", day(2025, 3, 1), "-9").kind = "refund";
  r.add("Money in", day(2025, 3, 1), "9");
  r.add("Cheque", day(2025, 3, 1), "-9").is_check = true;
  r.add("1234 5678", day(2025, 3, 1), "-9");  // no merchant key
  EXPECT_TRUE(odd_charges_recent(lean(r.list), day(2025, 3, 10), kAccounts).empty());
}

// The age of the records is counted from the earliest candidate charge, here 1 January 2025. 1
// March is 31 + 28 = 59 days later and stays unflagged, 2 March is 60 and is flagged. If the
// income row of 2024 counted, the records would be old enough for the other two charges as well.
TEST(OddCharges, NewMerchantOnceTheRecordsGoBackSixtyDays) {
  Rows r;
  r.add("Old shop", day(2025, 1, 1), "-5");
  r.add("Pay or grow", day(2025, 3, 1), "-5");  // 59 days after the first date
  r.add("Acme", day(2025, 3, 2), "-5", "", 2);  // 60 days
  // Rows that are no candidates do not make the first date earlier.
  r.add("Salary", day(2024, 1, 1), "100").kind = "income";
  const auto got = odd_charges_by_account(lean(r.list),
                                          day(2025, 1, 1), day(2025, 3, 31), kAccounts);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].row_id, "2:2");
  EXPECT_EQ(got[0].merchant, "Acme");
  EXPECT_EQ(got[0].category, "");
  EXPECT_EQ(got[0].flags, (std::vector<std::string>{"New merchant"}));
  // The amount is written as a string without its minus sign, and the keys come in alphabetical
  // order.
  EXPECT_EQ(json::dump(json::to_value(got[0])),
            R"({"amount":"5","category":"","date":"2025-03-02","flags":["New merchant"],)"
            R"("merchant":"Acme","row_id":"2:2"})");
}

// Both descriptions reduce to the merchant Acme, so the digits after the name do not make two
// merchants. The first charge is new, as the records go back 90 days. The second has a
// predecessor, so it is no longer new but repeats the amount 2 days later. The later charge comes
// first in the result.
TEST(OddCharges, SecondChargeOfANewMerchant) {
  Rows r;
  r.add("Old shop", day(2024, 12, 1), "-5");
  r.add("ACME 0301", day(2025, 3, 1), "-9.99");
  r.add("ACME 0303", day(2025, 3, 3), "-9.99");
  const auto got = odd_charges_by_account(lean(r.list),
                                          day(2025, 3, 1), day(2025, 3, 31), kAccounts);
  EXPECT_EQ(flags_of(got),
            (Flags{{"A second charge of 9.99 from Acme within 2 days (the first was on 2025-03-01)"},
                   {"New merchant"}}));
  EXPECT_EQ(got[0].date, day(2025, 3, 3));
}

// A charge must be above three times the category's median and also well above it in money. With a
// median of 50, 151 passes and 150 does not, because the limit itself is not enough. With a median
// of 10, 55 is over 30 but only 45 more than usual, so it is spared. Five earlier amounts are
// needed, and the last two cases show that an empty or "Uncategorized" category is not judged.
TEST(OddCharges, LargerThanUsualForTheCategory) {
  struct Case {
    const char* what;
    std::vector<const char*> history;
    const char* charge;
    const char* category;
    bool flagged;
  };
  const Case cases[] = {
      {"above three times and 50 over", {"40", "45", "50", "55", "60"}, "151", "Groceries", true},
      {"not above three times", {"40", "45", "50", "55", "60"}, "150", "Groceries", false},
      {"three times but less than 50 over", {"10", "10", "10", "10", "10"}, "55", "Groceries",
       false},
      {"only four amounts", {"40", "45", "50", "55"}, "1000", "Groceries", false},
      {"uncategorized", {"40", "45", "50", "55", "60"}, "1000", "Uncategorized", false},
      {"empty category", {"40", "45", "50", "55", "60"}, "1000", "", false},
  };
  const char* const merchants[] = {"Aa shop", "Bb shop", "Cc shop", "Dd shop", "Ee shop"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows r;
    // The history starts on 1 March and the charge falls on the 25th, so the records are too young
    // for a "New merchant" flag to mix in.
    for (std::size_t k = 0; k < c.history.size(); ++k)
      r.add(merchants[k], day(2025, 3, 1 + static_cast<int>(k)), std::string("-") + c.history[k],
            c.category);
    r.add("Big store", day(2025, 3, 20), "-12", "Shopping");  // seen twice before: still
    r.add("Big store", day(2025, 3, 21), "-13", "Shopping");  // judged by its category
    r.add("Big store", day(2025, 3, 25), std::string("-") + c.charge, c.category);
    const auto got = odd_charges_by_account(lean(r.list),
                                            day(2025, 3, 25), day(2025, 3, 25), kAccounts);
    if (c.flagged) {
      EXPECT_EQ(flags_of(got),
                (Flags{{"Larger than usual for Groceries (usually about 50)"}}));
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(OddCharges, CategoryHistoryLooksBackNinetyDays) {
  Rows r;
  r.add("Aa shop", day(2025, 1, 1), "-40", "Groceries");  // 91 days before: too old
  r.add("Bb shop", day(2025, 1, 2), "-45", "Groceries");  // exactly 90 days: counts
  r.add("Cc shop", day(2025, 3, 1), "-50", "Groceries");
  r.add("Dd shop", day(2025, 3, 2), "-55", "Groceries");
  r.add("Ee shop", day(2025, 3, 3), "-60", "Groceries");
  r.add("Ff shop", day(2025, 4, 2), "-200", "Groceries");
  // Only 45, 50, 55 and 60 are within reach, one amount short of the five needed, so the category
  // test says nothing. The merchant is still new, as the records go back 91 days.
  auto got = odd_charges_by_account(lean(r.list), day(2025, 4, 2), day(2025, 4, 2), kAccounts);
  EXPECT_EQ(flags_of(got), (Flags{{"New merchant"}}));
  // Moving the oldest row one day forward brings 40 into reach. The median of the five is 50, and
  // 200 is above 150 and far enough over. The records still go back 90 days, so both flags appear,
  // in this order.
  r.list[0].date = day(2025, 1, 2);
  got = odd_charges_by_account(lean(r.list), day(2025, 4, 2), day(2025, 4, 2), kAccounts);
  EXPECT_EQ(flags_of(got),
            (Flags{{"New merchant", "Larger than usual for Groceries (usually about 50)"}}));
}

// Three earlier charges are enough to judge a merchant by its own median, here 5.00 from 5.00,
// 5.00 and 6.00. Three times that is 15.00, which 16.00 passes, but 11.00 over is too little.
// 30.00 is 25.00 over and is flagged, a smaller margin than the category test accepts.
TEST(OddCharges, LargerThanUsualForTheMerchant) {
  struct Case {
    const char* charge;
    std::vector<std::string> flags;
  };
  const Case cases[] = {
      {"16.00", {}},  // above 15.00 but only 11.00 over
      {"30.00", {"Larger than usual for this merchant (usually about 5.00)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge);
    Rows r;
    r.add("Corner cafe", day(2025, 3, 1), "-5.00", "Dining");
    r.add("Corner cafe", day(2025, 3, 8), "-6.00", "Dining");
    r.add("Corner cafe", day(2025, 3, 15), "-5.00", "Dining");
    // A category history that would flag the charge if the category test were made.
    for (int k = 0; k < 5; ++k) r.add("Other place", day(2025, 3, 1 + k), "-1.00", "Dining");
    r.add("Corner cafe", day(2025, 3, 22), std::string("-") + c.charge, "Dining");
    const auto got = odd_charges_by_account(lean(r.list),
                                            day(2025, 3, 22), day(2025, 3, 22), kAccounts);
    EXPECT_EQ(flags_of(got), c.flags.empty() ? Flags{} : Flags{c.flags});
  }
}

// The usual amount is the median of the merchant's whole earlier history in row order: equal
// amounts written with different places are told apart by their rows' order, not their dates,
// and an even count gives the rounded mean of the middle two.
TEST(OddCharges, MerchantMedianTakesEqualAmountsInRowOrder) {
  struct Case {
    std::vector<std::pair<int, const char*>> history;  // day of March, amount
    const char* flag;
  };
  // The first case sorts to 5.0, 5.00, 7 and its middle is 5.00; ordering the equal amounts by
  // date would give 5.0 instead. The second case swaps the two spellings and so the wording. In
  // the third, 1, 2.005, 4 and 9 have the middle pair 2.005 and 4, whose mean 3.0025 is shown as
  // 3.00.
  const Case cases[] = {
      {{{10, "-5.0"}, {1, "-5.00"}, {5, "-7"}},
       "Larger than usual for this merchant (usually about 5.00)"},
      {{{1, "-5.00"}, {10, "-5.0"}, {5, "-7"}},
       "Larger than usual for this merchant (usually about 5.0)"},
      {{{3, "-4"}, {1, "-2.005"}, {2, "-9"}, {4, "-1"}},
       "Larger than usual for this merchant (usually about 3.00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Rows r;
    for (const auto& [d, amount] : c.history) r.add("Corner cafe", day(2025, 3, d), amount);
    r.add("Corner cafe", day(2025, 3, 20), "-90.00");
    const auto got = odd_charges_by_account(lean(r.list),
                                            day(2025, 3, 20), day(2025, 3, 20), kAccounts);
    EXPECT_EQ(flags_of(got), (Flags{{c.flag}}));
  }
}

// A second charge needs the same merchant, account and amount at most 3 days apart. Amounts match
// by value, so "-12" pairs with "-12.00", and the text shows the later charge's spelling.
// Statement 2 pairs with statement 1 because both belong to one account. On the same day row order
// decides which charge is the second, so only the later row is flagged.
TEST(OddCharges, SecondCharges) {
  struct Case {
    const char* what;
    Date earlier;
    std::int64_t statement;
    const char* amount;
    std::vector<std::string> flags;
  };
  const Date when = day(2025, 3, 10);
  const Case cases[] = {
      {"same day", when, 1, "-12.00", {"A second charge of 12.00 from Gym on the same day"}},
      {"one day", day(2025, 3, 9), 2, "-12",
       {"A second charge of 12.00 from Gym within 1 day (the first was on 2025-03-09)"}},
      {"three days", day(2025, 3, 7), 1, "-12.0",
       {"A second charge of 12.00 from Gym within 3 days (the first was on 2025-03-07)"}},
      {"four days", day(2025, 3, 6), 1, "-12.00", {}},
      {"another account", when, 3, "-12.00", {}},
      {"another amount", when, 1, "-12.01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows r;
    r.add("Gym", c.earlier, c.amount, "Health", c.statement);
    r.add("Gym", when, "-12.00", "Health", 1);
    const auto got = odd_charges_by_account(lean(r.list), when, when, kAccounts);
    EXPECT_EQ(flags_of(got), c.flags.empty() ? Flags{} : Flags{c.flags});
  }
}

TEST(OddCharges, SecondChargeTakesTheLastEarlierChargeInRowOrderAndAsksOnlyForThose) {
  Rows r;
  r.add("Gym", day(2025, 3, 3), "-12", "Health", 1);  // closer in time, earlier in row order
  r.add("Gym", day(2025, 3, 1), "-12", "Health", 1);
  r.add("Gym", day(2025, 3, 2), "-12", "Health", 3);  // another account
  r.add("Gym", day(2025, 3, 4), "-13", "Health", 1);  // another amount: no lookup
  r.add("Gym", day(2025, 3, 4), "-12", "Health", 2);
  std::vector<std::int64_t> asked;
  const AccountLookup counting = [&](std::int64_t statement) {
    asked.push_back(statement);
    return kAccounts(statement);
  };
  // The charge of 12 in the last row is checked against earlier rows backwards. The row of
  // statement 3 has the amount but another account, and the next one back, of 1 March, matches.
  // The search ends there, so the row of 3 March is neither asked about nor named, though it is
  // nearer in time.
  const auto got = odd_charges_by_account(lean(r.list), day(2025, 3, 4), day(2025, 3, 4), counting);
  EXPECT_EQ(flags_of(got),
            (Flags{{"A second charge of 12 from Gym within 3 days (the first was on 2025-03-01)"}}));
  // The two candidates in the window, then the earlier charges from the last row back.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 2, 3, 1}));
}

// Zeta and Beta share a date and keep their row order, which is not alphabetical. A label, where
// set, replaces the name taken from the description.
TEST(OddCharges, NewestFirstWithTheLabelAsMerchant) {
  Rows r;
  r.add("Old shop", day(2024, 1, 1), "-5");
  r.add("Zeta", day(2025, 3, 2), "-5");
  r.add("Alpha", day(2025, 3, 5), "-5").label = "Alpha Labelled";
  r.add("Beta", day(2025, 3, 2), "-5");
  const auto got = odd_charges_by_account(lean(r.list),
                                          day(2025, 3, 1), day(2025, 3, 31), kAccounts);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].merchant, "Alpha Labelled");
  EXPECT_EQ(got[1].merchant, "Zeta");
  EXPECT_EQ(got[2].merchant, "Beta");
}

// The history is put in time order however far apart its dates lie and whatever order its
// rows come in.
TEST(OddCharges, HistoryInTimeOrderOverAnySpan) {
  Rows r;
  r.add("Gym", day(2025, 3, 4), "-12", "Health");
  r.add("Gym", day(9000, 1, 1), "-12", "Health");
  r.add("Gym", day(100, 1, 1), "-12", "Health");
  r.add("Old shop", day(1, 1, 1), "-5");
  r.add("Gym", day(2025, 3, 2), "-12", "Health");
  // Known since the year 100, so not new; the charge two days before makes a second one.
  EXPECT_EQ(flags_of(odd_charges_by_account(lean(r.list), day(2025, 3, 2), day(2025, 3, 4),
                                            kAccounts)),
            (Flags{{"A second charge of 12 from Gym within 2 days (the first was on 2025-03-02)"}}));
  // Here the charge of the year 100 is itself under test. Nothing of Gym lies before it, and Old
  // shop takes the records back to the year 1, so it is new; the later Gym charges do not count as
  // history.
  EXPECT_EQ(flags_of(odd_charges_by_account(lean(r.list), day(100, 1, 1), day(100, 1, 1),
                                            kAccounts)),
            (Flags{{"New merchant"}}));
}

// From 1 March to the asked day every kind of flag may appear. Before that only second charges are
// reported, so Huge store is left out although it is new and ten times the usual amount. Stream's
// repeat of 23 January is too old, while Music's of 25 January, 44 days before the asked day, is
// in. Its partner of 24 January lies before that part but still serves as history.
TEST(OddChargesRecent, ThisMonthInFullAndEarlierSecondCharges) {
  Rows r;
  r.add("Old shop", day(2024, 6, 1), "-5", "Groceries");
  const char* const usual[] = {"-50", "-51", "-49", "-52", "-48"};
  // The amounts all differ because equal ones on neighbouring days would count as second charges
  // and show up in the result.
  for (int k = 0; k < 5; ++k) r.add("Old shop", day(2025, 2, 1 + k), usual[k], "Groceries");
  r.add("Huge store", day(2025, 2, 20), "-500", "Groceries");  // new and large: earlier part
  r.add("Stream", day(2025, 1, 22), "-9", "Subscriptions");
  r.add("Stream", day(2025, 1, 23), "-9", "Subscriptions");    // before the earlier part
  r.add("Music", day(2025, 1, 24), "-7", "Subscriptions");
  r.add("Music", day(2025, 1, 25), "-7", "Subscriptions");     // first day of the earlier part
  r.add("Fresh", day(2025, 3, 10), "-5", "Groceries");         // D itself
  r.add("Later", day(2025, 3, 11), "-5", "Groceries");         // after D
  const auto got = odd_charges_recent(lean(r.list), day(2025, 3, 10), kAccounts);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].merchant, "Fresh");
  EXPECT_EQ(got[0].flags, (std::vector<std::string>{"New merchant"}));
  EXPECT_EQ(got[1].merchant, "Music");
  EXPECT_EQ(got[1].flags,
            (std::vector<std::string>{
                "A second charge of 7 from Music within 1 day (the first was on 2025-01-24)"}));
}

// The current month is a single day here, and the two parts must meet without a gap or a charge
// reported twice. The last Gym row is compared with the row just before it, hence "same day" and
// not 28 February. Bakery's repeat comes from the earlier part.
TEST(OddChargesRecent, FirstDayOfAMonth) {
  Rows r;
  r.add("Old shop", day(2024, 6, 1), "-5");
  r.add("Gym", day(2025, 2, 28), "-20");
  r.add("Gym", day(2025, 3, 1), "-20");
  r.add("Gym", day(2025, 3, 1), "-20");
  r.add("Bakery", day(2025, 2, 27), "-3");
  r.add("Bakery", day(2025, 2, 28), "-3");
  const auto got = odd_charges_recent(lean(r.list), day(2025, 3, 1), kAccounts);
  EXPECT_EQ(flags_of(got),
            (Flags{{"A second charge of 20 from Gym within 1 day (the first was on 2025-02-28)"},
                   {"A second charge of 20 from Gym on the same day"},
                   {"A second charge of 3 from Bakery within 1 day (the first was on 2025-02-27)"}}));
}

}  // namespace
}  // namespace vault_core::budget
