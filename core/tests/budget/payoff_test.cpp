/*
 * Feeds small debt lists, a monthly amount and a strategy to payoff, then compares the schedule,
 * the per-debt results and the totals with exact decimals. Interest is a twelfth of the yearly
 * rate, rounded to the cent and added before that month's payment; each owing debt gets its
 * minimum and the strategy decides where the rest goes. Failures come back as an error whose text
 * is compared word for word, so rewording a message breaks these tests. The last tests cover the
 * JSON form, the month text and the debts suggested from card balances.
 */
#include "budget/payoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/figures_json.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::dec;
using testing::decs;

// Amounts are passed as text so that each case holds exact decimals, including the number of
// places written, which the JSON test depends on. The rate is a yearly percentage: "12" charges 1%
// a month.
Debt debt(std::string name, std::string_view balance, std::string_view apr,
          std::string_view minimum) {
  return Debt{std::move(name), dec(balance), dec(apr), dec(minimum)};
}

// The first schedule row falls in this month itself, not the next one, so a plan of n months ends
// n - 1 months after March 2025.
const Date kStart = *make_date(2025, 3, 15);

TEST(Payoff, OneDebtPaidDownMonthByMonth) {
  const std::vector<Debt> debts = {debt("Card", "1000", "12", "0")};
  auto plan = payoff(debts, dec("100"), Strategy::avalanche, kStart);
  // ASSERT ends the test here on a refusal, so the lines below never dereference a plan that isn't
  // there. The error text is printed to show why.
  ASSERT_TRUE(plan.has_value()) << plan.error().text();
  EXPECT_EQ(plan->months, 11u);
  ASSERT_EQ(plan->schedule.size(), 11u);
  EXPECT_EQ(plan->schedule[0].month, "2025-03");
  EXPECT_EQ(plan->schedule[0].interest, dec("10"));
  // 1000 at 1% a month owes 1010, less 100 leaves 910. Interest is added before the payment; the
  // other order would leave 909.
  EXPECT_EQ(plan->schedule[0].balances, decs({"910"}));
  EXPECT_EQ(plan->schedule[1].interest, dec("9.10"));
  EXPECT_EQ(plan->schedule[1].balances, decs({"819.10"}));
  EXPECT_EQ(plan->schedule[10].month, "2026-01");
  // The balance is 58.40 by now; 1% of it is 0.584, which rounds down to 0.58. The last payment is
  // what is owed, 58.98, not the full 100.
  EXPECT_EQ(plan->schedule[10].interest, dec("0.58"));
  EXPECT_EQ(plan->schedule[10].paid, dec("58.98"));
  EXPECT_EQ(plan->schedule[10].balances, decs({"0"}));
  // This equals the last payment because the ten payments of 100 before it add up to exactly the
  // 1000 borrowed.
  EXPECT_EQ(plan->total_interest, dec("58.98"));
  EXPECT_EQ(plan->total_paid, dec("1058.98"));
  EXPECT_EQ(plan->debt_free, "2026-01");
  ASSERT_EQ(plan->debts.size(), 1u);
  EXPECT_EQ(plan->debts[0], (DebtResult{"Card", 11, "2026-01", dec("58.98")}));
}

TEST(Payoff, SnowballAndAvalancheOrderTheExtraDifferently) {
  // The larger debt has the higher rate, so the strategies pick different targets: snowball takes
  // the smaller balance, avalanche the higher rate.
  const std::vector<Debt> debts = {debt("Store card", "500", "20", "25"),
                                   debt("Car loan", "300", "10", "25")};
  struct Case {
    Strategy strategy;
    std::vector<Decimal> after_first;
    std::uint32_t store_after, car_after;
    const char* interest;
    const char* paid;
  };
  // Month one owes 508.33 and 302.50 with interest. The minimums take 50 of the 150, and the other
  // 100 goes to the car loan under snowball (302.50 - 125 = 177.50) or to the store card under
  // avalanche (508.33 - 125 = 383.33).
  const Case cases[] = {
      {Strategy::snowball, decs({"483.33", "177.50"}), 6, 3, "40.30", "840.30"},
      {Strategy::avalanche, decs({"383.33", "277.50"}), 5, 6, "33.18", "833.18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.strategy)));
    auto plan = payoff(debts, dec("150"), c.strategy, kStart);
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    EXPECT_EQ(plan->strategy, c.strategy);
    // Each debt's interest is rounded on its own and then added: 8.33 + 2.50.
    EXPECT_EQ(plan->schedule[0].interest, dec("10.83"));
    EXPECT_EQ(plan->schedule[0].paid, dec("150"));
    EXPECT_EQ(plan->schedule[0].balances, c.after_first);
    EXPECT_EQ(plan->debts[0].paid_off_after, c.store_after);
    EXPECT_EQ(plan->debts[1].paid_off_after, c.car_after);
    // Both strategies take six months here, so the difference shows in the interest and in when
    // each debt clears, not in the end date.
    EXPECT_EQ(plan->months, 6u);
    EXPECT_EQ(plan->debt_free, "2025-08");
    EXPECT_EQ(plan->total_interest, dec(c.interest));
    EXPECT_EQ(plan->total_paid, dec(c.paid));
    // Five full payments make 750, which leaves 90.30 for snowball and 83.18 for avalanche in the
    // sixth month.
    EXPECT_LT(plan->schedule.back().paid, dec("150"));
  }
}

TEST(Payoff, AvalancheTiesGoToTheSmallerBalanceThenTheEarlierDebt) {
  // Same rate: the smaller balance gets the extra.
  {
    const std::vector<Debt> debts = {debt("A", "400", "12", "0"), debt("B", "200", "12", "0")};
    auto plan = payoff(debts, dec("50"), Strategy::avalanche, kStart);
    ASSERT_TRUE(plan.has_value());
    // A only gains its interest, 400 to 404, while B goes from 202 to 152. List order alone would
    // have picked A.
    EXPECT_EQ(plan->schedule[0].balances, decs({"404", "152"}));
  }
  // Same rate and balance: the earlier in the list.
  {
    const std::vector<Debt> debts = {debt("A", "200", "12", "0"), debt("B", "200", "12", "0")};
    auto plan = payoff(debts, dec("50"), Strategy::avalanche, kStart);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->schedule[0].balances, decs({"152", "202"}));
  }
}

TEST(Payoff, InterestRoundsHalfACentUp) {
  // 6 at 1% a year is 0.005 for one month, exactly half a cent. Rounding down, or half to even,
  // would charge nothing.
  const std::vector<Debt> debts = {debt("Small", "6", "1", "0")};
  auto plan = payoff(debts, dec("10"), Strategy::snowball, kStart);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->schedule[0].interest, dec("0.01"));
  EXPECT_EQ(plan->schedule[0].paid, dec("6.01"));
  EXPECT_EQ(plan->total_paid, dec("6.01"));
}

TEST(Payoff, DebtsAtZeroNeedNoMonthAndNoMinimum) {
  // The minimum of 50 on a debt at zero is not asked for, so a monthly amount of 0 is accepted.
  // "0.00" counts as zero just like "0".
  const std::vector<Debt> zero = {debt("A", "0", "10", "50"), debt("B", "0.00", "5", "0")};
  auto plan = payoff(zero, dec("0"), Strategy::avalanche, kStart);
  ASSERT_TRUE(plan.has_value()) << plan.error().text();
  EXPECT_EQ(plan->months, 0u);
  EXPECT_TRUE(plan->schedule.empty());
  // With no months to run, the start month serves as the debt-free month, for the plan and for
  // each debt.
  EXPECT_EQ(plan->debt_free, "2025-03");
  EXPECT_TRUE(plan->total_interest.is_zero());
  EXPECT_TRUE(plan->total_paid.is_zero());
  for (const DebtResult& d : plan->debts) {
    EXPECT_EQ(d.paid_off_after, 0u);
    EXPECT_EQ(d.paid_off, "2025-03");
  }

  // Only the owing debt's minimum is required.
  const std::vector<Debt> mixed = {debt("Paid", "0", "10", "50"), debt("Owing", "100", "0", "20")};
  // The minimum counts as covered when the amount equals it; a cent less is refused. The message
  // quotes both figures.
  EXPECT_TRUE(payoff(mixed, dec("20"), Strategy::snowball, kStart).has_value());
  EXPECT_EQ(payoff(mixed, dec("19.99"), Strategy::snowball, kStart).error().text(),
            "the monthly amount (19.99) is less than the minimum payments (20)");
}

TEST(Payoff, MinimumAboveTheBalancePaysOnlyTheBalanceAndFreesTheRest) {
  // A owes 10 with a minimum of 30; the 20 not needed goes to B (minimum 0) as extra.
  const std::vector<Debt> debts = {debt("A", "10", "0", "30"), debt("B", "100", "0", "0")};
  auto plan = payoff(debts, dec("30"), Strategy::avalanche, kStart);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->schedule[0].balances, decs({"0", "80"}));
  // Paid off in the first month counts as 1; 0 is kept for debts that owed nothing at the start.
  EXPECT_EQ(plan->debts[0].paid_off_after, 1u);
}

TEST(Payoff, SixHundredMonthsIsTheLimit) {
  const std::vector<Debt> debts = {debt("Loan", "10000", "0", "0")};
  // 10000 / 16 is 625 months, past the limit of 600.
  EXPECT_EQ(payoff(debts, dec("16"), Strategy::avalanche, kStart).error().text(),
            "these debts would take more than 50 years at this amount; raise the monthly amount");
  auto plan = payoff(debts, dec("16.67"), Strategy::avalanche, kStart);
  ASSERT_TRUE(plan.has_value()) << plan.error().text();
  EXPECT_EQ(plan->months, 600u);
  // 599 payments of 16.67 make 9985.33, so month 600 pays the 14.67 left. Exactly 600 months is
  // still allowed.
  EXPECT_EQ(plan->schedule.back().paid, dec("14.67"));
  EXPECT_EQ(plan->debt_free, "2075-02");
}

TEST(Payoff, Refusals) {
  struct Case {
    const char* what;
    std::vector<Debt> debts;
    const char* monthly;
    const char* message;
  };
  // A value that parses on its own, so the refusals using it come from the arithmetic on it and
  // not from reading the text.
  const std::string huge = "79228162514264337593543950335";
  // The expected message also fixes which check wins when several could apply. Negative figures
  // are named by list order, so 'Bad' is reported for its rate before 'Worse' for its balance.
  // Minimums that overflow when added give the too-large message, although 1 is also below them. A
  // payment equal to the first month's interest (1200 at 1% is 12) is refused, since the balance
  // would never fall.
  const Case cases[] = {
      {"no debts", {}, "100", "add at least one debt"},
      {"first negative debt named",
       {debt("Fine", "1", "1", "0"), debt("Bad", "1", "-1", "0"), debt("Worse", "-1", "0", "0")},
       "100",
       "'Bad': amounts can't be negative"},
      {"negative minimum", {debt("M", "1", "1", "-0.01")}, "100", "'M': amounts can't be negative"},
      {"below the minimums",
       {debt("A", "100", "0", "25"), debt("B", "100", "0", "25")},
       "40",
       "the monthly amount (40) is less than the minimum payments (50)"},
      {"negative amount", {debt("A", "100", "0", "0")}, "-1",
       "the monthly amount (-1) is less than the minimum payments (0)"},
      {"amount equal to the first interest",
       {debt("A", "1200", "12", "0")},
       "12",
       "the monthly amount doesn't cover the interest, so the debts would never be paid off"},
      {"nothing paid",
       {debt("A", "100", "0", "0")},
       "0",
       "the monthly amount doesn't cover the interest, so the debts would never be paid off"},
      {"interest past the decimal range",
       {debt("A", huge, "100", "0")},
       "1",
       "these amounts are too large to plan; check the balances and rates"},
      {"rate past the decimal range",
       {debt("A", "1000000", huge, "0")},
       "1",
       "these amounts are too large to plan; check the balances and rates"},
      {"minimums past the decimal range",
       {debt("A", "1", "0", huge), debt("B", "1", "0", huge)},
       "1",
       "these amounts are too large to plan; check the balances and rates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = payoff(c.debts, dec(c.monthly), Strategy::avalanche, kStart);
    // A case that is wrongly accepted ends the whole test here, so the cases after it are not run;
    // a wrong message lets the loop go on.
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().text(), c.message);
  }
}

TEST(Payoff, GrowingBalanceIsRefusedNotOverflowed) {
  // The first month pays more than its interest, but the extra clears the cheap debt while the
  // dear one grows by more than the whole amount each month from then on.
  const std::vector<Debt> debts = {debt("Cheap", "10000000", "0", "0"),
                                   debt("Dear", "20000000", "1000", "0")};
  // Dear's first interest is about 16.67 million, just under the 17 million paid. Cheap takes 10
  // million of that, so Dear ends the month near 29.67 million and next charges about 24.7
  // million, more than the payment. The balance then grows until the decimal range runs out, which
  // must end in an error.
  auto plan = payoff(debts, dec("17000000"), Strategy::snowball, kStart);
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().text(),
            "these amounts are too large to plan; check the balances and rates");
}

TEST(Payoff, DebtCountIsBounded) {
  // The debts share one name, so names need not be unique here. The amount of 1000 covers them
  // all, which leaves the count as the only reason for the refusal below.
  std::vector<Debt> debts(kMaxPayoffDebts, debt("D", "1", "0", "0"));
  EXPECT_TRUE(payoff(debts, dec("1000"), Strategy::snowball, kStart).has_value());
  debts.push_back(debt("One more", "1", "0", "0"));
  EXPECT_EQ(payoff(debts, dec("1000"), Strategy::snowball, kStart).error().text(),
            "a payoff plan takes at most 100 debts");
}

TEST(Payoff, BothStrategiesStopAtTheFirstRefusal) {
  const std::vector<Debt> debts = {debt("Store card", "500", "20", "25"),
                                   debt("Car loan", "300", "10", "25")};
  auto both = payoff_both(debts, dec("150"), kStart);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->snowball.strategy, Strategy::snowball);
  EXPECT_EQ(both->avalanche.total_interest, dec("33.18"));
  // The refusal comes back as the plain message of a single plan, without naming a strategy.
  EXPECT_EQ(payoff_both(debts, dec("40"), kStart).error().text(),
            "the monthly amount (40) is less than the minimum payments (50)");
}

TEST(Payoff, JsonAnswerHasEveryFieldWithSortedKeys) {
  const std::vector<Debt> debts = {debt("Card", "100", "0", "0")};
  auto plan = payoff(debts, dec("60.00"), Strategy::snowball, kStart);
  ASSERT_TRUE(plan.has_value());
  // A zero rate charges "0" on a whole balance and "0.00" once the balance carries cents.
  EXPECT_EQ(json::dump(json::to_value(*plan)),
            R"({"debt_free":"2025-04","debts":[{"interest":"0.00","name":"Card",)"
            R"("paid_off":"2025-04","paid_off_after":2}],"months":2,"schedule":[{"balances":)"
            R"(["40.00"],"interest":"0","month":"2025-03","paid":"60.00"},{"balances":["0.00"],)"
            R"("interest":"0.00","month":"2025-04","paid":"40.00"}],"strategy":"snowball",)"
            R"("total_interest":"0.00","total_paid":"100.00"})");
}

TEST(MonthText, AnyIndex) {
  // The index is year * 12 + month - 1, so 2025 * 12 + 2 gives 24302 for March. Negative indexes
  // round down: -1 is December of year -1, not a month of year 0. Years are padded to four digits
  // but may grow longer.
  const std::pair<std::int64_t, const char*> cases[] = {
      {24302, "2025-03"}, {24311, "2025-12"}, {24312, "2026-01"}, {0, "0000-01"},
      {-1, "-0001-12"},   {99 * 12, "0099-01"}, {1200000 * 12 + 5, "1200000-06"},
  };
  for (const auto& [index, text] : cases) EXPECT_EQ(month_text(index), text) << index;
}

TEST(SuggestDebts, LatestCardBalancePerNameAboveZero) {
  const std::vector<CardBalance> balances = {
      {"Visa", *make_date(2025, 3, 31), dec("120.50")},
      {"Visa", *make_date(2025, 4, 30), dec("210.00")},
      {"Amex", *make_date(2025, 4, 30), dec("300")},
      {"Amex", *make_date(2025, 4, 30), dec("999")},  // not strictly later: ignored
      {"Paid off", *make_date(2025, 2, 28), dec("50")},
      {"Paid off", *make_date(2025, 3, 31), dec("0")},
      {"In credit", *make_date(2025, 3, 31), dec("-12")},
      {"Visa", *make_date(2025, 2, 28), dec("999")},  // older: ignored
  };
  // Amex comes first although Visa leads the input, so the result does not follow input order.
  // Names whose latest balance is zero or negative drop out, even if an earlier one was owing.
  // Rate and minimum are set to 0 because a card balance carries neither.
  EXPECT_EQ(suggest_debts(balances),
            (std::vector<Debt>{debt("Amex", "300", "0", "0"), debt("Visa", "210.00", "0", "0")}));
}

}  // namespace
}  // namespace vault_core::budget
