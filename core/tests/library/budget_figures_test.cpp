/*
 * Checks the budget figures computed from stored records: the week, safe to spend, trends,
 * balances, goals, debts and bills. Each test builds statements in memory, stores them with
 * put_statement, may tie one to a named account, and then asks for a figure. Most of the dated
 * figures hang on an as-of day: a day given by the caller is used as it is, otherwise the latest
 * row not after today counts, and today itself when there are no rows. All dates are passed in, so
 * results do not depend on the clock.
 */
#include "library/budget_figures.h"

#include <gtest/gtest.h>

#include "library/budget_records.h"
#include "library/profiles.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

class BudgetFigures : public testing::LibraryTest {
 protected:
  // A statement of one account with the given rows (date, amount, description).
  StoredStatement statement(std::string file_name, Kind kind,
                            std::vector<std::tuple<std::string, std::string, std::string>> rows) {
    // The result is only built here. It has no id and no effect on any figure until a test passes
    // it to put_statement. The format is pdf whatever the file name says.
    StoredStatement s;
    s.file_name = std::move(file_name);
    s.format = "pdf";
    s.kind = kind;
    for (const auto& [date, amount, description] : rows)
      s.rows.push_back({day(date), dec(amount), description, false});
    return s;
  }
  // Works on its own copy and fills the two fields that make a balance point: the closing amount,
  // dated at the period end.
  StoredStatement with_balance(StoredStatement s, std::string_view end, std::string_view closing) {
    s.period_end = day(end);
    s.closing = dec(closing);
    return s;
  }
  // Saves the profile, then the account that names it, then the link from the statement. The
  // account id is built from the length of the name, so a test that assigns two accounts needs
  // names of different lengths. A failed ASSERT leaves only this helper; the calling test goes on.
  void assign(const std::string& statement_id, const std::string& account_name) {
    profiles::Profile me;
    me.id = "me";
    me.kind = profiles::ProfileKind::me;
    me.label = "Me";
    me.people = {"Ann"};
    ASSERT_TRUE(upsert_profile(vault_, me).has_value());
    profiles::Account account;
    account.id = "acct-" + std::to_string(account_name.size());
    account.name = account_name;
    account.profile = "me";
    ASSERT_TRUE(upsert_account(vault_, account).has_value());
    ASSERT_TRUE(assign_statement(vault_, statement_id, account.id).has_value());
  }
};

TEST_F(BudgetFigures, TheWeekRunsFromTheMondayOfTheAsOfDay) {
  // 2024-03-13 is a Wednesday, 2024-03-17 a Sunday.
  const Date today = day("2024-03-13");
  // No rows are stored yet, so today is the as-of day and the week runs from its Monday, the 11th.
  auto empty = budget_week(vault_, std::nullopt, today);
  ASSERT_TRUE(empty.has_value()) << empty.error().text();
  EXPECT_EQ(format_date(empty->start), "2024-03-11");
  EXPECT_EQ(format_date(empty->end), "2024-03-13");

  put_statement(statement("march.pdf", Kind::deposit,
                          {{"2024-03-01", "-12.00", "CORNER BISTRO"},
                           {"2024-03-05", "-30.00", "GREENLEAF GROCERY"},
                           {"2024-03-20", "-9.00", "CORNER BISTRO"}}));
  struct Case {
    const char* what;
    std::optional<Date> given;
    const char* start;
    const char* end;
  };
  // In the first case the row of March 20 lies after today and is passed over, which leaves
  // Tuesday, March 5, and the week begun on the 4th. In the second, the given Sunday is also after
  // today and is used all the same: only rows are held to today.
  const Case cases[] = {
      {"rows after today do not move the day", std::nullopt, "2024-03-04", "2024-03-05"},
      {"a Sunday closes the week begun six days before", day("2024-03-17"), "2024-03-11",
       "2024-03-17"},
      {"a Monday starts its own week", day("2024-03-11"), "2024-03-11", "2024-03-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto week = budget_week(vault_, c.given, today);
    ASSERT_TRUE(week.has_value()) << week.error().text();
    EXPECT_EQ(format_date(week->start), c.start);
    EXPECT_EQ(format_date(week->end), c.end);
  }
}

TEST_F(BudgetFigures, FiguresOfNowUseTheAsOfDay) {
  put_statement(statement("march.pdf", Kind::deposit,
                          {{"2024-03-05", "-30.00", "GREENLEAF GROCERY"},
                           {"2024-04-02", "-9.00", "CORNER BISTRO"}}));
  const Date today = day("2024-03-20");
  // The April row is later than today, so the row of March 5 sets the day.
  auto safe = budget_safe(vault_, today);
  ASSERT_TRUE(safe.has_value()) << safe.error().text();
  EXPECT_EQ(format_date(safe->as_of), "2024-03-05");
  EXPECT_TRUE(safe->stale);  // 15 days after the last row
  // The window ends with the month of the as-of day and counts back, so three months up to March
  // begin in January.
  auto trend = budget_trends(vault_, 3, std::nullopt, today);
  ASSERT_TRUE(trend.has_value());
  EXPECT_EQ(trend->months, (std::vector<std::string>{"2024-01", "2024-02", "2024-03"}));
  auto later = budget_trends(vault_, 3, day("2024-04-30"), today);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->months.back(), "2024-04");
}

TEST_F(BudgetFigures, TrendsRefuseOtherCountsBeforeReadingAnything) {
  // A statement that does not read: any figure that reads the records fails on it.
  ASSERT_TRUE(vault_.put("statement", "bad.pdf", as_bytes(std::string_view("{")),
                         json::Value::object()).has_value());
  // The bad statement would give another error, so getting this one shows that the count is
  // refused before any record is read.
  for (std::uint32_t months : {0u, 4u, 24u}) {
    auto refused = budget_trends(vault_, months, std::nullopt, day("2024-03-13"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "trends cover 3, 6 or 12 months");
  }
  // Six is an accepted count, so the call reaches the unreadable statement. This confirms that the
  // record above really does make a reading fail.
  auto read = budget_trends(vault_, 6, std::nullopt, day("2024-03-13"));
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().text(), "trends cover 3, 6 or 12 months");
}

TEST_F(BudgetFigures, BalancesAreFiledByAccountNameElseFileName) {
  // Points keep the order the statements are stored in, not their dates.
  const std::string assigned =
      put_statement(with_balance(statement("s1.pdf", Kind::deposit, {}), "2024-02-29", "900.00"));
  put_statement(with_balance(statement("loose.pdf", Kind::deposit, {}), "2024-01-31", "10.00"));
  put_statement(statement("no-balance.csv", Kind::deposit, {}));
  put_statement(with_balance(statement("card.pdf", Kind::card, {}), "2024-01-31", "55.00"));
  assign(assigned, "Rainy day");

  auto balances = deposit_balances(vault_);
  ASSERT_TRUE(balances.has_value()) << balances.error().text();
  // The card is left out because only deposit statements count. A statement without a balance
  // keeps its name with an empty list, so that it can be told apart from an account nobody has
  // heard of.
  const budget::BalanceMap expected = {
      {"Rainy day", {{day("2024-02-29"), dec("900.00")}}},
      {"loose.pdf", {{day("2024-01-31"), dec("10.00")}}},
      {"no-balance.csv", {}},
  };
  EXPECT_EQ(*balances, expected);
  // Accounts offered for goals are the names in that map, including the one without a balance.
  EXPECT_EQ(goal_accounts(vault_).value(),
            (std::vector<std::string>{"Rainy day", "loose.pdf", "no-balance.csv"}));
}

TEST_F(BudgetFigures, GoalNotesSayWhatIsMissing) {
  put_statement(statement("savings.csv", Kind::deposit, {{"2024-03-01", "100.00", "DEPOSIT"}}));
  budget::Plan plan;
  // One goal for each gap: an account with statements but no closing balance, an account with no
  // statements, and a debt goal while the plan has no monthly amount.
  plan.goals = {{"Holiday", budget::GoalKind::savings, dec("1000"), day("2024-12-31"), "savings.csv"},
                {"Car", budget::GoalKind::savings, dec("5000"), day("2025-06-30"), "elsewhere"},
                {"Debt free", budget::GoalKind::debt, dec("0"), day("2026-01-31"), ""}};
  plan.debts = {{"Visa", dec("1200.00"), dec("20"), dec("50")}};
  ASSERT_TRUE(save_budget_plan(vault_, plan).has_value());

  auto goals = budget_goals(vault_, day("2024-03-13"));
  ASSERT_TRUE(goals.has_value()) << goals.error().text();
  ASSERT_EQ(goals->size(), 3u);
  EXPECT_EQ((*goals)[0].note,
            "'savings.csv' has statements, but none with a closing balance yet. Add the balances "
            "on the Statements tab.");
  EXPECT_EQ((*goals)[1].note, "No statements for 'elsewhere' yet.");
  EXPECT_EQ((*goals)[2].debt_free, std::nullopt);  // debts but no monthly amount
  EXPECT_EQ((*goals)[2].note, "Set up the debt payoff plan to see this.");

  // Without interest, two payments of 600 would clear the 1200 in May. The interest, about 20 in
  // the first month, leaves a small remainder, so June is the last month. That is well before the
  // goal's date in January 2026.
  plan.debt_monthly = dec("600");
  ASSERT_TRUE(save_budget_plan(vault_, plan).has_value());
  goals = budget_goals(vault_, day("2024-03-13"));
  ASSERT_TRUE(goals.has_value());
  // Paid from April, the month after today's: 1200 at 20 % a year takes three months.
  EXPECT_EQ((*goals)[2].debt_free, "2024-06");
  EXPECT_EQ((*goals)[2].on_track, true);
}

// Statements with the same file name count as one card here, since none is assigned to an account.
// The latest one is picked before its balance is looked at: the card paid down to 0.00 is not
// suggested at its earlier 80.00. A negative balance, which is money owed to the holder, gives no
// debt, and neither does a deposit account.
TEST_F(BudgetFigures, DebtSuggestionsTakeEachCardsLatestStatement) {
  // Two statements of one card with the same period end: the one stored under the lower id
  // wins, whichever was put first.
  const std::string a =
      put_statement(with_balance(statement("visa.pdf", Kind::card, {}), "2024-02-29", "300.00"));
  const std::string b =
      put_statement(with_balance(statement("visa.pdf", Kind::card, {}), "2024-02-29", "450.00"));
  put_statement(with_balance(statement("visa.pdf", Kind::card, {}), "2024-01-31", "999.00"));
  put_statement(with_balance(statement("paid.pdf", Kind::card, {}), "2024-01-31", "80.00"));
  put_statement(with_balance(statement("paid.pdf", Kind::card, {}), "2024-02-29", "0.00"));
  put_statement(with_balance(statement("credit.pdf", Kind::card, {}), "2024-02-29", "-5.00"));
  put_statement(with_balance(statement("bank.pdf", Kind::deposit, {}), "2024-02-29", "700.00"));

  auto debts = debt_suggestions(vault_);
  ASSERT_TRUE(debts.has_value()) << debts.error().text();
  // The ids are not known beforehand, so the expected amount is chosen by comparing them at run
  // time.
  const std::vector<budget::Debt> expected = {
      {"visa.pdf", a < b ? dec("300.00") : dec("450.00"), dec("0"), dec("0")}};
  EXPECT_EQ(*debts, expected);
}

TEST_F(BudgetFigures, BillsNameTheAccountOfTheirStatement) {
  // Gives a row in the form statement() takes, so that the three charges differ in their date
  // alone.
  const auto netflix = [](const char* date) {
    return std::tuple<std::string, std::string, std::string>{date, "-15.99", "NETFLIX.COM"};
  };
  const std::string card = put_statement(statement(
      "card.pdf", Kind::card, {netflix("2024-01-05"), netflix("2024-02-05"), netflix("2024-03-05")}));
  put_statement(statement("other.pdf", Kind::card,
                          {{"2024-01-09", "-41.00", "CITY WATER"},
                           {"2024-02-09", "-41.00", "CITY WATER"},
                           {"2024-03-09", "-41.00", "CITY WATER"}}));
  assign(card, "Everyday card");

  auto bills = budget_bills(vault_);
  ASSERT_TRUE(bills.has_value()) << bills.error().text();
  ASSERT_EQ(bills->size(), 2u);
  EXPECT_EQ((*bills)[0].account, "Everyday card");
  // An unassigned statement leaves the account of its bill empty. The file name does not step in
  // here as it does for balances.
  EXPECT_EQ((*bills)[1].account, "");
  // The last charge was on March 5, so the next is expected on the same day of April.
  EXPECT_EQ(format_date((*bills)[0].next), "2024-04-05");

  // Safe to spend counts the same bills.
  auto safe = budget_safe(vault_, day("2024-03-10"));
  ASSERT_TRUE(safe.has_value()) << safe.error().text();
  EXPECT_EQ(format_date(safe->as_of), "2024-03-09");
}

}  // namespace
}  // namespace vault_core::library
