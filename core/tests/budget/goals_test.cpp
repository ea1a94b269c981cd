/*
 * Checks how savings and debt goals are measured against the month they are due. Small balance
 * histories go straight into savings_progress and payoff months into debt_progress; goal_progress
 * then runs both kinds through one list, picking each savings goal's history by its account name.
 * plan_debt_free is tested apart and returns a payoff month in the same "YYYY-MM" form that the
 * debt side takes. The day of asking is passed in each time, so no expected figure depends on the
 * clock.
 */
#include "budget/goals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/figures_json.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;

Goal savings(std::string_view target, Date by, std::string account = "Savings") {
  return Goal{"Holiday", GoalKind::savings, dec(target), by, std::move(account)};
}

// The points keep the order they are written in, so a test can hand over an unsorted history.
std::vector<BalancePoint> points(std::initializer_list<std::pair<Date, std::string_view>> list) {
  std::vector<BalancePoint> out;
  for (const auto& [d, a] : list) out.emplace_back(d, dec(a));
  return out;
}

TEST(SavingsProgress, PaceBehindTheNeededAmount) {
  const auto pts = points({{day(2025, 1, 31), "1000"},
                           {day(2025, 2, 28), "1300"},
                           {day(2025, 3, 31), "1600"},
                           {day(2025, 4, 30), "1900"}});
  // The latest point, 30 April, is used although the question is asked on 10 April. The pace is
  // (1900 - 1000) / 3 months = 300 and the need is 3100 / 8 = 387.5. At 300 a month the missing
  // 3100 takes 10.33 months, rounded up to 11, which leads from April 2025 to March 2026, past the
  // December target.
  const GoalProgress p =
      savings_progress(savings("5000", day(2025, 12, 31)), pts, day(2025, 4, 10));
  EXPECT_EQ(p.name, "Holiday");
  EXPECT_EQ(p.kind, GoalKind::savings);
  EXPECT_EQ(p.saved, dec("1900"));
  EXPECT_EQ(p.as_of, day(2025, 4, 30));
  EXPECT_EQ(p.remaining, dec("3100"));
  EXPECT_EQ(p.months_left, 8);
  EXPECT_EQ(p.per_month_needed.to_string(), "387.5");
  EXPECT_EQ(p.recent_per_month, dec("300.00"));
  EXPECT_EQ(p.reached_at_pace, "2026-03");
  // on_track is an optional, so this comparison also fails when no answer was given at all.
  EXPECT_EQ(p.on_track, false);
  EXPECT_EQ(p.note, "");
  EXPECT_EQ(p.debt_free, std::nullopt);
}

TEST(SavingsProgress, Outcomes) {
  struct Case {
    const char* what;
    std::vector<BalancePoint> points;
    const char* target;
    std::optional<Decimal> recent;
    std::optional<std::string> reached;
    std::optional<bool> on_track;
    const char* note;
  };
  const Date by = day(2025, 12, 31);
  // In the first case 4000 to 5200 over two months gives 600, and the month reached is that of the
  // latest point. In the second, (1300 - 1000) / 3 = 100, where all five points would give 325;
  // the missing 800 then takes eight months from May. A falling balance has a pace but no month
  // reached, and is off track rather than unknown. On track, 200 / 300 rounds up to one month
  // after April.
  const Case cases[] = {
      {"reached: given order among points is sorted by date",
       points({{day(2025, 5, 31), "5200"}, {day(2025, 3, 31), "4000"}}),
       "5000", dec("600"), "2025-05", true, "Reached."},
      {"five points: the pace runs from the second to the fifth",
       points({{day(2025, 1, 31), "0"},
               {day(2025, 2, 28), "1000"},
               {day(2025, 3, 31), "1100"},
               {day(2025, 4, 30), "1200"},
               {day(2025, 5, 31), "1300"}}),
       "2100", dec("100"), "2026-01", false, ""},
      {"two points in one month: no pace",
       points({{day(2025, 5, 1), "100"}, {day(2025, 5, 31), "200"}}),
       "1000", std::nullopt, std::nullopt, std::nullopt, ""},
      {"one point: no pace",
       points({{day(2025, 5, 1), "100"}}),
       "1000", std::nullopt, std::nullopt, std::nullopt, ""},
      {"falling balance",
       points({{day(2025, 3, 31), "500"}, {day(2025, 5, 31), "300"}}),
       "1000", dec("-100"), std::nullopt, false, ""},
      {"on track, the last month rounded up",
       points({{day(2025, 3, 31), "500"}, {day(2025, 4, 30), "800"}}),
       "1000", dec("300"), "2025-05", true, ""},
      {"no points",
       {},
       "1000", std::nullopt, std::nullopt, std::nullopt, "No statements for 'Savings' yet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GoalProgress p = savings_progress(savings(c.target, by), c.points, day(2025, 5, 15));
    EXPECT_EQ(p.recent_per_month, c.recent);
    EXPECT_EQ(p.reached_at_pace, c.reached);
    EXPECT_EQ(p.on_track, c.on_track);
    EXPECT_EQ(p.note, c.note);
  }
}

TEST(SavingsProgress, NeededEachMonth) {
  struct Case {
    const char* target;
    Date by;
    std::int32_t months_left;
    const char* needed;
  };
  // Months are counted from calendar month to calendar month whatever the day, so 15 May to 1
  // August is 3. With no months left the whole remainder is needed at once, and nothing is divided
  // by zero. 0.05 / 2 = 0.025 is rounded up to 0.03.
  const Date asked = day(2025, 5, 15);
  const Case cases[] = {
      {"100", day(2025, 8, 1), 3, "33.33"},
      {"0.05", day(2025, 7, 31), 2, "0.03"},
      {"250", day(2025, 5, 1), 0, "250"},     // the month asked
      {"250", day(2024, 1, 1), 0, "250"},     // already past
      {"1200", day(2026, 5, 1), 12, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Without any points nothing is subtracted, so the remainder equals the full target.
    const GoalProgress p = savings_progress(savings(c.target, c.by), {}, asked);
    EXPECT_EQ(p.remaining, dec(c.target));
    EXPECT_EQ(p.months_left, c.months_left);
    EXPECT_EQ(p.per_month_needed.to_string(), c.needed);
  }
}

TEST(SavingsProgress, FarOffFiguresStayBounded) {
  // A pace of a cent a month toward a huge target: the month count does not fit 32 bits.
  const auto slow = points({{day(2025, 1, 31), "0"}, {day(2025, 2, 28), "0.01"}});
  // The missing 99999999999.99 at 0.01 a month is 9999999999999 months. No month can be named, yet
  // the goal is still off track rather than unknown.
  GoalProgress p = savings_progress(savings("100000000000", day(9999, 12, 31)), slow,
                                    day(2025, 3, 1));
  EXPECT_EQ(p.recent_per_month, dec("0.01"));
  EXPECT_EQ(p.reached_at_pace, std::nullopt);
  EXPECT_EQ(p.on_track, false);

  // Just inside 32 bits (2147483646 months from February 2025), far past the years a date holds.
  const auto steady = points({{day(2025, 1, 31), "0"}, {day(2025, 2, 28), "1"}});
  // With February 2025 as month 2025 * 12 + 1 = 24301, adding 2147483646 gives 2147507947, a sum
  // that no longer fits a signed 32-bit integer. Divided by 12 it is 178958995 with 7 left over,
  // which is August.
  p = savings_progress(savings("2147483647", day(2025, 12, 31)), steady, day(2025, 3, 1));
  EXPECT_EQ(p.reached_at_pace, "178958995-08");

  // A balance far below zero against a huge target cannot give a difference.
  const std::string huge = "79228162514264337593543950335";
  const auto overdrawn = points({{day(2025, 1, 31), "-" + huge}});
  // The missing amount would be twice the target. When it can't be formed, remaining falls back to
  // the target and on_track stays empty.
  p = savings_progress(savings(huge, day(2025, 12, 31)), overdrawn, day(2025, 3, 1));
  EXPECT_EQ(p.remaining, dec(huge));
  EXPECT_EQ(p.on_track, std::nullopt);
  EXPECT_EQ(p.note, "The balance is too far below the target to work out what is missing.");
}

TEST(DebtProgress, AgainstThePayoffMonth) {
  const Goal goal{"Debt free", GoalKind::debt, dec("0"), day(2026, 6, 30), ""};
  const Date asked = day(2025, 5, 15);
  // Being debt free in the due month itself is still on time; one month later is not.
  GoalProgress p = debt_progress(goal, "2026-06", asked);
  EXPECT_EQ(p.on_track, true);
  EXPECT_EQ(p.debt_free, "2026-06");
  EXPECT_EQ(p.months_left, 13);
  EXPECT_EQ(p.note, "");
  EXPECT_EQ(debt_progress(goal, "2026-07", asked).on_track, false);
  p = debt_progress(goal, std::nullopt, asked);
  EXPECT_EQ(p.on_track, std::nullopt);
  EXPECT_EQ(p.debt_free, std::nullopt);
  EXPECT_EQ(p.note, "Set up the debt payoff plan to see this.");
  EXPECT_TRUE(p.target.is_zero() && p.remaining.is_zero() && p.per_month_needed.is_zero());
  EXPECT_EQ(p.saved, std::nullopt);
}

TEST(GoalProgressList, EachGoalInOrderWithItsAccount) {
  const std::vector<Goal> goals = {
      savings("1000", day(2025, 12, 31), "Savings"),
      savings("1000", day(2025, 12, 31), "Empty"),
      savings("1000", day(2025, 12, 31), "Unknown"),
      Goal{"Debt free", GoalKind::debt, dec("0"), day(2026, 6, 30), ""},
  };
  // "Empty" is a key without points and "Unknown" is no key at all. The two get different notes,
  // so a lookup must not treat them alike.
  const BalanceMap balances = {
      {"Savings", points({{day(2025, 4, 30), "400"}})},
      {"Empty", {}},
  };
  const auto list = goal_progress(goals, balances, std::string("2026-01"), day(2025, 5, 15));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].saved, dec("400"));
  EXPECT_EQ(list[0].remaining, dec("600"));
  EXPECT_EQ(list[1].note,
            "'Empty' has statements, but none with a closing balance yet. Add the balances on "
            "the Statements tab.");
  EXPECT_EQ(list[2].note, "No statements for 'Unknown' yet.");
  EXPECT_EQ(list[3].on_track, true);
}

TEST(PlanDebtFree, RunsThePlansOwnDebtsFromNextMonth) {
  Plan plan;
  const Date asked = day(2025, 2, 20);
  EXPECT_EQ(plan_debt_free(plan, asked), std::nullopt);
  // At 12 percent a year, 1000 bears about 10 of interest in the first month. Paying 100 clears it
  // with the eleventh payment, while paying 10 would never bring the balance down.
  plan.debts = {Debt{"Card", dec("1000"), dec("12"), dec("0")}};
  EXPECT_EQ(plan_debt_free(plan, asked), std::nullopt);  // no monthly amount
  plan.debt_monthly = dec("100");
  EXPECT_EQ(plan_debt_free(plan, asked), "2026-01");     // 11 months from March
  plan.debt_monthly = dec("10");
  EXPECT_EQ(plan_debt_free(plan, asked), std::nullopt);  // refused: below the interest
  // The last month a date can hold still has a month after it.
  plan.debt_monthly = dec("100");
  // The first payment falls in January 32768 and the eleventh in November, so the month must be
  // worked out without building a date.
  EXPECT_EQ(plan_debt_free(plan, day(32767, 12, 31)), "32768-11");
}

TEST(GoalProgressJson, NullsAreWritten) {
  const Goal goal{"Debt free", GoalKind::debt, dec("0"), day(2026, 6, 30), ""};
  // Absent figures are written as null instead of being left out, so the set of keys stays the
  // same for both kinds of goal.
  EXPECT_EQ(json::dump(json::to_value(debt_progress(goal, std::nullopt, day(2025, 5, 15)))),
            R"({"as_of":null,"by":"2026-06-30","debt_free":null,"kind":"debt","months_left":13,)"
            R"("name":"Debt free","note":"Set up the debt payoff plan to see this.",)"
            R"("on_track":null,"per_month_needed":"0","reached_at_pace":null,)"
            R"("recent_per_month":null,"remaining":"0","saved":null,"target":"0"})");
}

}  // namespace
}  // namespace vault_core::budget
