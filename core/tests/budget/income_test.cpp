/*
 * Checks the two questions asked of income rows: when the next payday falls, and what monthly
 * income a budget can be built on. next_payday groups rows by payer, looks for a steady rhythm in
 * each payer's dates and returns the earliest date predicted. income_baseline picks whole months
 * before the day asked, needs a statement covering each of them, and sets the result against the
 * plan's limits. budget_income_in sums the income of one period. The helpers build rows,
 * statements and plans with just the fields these questions turn on.
 */
#include "budget/income.h"

#include <gtest/gtest.h>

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

using model::Statement;
using model::Transaction;

// The description is what names the payer in the results; category and label matter only where
// income is listed apart.
Transaction income(std::string description, std::string_view date, std::string_view amount,
                   std::string category = "Wages", std::string label = "") {
  Transaction t;
  t.description = std::move(description);
  t.kind = "income";
  t.category = std::move(category);
  t.label = std::move(label);
  t.amount = dec(amount);
  t.date = day(date);
  return t;
}

// Each row has the same payer and amount, so only the dates can decide the outcome.
std::vector<Transaction> paid_on(std::string payer, const std::vector<std::string>& dates) {
  std::vector<Transaction> rows;
  for (const auto& d : dates) rows.push_back(income(payer, d, "1500.00"));
  return rows;
}

// Both end days belong to the period, which is why a statement ending on the last of a month
// covers that month.
Statement covering(std::string_view from, std::string_view to) {
  Statement s;
  s.period_start = day(from);
  s.period_end = day(to);
  return s;
}

TEST(NextPayday, RegularPayersStepByTheRoundedMeanGap) {
  struct Case {
    const char* what;
    std::vector<std::string> dates;
    const char* as_of;
    std::int64_t every;
    const char* next;
  };
  // The result is the last payday plus whole intervals until it lies after as_of. Take the long
  // silence: gaps of 31 and 28 average 29.5, rounded to 30, and 10 March leads over 9 April and 9
  // May to 8 June. Counting the repeated 7 March would bring in a gap of 0. In the last case the
  // dropped dates would add gaps of 30 and 3 days to a steady 14.
  const Case cases[] = {
      {"one gap of 14", {"2025-03-07", "2025-03-21"}, "2025-03-22", 14, "2025-04-04"},
      {"14 and 15 make 14.5, away from zero", {"2025-03-01", "2025-03-15", "2025-03-30"},
       "2025-03-30", 15, "2025-04-14"},
      {"30, 31 and 31", {"2025-01-01", "2025-01-31", "2025-03-03", "2025-04-03"}, "2025-04-10",
       31, "2025-05-04"},
      {"as_of on a payday gives the one after",
       {"2025-01-15", "2025-01-31", "2025-02-15", "2025-02-28", "2025-03-15", "2025-03-31"},
       "2025-03-31", 15, "2025-04-15"},
      {"a long silence skips whole intervals", {"2025-01-10", "2025-02-10", "2025-03-10"},
       "2025-06-01", 30, "2025-06-08"},
      {"repeated dates count once", {"2025-03-07", "2025-03-07", "2025-03-21"}, "2025-03-21",
       14, "2025-04-04"},
      {"only the last seven dates count",
       {"2024-09-01", "2024-10-01", "2024-10-04", "2024-10-18", "2024-11-01", "2024-11-15",
        "2024-11-29", "2024-12-13", "2024-12-27"},
       "2024-12-30", 14, "2025-01-10"},
  };
  for (const auto& c : cases) {
    const auto rows = paid_on("ACME LTD PAYROLL 2291", c.dates);
    const auto got = next_payday(lean(rows), {}, day(c.as_of));
    // The lines below read through the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->every_days, c.every) << c.what;
    EXPECT_EQ(format_date(got->date), c.next) << c.what;
    // The payer is shown without its trailing number and with each word capitalised.
    EXPECT_EQ(got->from, "Acme Ltd Payroll") << c.what;
    // A regular payer is described by its interval alone; days of the month belong to the
    // twice-monthly kind.
    EXPECT_TRUE(got->days_of_month.empty()) << c.what;
  }
}

TEST(NextPayday, IrregularPayersGiveNone) {
  const std::vector<std::vector<std::string>> cases = {
      // 14, 14 and 28 mix the two ranges, and 28 is too long for twice a month.
      {"2025-01-03", "2025-01-17", "2025-01-31", "2025-02-28"},
      // The 1st and the 15th are both early days of the month.
      {"2025-01-01", "2025-01-15", "2025-02-01", "2025-02-15"},
      // One date only.
      {"2025-01-01"},
      // Gaps of 40 days.
      {"2025-01-01", "2025-02-10", "2025-03-22"},
  };
  // The day asked is later than every date above, so each payer is judged on its full list and
  // none fails for lack of past dates.
  for (const auto& dates : cases)
    EXPECT_FALSE(next_payday(lean(paid_on("ACME PAYROLL", dates)), {}, day("2025-03-31")))
        << dates.front();
}

TEST(NextPayday, TwiceMonthlyPayerTakesTheLastDayOfAShortMonth) {
  // The 12th and the 29th: gaps of 13 to 17 days, so not regular, but two steady days.
  const auto rows =
      paid_on("CITY COUNCIL SALARY", {"2025-11-12", "2025-11-28", "2025-12-12", "2025-12-29",
                                      "2026-01-12", "2026-01-29", "2026-02-12"});
  // The gaps are 16, 14, 17, 14, 17 and 14 days. The early days are all the 12th and the late ones
  // 28, 29 and 29, so the payer is described by the days 12 and 29. February 2026 has no 29th, so
  // the date is cut back to the 28th while days_of_month keeps 29.
  const auto feb = next_payday(lean(rows), {}, day("2026-02-13"));
  ASSERT_TRUE(feb);
  EXPECT_EQ(format_date(feb->date), "2026-02-28");
  EXPECT_EQ(feb->every_days, 15);
  EXPECT_EQ(feb->days_of_month, (std::vector<std::uint32_t>{12, 29}));
  EXPECT_EQ(feb->from, "City Council Salary");

  // Before the early day it is the early day; on the late day it is next month's early day.
  EXPECT_EQ(format_date(next_payday(lean(rows), {}, day("2026-02-12"))->date), "2026-02-28");
  EXPECT_EQ(format_date(next_payday(lean(rows), {}, day("2026-02-28"))->date), "2026-03-12");

  // A late day that wanders more than 3 days is not steady.
  auto wandering = rows;
  // This turns the first late payday from the 28th into the 24th, five days away from the 29th.
  wandering[1].date = day("2025-11-24");
  EXPECT_FALSE(next_payday(lean(wandering), {}, day("2026-02-13")));
}

TEST(NextPayday, OnlyPaidIncomeUpToTheDayAndNotListedApartCounts) {
  const std::vector<std::string> apart = {"child support"};
  // The pension's single gap of 31 days leads from 5 February to 8 March. The other payers have
  // two dates 14 days apart by then and would be due on 12, 13 or 17 February, so letting in any
  // of them would change the winner.
  std::vector<Transaction> rows = {
      income("PENSION", "2025-01-05", "800"), income("PENSION", "2025-02-05", "800"),
      // After as_of: with it the gaps 31 and 14 would mix and the pension give no payday.
      income("PENSION", "2025-02-19", "800"),
      // Zero and negative amounts.
      income("REFUNDCO", "2025-01-20", "0"), income("REFUNDCO", "2025-02-03", "-5"),
      income("REFUNDCO", "2025-02-17", "0"),
      // Listed apart by category (case of A-Z ignored) and by label.
      income("MAINT", "2025-01-02", "300", "CHILD SUPPORT"),
      income("MAINT", "2025-01-16", "300", "CHILD SUPPORT"),
      income("DSS", "2025-01-01", "90", "Benefits", "Child Support"),
      income("DSS", "2025-01-15", "90", "Benefits", "Child Support"),
  };
  const auto got = next_payday(lean(rows), apart, day("2025-02-10"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->from, "Pension");
  EXPECT_EQ(format_date(got->date), "2025-03-08");
}

TEST(NextPayday, EarliestPredictionWinsAndTiesGoToThePayerSeenFirst) {
  // Beta and Alpha both step 14 days from 15 March to the 29th. Beta's row comes first although
  // Alpha sorts before it by name, so the result shows that row order settles a tie.
  std::vector<Transaction> rows = {
      income("BETA CORP", "2025-03-01", "10"), income("ALPHA INC", "2025-03-01", "10"),
      income("BETA CORP", "2025-03-15", "10"), income("ALPHA INC", "2025-03-15", "10"),
      // Digits only: an empty merchant key is never a payer.
      income("12-34 #5", "2025-03-02", "10"), income("12-34 #5", "2025-03-14", "10"),
  };
  auto got = next_payday(lean(rows), {}, day("2025-03-20"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->from, "Beta Corp");
  EXPECT_EQ(format_date(got->date), "2025-03-29");

  rows.push_back(income("ALPHA INC", "2025-03-16", "10"));  // gaps 14, 1: no longer regular
  // Gamma is added last and still wins, because 26 March is earlier than Beta's 29 March; row
  // order counts only between equal dates.
  rows.push_back(income("GAMMA", "2025-02-26", "10"));
  rows.push_back(income("GAMMA", "2025-03-12", "10"));  // next 26 March
  got = next_payday(lean(rows), {}, day("2025-03-20"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->from, "Gamma");
  EXPECT_EQ(format_date(got->date), "2025-03-26");
}

TEST(NextPayday, NoIncomeGivesNone) {
  EXPECT_FALSE(next_payday({}, {}, day("2025-03-20")));
}

// Both ends of the period are included. The sum is 1000 + 200.5 - 50 + 7 = 1157.5, with the
// benefits row matched regardless of case.
TEST(BudgetIncomeIn, CountsEveryIncomeRowOfThePeriodNotListedApart) {
  const std::vector<std::string> apart = {"Benefits"};
  const std::vector<Transaction> rows = {
      income("PAY", "2025-03-01", "1000.00"),  // on the first day
      income("PAY", "2025-03-31", "200.5"),    // on the last day
      income("CLAWBACK", "2025-03-10", "-50"),  // a negative income row lowers the sum
      income("DSS", "2025-03-12", "75", "benefits"),
      income("ODD", "2025-03-13", "7", ""),  // an empty category is not "Other" here
      income("PAY", "2025-04-01", "999"),
  };
  // The amount is negative so that a wrongly counted spend row would show up, as 1137.5.
  Transaction spend = income("SHOP", "2025-03-05", "-20");
  spend.kind = "spend";
  auto with_spend = rows;
  with_spend.push_back(spend);
  EXPECT_EQ(budget_income_in(lean(with_spend), day("2025-03-01"), day("2025-03-31"), apart),
            dec("1157.5"));
  // Benefits are no longer listed apart, so their 75 comes back in: 1157.5 + 75 = 1232.5. Had the
  // empty category been read as "other", the 7 would be missing.
  EXPECT_EQ(budget_income_in(lean(rows), day("2025-03-01"), day("2025-03-31"),
                             std::vector<std::string>{"other"}),
            dec("1232.5"));
  EXPECT_EQ(budget_income_in({}, day("2025-03-01"), day("2025-03-31"), apart), Decimal());
}

// The limits differ only in amount, since the baseline needs just their total. Passing no mode
// stands for a plan where none was chosen.
Plan plan_with(std::optional<IncomeMode> mode, std::vector<std::string> limits) {
  Plan p;
  p.income_mode = mode;
  for (auto& monthly : limits) p.limits.push_back(Limit{"L", {"Dining"}, dec(monthly), false, std::nullopt});
  return p;
}

TEST(IncomeBaseline, LowestOfThreeTakesTheSmallestCoveredMonth) {
  // One statement spans January to March in full, but December and April only in part.
  const std::vector<Statement> statements = {covering("2024-12-20", "2025-04-19")};
  const std::vector<Transaction> rows = {
      income("PAY", "2025-01-10", "3000.00"), income("PAY", "2025-02-10", "2800.00"),
      income("PAY", "2025-03-10", "3100.00"),
      income("PAY", "2025-04-10", "100.00"),  // as_of's own month is never used
      income("PAY", "2024-12-31", "1.00"),
  };
  // The smallest of 3000, 2800 and 3100 is 2800, and 2800 - 1500.50 leaves 1299.50. The December
  // and April rows are far smaller, so using either month would show at once.
  const auto got = income_baseline(statements, lean(rows), plan_with(IncomeMode::lowest_of_three,
                                                               {"1000", "500.50"}),
                                   day("2025-04-15"));
  EXPECT_EQ(got.mode, IncomeMode::lowest_of_three);
  ASSERT_EQ(got.months.size(), 3u);
  // Amounts compare by value, so 3000 equals 3000.00 here; the JSON text below pins the decimal
  // places.
  EXPECT_EQ(got.months[0], (std::pair<std::string, std::optional<Decimal>>{"2025-01", dec("3000")}));
  EXPECT_EQ(got.months[1].first, "2025-02");
  EXPECT_EQ(got.months[2].first, "2025-03");
  EXPECT_EQ(got.baseline, dec("2800.00"));
  EXPECT_EQ(got.limits_total, dec("1500.50"));
  EXPECT_EQ(got.after_limits, dec("1299.50"));
  EXPECT_EQ(got.note, "");
  EXPECT_EQ(json::dump(json::to_value(got)),
            R"({"after_limits":"1299.50","baseline":"2800.00","limits_total":"1500.50",)"
            R"("mode":"lowest_of_three","months":[["2025-01","3000.00"],["2025-02","2800.00"],)"
            R"(["2025-03","3100.00"]],"note":""})");
}

TEST(IncomeBaseline, AMonthCoveredOnlyByTwoStatementsHasNoAmount) {
  // Together the first two statements span all of February, but neither does so alone, and the
  // third stops one day short of the 28th. January and March each lie whole within one statement.
  const std::vector<Statement> statements = {
      covering("2025-01-01", "2025-02-14"), covering("2025-02-15", "2025-03-31"),
      covering("2025-02-01", "2025-02-27")};
  const std::vector<Transaction> rows = {income("PAY", "2025-02-10", "2800.00")};
  const auto got =
      income_baseline(statements, lean(rows),
                      plan_with(IncomeMode::lowest_of_three, {}), day("2025-04-02"));
  ASSERT_EQ(got.months.size(), 3u);
  // A covered month without income is a real zero. An uncovered month has no amount, even though a
  // February row exists, and one such month is enough to leave the baseline empty.
  EXPECT_EQ(got.months[0].second, dec("0"));  // covered, no income
  EXPECT_EQ(got.months[1].second, std::nullopt);
  EXPECT_EQ(got.months[2].second, dec("0"));
  EXPECT_EQ(got.baseline, std::nullopt);
  EXPECT_EQ(got.after_limits, std::nullopt);
  EXPECT_EQ(got.note, "No statement covers all of 2025-02, so the income can't be worked out yet.");

  // Statements without both dates cover nothing; every uncovered month is named.
  Statement open;
  open.period_start = day("2024-01-01");
  const auto none = income_baseline(std::vector<Statement>{open}, lean(rows),
                                    plan_with(IncomeMode::lowest_of_three, {}), day("2025-04-02"));
  EXPECT_EQ(none.note,
            "No statement covers all of 2025-01, 2025-02, 2025-03, so the income can't be worked "
            "out yet.");
}

TEST(IncomeBaseline, LastMonthLooksAcrossTheYearAndMayBeZero) {
  const std::vector<Statement> statements = {covering("2024-12-01", "2024-12-31")};
  // Asked on 1 January, the last month is December of the year before. It is covered and has no
  // income, so the baseline is zero rather than absent, and after_limits may go below zero: 0 -
  // 250 = -250.
  const auto got = income_baseline(statements, {}, plan_with(IncomeMode::last_month, {"250"}),
                                   day("2025-01-01"));
  ASSERT_EQ(got.months.size(), 1u);
  EXPECT_EQ(got.months[0].first, "2024-12");
  EXPECT_EQ(got.baseline, Decimal());
  EXPECT_EQ(got.after_limits, dec("-250"));
}

TEST(IncomeBaseline, FixedModeUsesThePlanFigureAndLooksAtNoMonth) {
  const std::vector<Statement> statements = {covering("2024-01-01", "2025-12-31")};
  const std::vector<Transaction> rows = {income("PAY", "2025-02-10", "2800.00")};

  // A plan without a mode is treated as fixed. The statement covers every month concerned and
  // there is income in February, so an empty month list shows that neither was consulted.
  Plan p = plan_with(std::nullopt, {});
  p.income_fixed = dec("3200.00");
  auto got = income_baseline(statements, lean(rows), p, day("2025-04-15"));
  EXPECT_EQ(got.mode, IncomeMode::fixed);
  EXPECT_TRUE(got.months.empty());
  EXPECT_EQ(got.baseline, dec("3200.00"));
  EXPECT_EQ(got.limits_total, Decimal());
  EXPECT_EQ(got.after_limits, dec("3200.00"));

  // Without a figure both amounts are empty rather than zero, and the note asks for one.
  p.income_fixed.reset();
  p.income_mode = IncomeMode::fixed;
  got = income_baseline(statements, lean(rows), p, day("2025-04-15"));
  EXPECT_EQ(got.baseline, std::nullopt);
  EXPECT_EQ(got.after_limits, std::nullopt);
  EXPECT_EQ(got.note, "Set the monthly income your budget is built on.");
  EXPECT_EQ(json::dump(json::to_value(got)),
            R"({"after_limits":null,"baseline":null,"limits_total":"0","mode":"fixed",)"
            R"("months":[],"note":"Set the monthly income your budget is built on."})");

  // Other modes never read the fixed figure.
  p.income_fixed = dec("3200.00");
  p.income_mode = IncomeMode::last_month;
  // Asked in March, the last month is February, so its 2800 is the result although 3200 is still
  // set.
  EXPECT_EQ(income_baseline(statements, lean(rows), p, day("2025-03-15")).baseline, dec("2800.00"));
}

TEST(PaydayJson, DaysOfMonthOnlyWhenPaidTwiceAMonth) {
  // For a regular payer the days_of_month key is left out entirely, not written as null or an
  // empty list.
  Payday regular{day("2025-04-04"), "Acme", 14, {}};
  EXPECT_EQ(json::dump(json::to_value(regular)),
            R"({"date":"2025-04-04","every_days":14,"from":"Acme"})");
  Payday twice{day("2025-04-12"), "Acme", 15, {12, 29}};
  EXPECT_EQ(json::dump(json::to_value(twice)),
            R"({"date":"2025-04-12","days_of_month":[12,29],"every_days":15,"from":"Acme"})");
}

}  // namespace
}  // namespace vault_core::budget
