/*
 * Checks how recurring() finds regular commitments in a list of transactions. Lines are grouped by
 * a key made from the description, and a group counts only if the gaps between its dates, and for
 * most categories its amounts, are regular enough. Each test builds its lines with out(), so that
 * a case differs from a passing one in the property under test. The results are compared by
 * position, because their order is part of what is promised.
 */
#include "analyse/recurring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace vault_core::analyse {
namespace {

using testing::day;

using model::Transaction;

// Builds one line of money going out, hence the negative amounts. The parsed amount is
// dereferenced unchecked, so the text must be a valid decimal.
Transaction out(std::string description, const char* amount, const char* date,
                std::string kind = "spend", std::string category = "Subscriptions",
                std::int64_t statement = 1) {
  Transaction t;
  t.description = std::move(description);
  t.amount = *Decimal::parse(amount);
  t.date = day(date);
  t.kind = std::move(kind);
  t.category = std::move(category);
  t.statement_number = statement;
  return t;
}

// The key drops digits and punctuation and lowers the case, which brings the three different
// descriptions together. The amounts sort to 15.99, 15.99, 16.49, so the median 15.99 is reported,
// without its sign. The statement is that of the latest line.
TEST(Recurring, MonthlyChargesWithinToleranceGiveOneCommitment) {
  const std::vector<Transaction> lines = {
      out("NETFLIX.COM 0103", "-15.99", "2023-01-03", "spend", "Subscriptions", 1),
      out("NETFLIX.COM 0203", "-15.99", "2023-02-03", "spend", "Subscriptions", 2),
      out("NETFLIX.COM 0305", "-16.49", "2023-03-05", "spend", "Subscriptions", 3),
  };
  const auto found = recurring(lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].group_key, "netflix com");
  EXPECT_EQ(found[0].amount.to_string(), "15.99");
  EXPECT_EQ(found[0].category, "Subscriptions");
  EXPECT_EQ(found[0].label, "item 1");
  EXPECT_EQ(found[0].frequency, "monthly");
  EXPECT_EQ(found[0].statement, 3);
}

// Two separate windows are probed: gaps of 25, 30 and 31 days pass, as do 59 and 66, while 24, 40
// and 67 fail. A single bad gap refuses the group: "same day" has gaps of 0 and 31.
TEST(Recurring, GapWindows) {
  const struct {
    const char* name;
    std::vector<const char*> dates;
    bool passes;
  } cases[] = {
      {"monthly", {"2023-01-03", "2023-02-03", "2023-03-05"}, true},
      {"a skipped month", {"2023-01-03", "2023-03-03", "2023-04-02"}, true},
      {"window edges 25 and 66", {"2023-01-01", "2023-01-26", "2023-04-02"}, true},
      {"24 days", {"2023-01-01", "2023-01-25"}, false},
      {"40 days", {"2023-01-03", "2023-02-12"}, false},
      {"twice a month", {"2023-01-01", "2023-01-15", "2023-02-01"}, false},
      {"same day", {"2023-01-03", "2023-01-03", "2023-02-03"}, false},
      {"67 days", {"2023-01-01", "2023-03-09"}, false},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> lines;
    for (const char* d : c.dates) lines.push_back(out("GYM CLUB", "-30.00", d));
    EXPECT_EQ(recurring(lines).size(), c.passes ? 1u : 0u) << c.name;
  }
}

TEST(Recurring, MedianAndAmountTest) {
  // Median of an even count is the larger middle amount: 140.00, tolerance 14.00.
  EXPECT_TRUE(recurring({out("LOAN CO", "-100.00", "2023-01-01"),
                         out("LOAN CO", "-140.00", "2023-02-01")})
                  .empty());
  // The floor of 2.00 beats 10 % of a small median; the edge is included.
  const auto small = recurring({out("APP STORE", "-5.00", "2023-01-01"),
                                out("APP STORE", "-7.00", "2023-02-01"),
                                out("APP STORE", "-5.00", "2023-03-01")});
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].amount.to_string(), "5.00");
  // Again the median is 5.00 and the tolerance 2.00, but 7.01 is 2.01 away.
  EXPECT_TRUE(recurring({out("APP STORE", "-5.00", "2023-01-01"),
                         out("APP STORE", "-7.01", "2023-02-01"),
                         out("APP STORE", "-5.00", "2023-03-01")})
                  .empty());
  // 10 % of a larger median, edge included: 200.00 and 220.00 are 20.00 apart.
  EXPECT_EQ(recurring({out("RENT", "-200.00", "2023-01-01"), out("RENT", "-220.00", "2023-02-01"),
                       out("RENT", "-220.00", "2023-03-01")})
                .size(),
            1u);
}

// The gaps are 22 and 52 days, the first too short for other categories, and 140.00 is far outside
// 10 % of the median 95.00. Both are let through for Utilities.
TEST(Recurring, UtilitiesHaveNoAmountTestAndWiderWindows) {
  std::vector<Transaction> lines = {
      out("CITY POWER", "-80.00", "2023-01-01", "spend", "Utilities"),
      out("CITY POWER", "-140.00", "2023-01-23", "spend", "Utilities"),
      out("CITY POWER", "-95.00", "2023-03-16", "spend", "Utilities"),
  };
  const auto found = recurring(lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].amount.to_string(), "95.00");
  EXPECT_EQ(found[0].category, "Utilities");
  // The earliest line is still Utilities, so its category alone does not earn the easier rules;
  // with one line of another category the group is refused.
  lines[1].category = "Insurance";
  EXPECT_TRUE(recurring(lines).empty());
}

// With an empty category the kind supplies one. Numbers run separately within each category, so
// the loan starts again at "item 1" after two card payments.
TEST(Recurring, FallbackCategoriesAndNumberedLabels) {
  const std::vector<Transaction> lines = {
      out("CARD ONE PAYMENT", "-300.00", "2023-01-05", "card_payment", ""),
      out("CARD TWO PAYMENT", "-120.00", "2023-01-06", "card_payment", ""),
      out("AUTO LOAN", "-250.00", "2023-01-07", "loan_payment", ""),
      out("CARD ONE PAYMENT", "-300.00", "2023-02-05", "card_payment", ""),
      out("CARD TWO PAYMENT", "-120.00", "2023-02-06", "card_payment", ""),
      out("AUTO LOAN", "-250.00", "2023-02-07", "loan_payment", ""),
  };
  auto labelled = lines;
  // This is the earlier of the two CARD TWO lines, the one a group takes its label from.
  labelled[1].label = "Visa";
  const auto found = recurring(lines);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].category, "Card payment");
  EXPECT_EQ(found[0].label, "item 1");
  EXPECT_EQ(found[1].category, "Card payment");
  EXPECT_EQ(found[1].label, "item 2");
  EXPECT_EQ(found[2].category, "Loan payment");
  EXPECT_EQ(found[2].label, "item 1");
  // A line's own label is kept and does not use up a number.
  const auto kept = recurring(labelled);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].label, "Visa");
  EXPECT_EQ(kept[2].label, "item 1");
}

TEST(Recurring, OrderAndGrouping) {
  // Groups come in the order of their earliest date, ties in order of first appearance; the
  // earliest line gives category and label even when it comes later in the input.
  const std::vector<Transaction> lines = {
      out("WATER BOARD 0201", "-40.00", "2023-02-01", "spend", "Utilities"),
      out("MUSIC CLUB", "-9.99", "2023-01-10", "spend", "Subscriptions"),
      out("PHONE CO", "-30.00", "2023-01-10", "spend", "Phone"),
      out("WATER BOARD 0101", "-40.00", "2023-01-01", "spend", "Water"),
      out("MUSIC CLUB", "-9.99", "2023-02-10"),
      out("PHONE CO", "-30.00", "2023-02-10"),
  };
  const auto found = recurring(lines);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].group_key, "water board");
  EXPECT_EQ(found[0].category, "Water");
  EXPECT_EQ(found[1].group_key, "music club");
  EXPECT_EQ(found[2].group_key, "phone co");
}

// Each case has three equal amounts at monthly dates, so the gap and amount tests would accept it
// and only the property named can refuse it. "#1234 5" has no letters, which leaves nothing to
// group by.
TEST(Recurring, IneligibleLinesNeverTakePart) {
  const char* dates[] = {"2023-01-01", "2023-02-01", "2023-03-01"};
  const struct {
    const char* name;
    const char* amount;
    const char* kind;
    bool cheque;
    const char* description;
  } cases[] = {
      {"credit", "30.00", "spend", false, "GYM"},
      {"zero", "0.00", "spend", false, "GYM CLUB"},
      {"cheque", "-30.00", "spend", true, "GYM CLUB"},
      {"income", "-30.00", "income", false, "GYM CLUB"},
      {"transfer", "-30.00", "transfer", false, "GYM CLUB"},
      {"refund", "-30.00", "refund", false, "GYM CLUB"},
      {"payment received", "-30.00", "card_payment_received", false, "GYM CLUB"},
      {"debt transfer", "-30.00", "debt_transfer", false, "GYM CLUB"},
      {"empty key", "-30.00", "spend", false, "#1234 5"},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> lines;
    for (const char* d : dates) {
      lines.push_back(out(c.description, c.amount, d, c.kind));
      lines.back().is_check = c.cheque;
    }
    EXPECT_TRUE(recurring(lines).empty()) << c.name;
  }
  EXPECT_TRUE(recurring({}).empty());
}

}  // namespace
}  // namespace vault_core::analyse
