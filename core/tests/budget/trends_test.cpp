/*
 * Checks the monthly spending trend: the window of months, the sums per category and month, the
 * months no statement touches, and the window lengths that are accepted. Hand-built rows and
 * statements go to trends with a month count and an as-of day, and the window runs back from the
 * month of that day. Results are compared field by field, and once as JSON text.
 */
#include "budget/trends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/figures_json.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;
using testing::decs;
using testing::lean;

// The amount is parsed from text, so its decimal places carry through to the JSON check: "-30.00"
// comes back as "30.00".
model::Transaction row(Date date, std::string kind, std::string_view amount,
                       std::string category) {
  model::Transaction t;
  t.date = date;
  t.kind = std::move(kind);
  t.amount = dec(amount);
  t.category = std::move(category);
  return t;
}

model::Statement period(Date start, Date end) {
  model::Statement s;
  s.period_start = start;
  s.period_end = end;
  return s;
}

TEST(Trends, MonthsCategoriesAndTotals) {
  const std::vector<model::Transaction> rows = {
      row(day(2025, 1, 5), "spend", "-30.00", "Dining"),
      row(day(2025, 2, 9), "refund", "5.00", "Dining"),
      row(day(2025, 3, 20), "spend", "-12", ""),  // after as_of, in its month: counts
      row(day(2024, 12, 31), "spend", "-99", "Dining"),
      row(day(2025, 4, 1), "spend", "-99", "Dining"),
      row(day(2025, 3, 1), "income", "1000", "Wages"),
      row(day(2025, 3, 1), "transfer", "-50", "Groceries"),
      row(day(2025, 3, 1), "card_payment", "-50", "Groceries"),
      row(day(2025, 3, 2), "spend", "0", "Housing"),
      row(day(2025, 3, 3), "spend", "-7", "Not a budget category"),
      row(day(2025, 3, 4), "pending", "-8", "Dining"),
  };
  // Signs flip on the way: the -30.00 spend shows as 30.00 and the 5.00 refund as -5.00. March
  // comes to 12, not 27, because the -7 in an unknown category and the -8 pending row stay out of
  // categories and totals alike.
  const Trend t = trends({}, lean(rows), 3, day(2025, 3, 10));
  EXPECT_EQ(t.months, (std::vector<std::string>{"2025-01", "2025-02", "2025-03"}));
  ASSERT_EQ(t.categories.size(), 3u);
  // Housing leads although a Dining row comes first, and a spend of zero is enough to list it.
  EXPECT_EQ(t.categories[0].first, "Housing");
  EXPECT_EQ(t.categories[0].second, decs({"0", "0", "0"}));
  EXPECT_EQ(t.categories[1].first, "Dining");
  EXPECT_EQ(t.categories[1].second, decs({"30.00", "-5.00", "0"}));
  EXPECT_EQ(t.categories[2].first, "Uncategorized");
  EXPECT_EQ(t.categories[2].second, decs({"0", "0", "12"}));
  EXPECT_EQ(t.totals, decs({"30.00", "-5.00", "12"}));
  // No statements were passed, so the whole window is missing.
  EXPECT_EQ(json::dump(json::to_value(t)),
            R"({"categories":[["Housing",["0","0","0"]],["Dining",["30.00","-5.00","0"]],)"
            R"(["Uncategorized",["0","0","12"]]],"missing":["2025-01","2025-02","2025-03"],)"
            R"("months":["2025-01","2025-02","2025-03"],"totals":["30.00","-5.00","12"]})");
}

TEST(Trends, EmptyAndZeroMonths) {
  // Six months ending in January cross the year: August 2024 to January 2025.
  const Trend none = trends({}, {}, 6, day(2025, 1, 15));
  EXPECT_EQ(none.months.front(), "2024-08");
  EXPECT_TRUE(none.categories.empty());
  EXPECT_EQ(none.totals, std::vector<Decimal>(6));
  EXPECT_EQ(trends({}, {}, 0, day(2025, 1, 15)), Trend{});
}

TEST(Trends, MonthsNoStatementTouches) {
  model::Statement open_ended;
  open_ended.period_start = day(2025, 2, 1);  // no end: covers nothing
  const std::vector<model::Statement> statements = {
      period(day(2025, 1, 1), day(2025, 1, 31)),
      period(day(2025, 3, 1), day(2025, 3, 14)),
      open_ended,
      period(day(2025, 4, 30), day(2025, 5, 1)),  // a single day of each month is enough
  };
  // A statement that stops on 14 March still touches March.
  const Trend t = trends(statements, {}, 6, day(2025, 6, 3));
  EXPECT_EQ(t.missing, (std::vector<std::string>{"2025-02", "2025-06"}));
}

TEST(Trends, OnlyThreeSixOrTwelveMonths) {
  for (std::int64_t n : {3, 6, 12}) EXPECT_EQ(check_trend_months(n), std::nullopt);
  // trends itself takes 0 and returns an empty Trend, so refusing a length is the job of this
  // check.
  for (std::int64_t n : {0, 1, 4, 24, -3})
    EXPECT_EQ(check_trend_months(n), BudgetError{"trends cover 3, 6 or 12 months"}) << n;
}

}  // namespace
}  // namespace vault_core::budget
