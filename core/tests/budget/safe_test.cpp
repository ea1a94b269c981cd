/*
 * Checks safe_to_spend_on, which takes a week's limits, the known bills, an optional payday and
 * today's date, and works out what can be spent before that payday. Money left in the limits, less
 * the bills due between the week's end and payday, gives the safe amount. Without a payday there
 * is no safe amount and a note says why. The result's JSON form is checked too, including which
 * fields are null or absent.
 */
#include "budget/safe.h"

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

// The start is the Monday of the week holding the end date, so a week ending on Wednesday
// 2025-03-12 starts on 2025-03-10. Only the name and the month's remainder are set on each limit.
Week week_ending(std::string_view end, std::vector<std::pair<std::string, std::string>> left) {
  Week w;
  w.end = day(end);
  w.start = week_monday(w.end);
  for (auto& [name, amount] : left) {
    LimitRow row;
    row.name = name;
    row.left_this_month = dec(amount);
    w.limits.push_back(row);
  }
  return w;
}

Bill bill(std::string merchant, std::string_view next, std::string_view amount,
          std::string account = "") {
  Bill b;
  b.merchant = std::move(merchant);
  b.next = day(next);
  b.amount = dec(amount);
  b.account = std::move(account);
  return b;
}

// Fourteen days between paydays; the JSON shows this as every_days.
Payday payday_on(std::string_view date) { return Payday{day(date), "Acme", 14, {}}; }

TEST(SafeToSpend, MoneyLeftLessTheBillsDueBeforePayday) {
  // One limit of each kind: with money left, overspent, and exactly used up. Fun's -12.50 is not
  // taken off the 600; it is listed as 12.50 overspent. Home at zero appears in neither figure.
  const Week w = week_ending("2025-03-12", {{"Food", "400.00"},
                                            {"Fun", "-12.50"},
                                            {"Home", "0.00"},
                                            {"Travel", "200"}});
  const std::vector<Bill> bills = {
      bill("Netflix", "2025-03-12", "15.99"),         // on the week's end: not due
      bill("Rent", "2025-03-13", "900.00", "Joint"),  // the day after
      bill("Gym", "2025-03-27", "30"),                // the day before payday
      bill("Water", "2025-03-28", "40.00"),           // on payday: not due
  };
  // Today is two days after the week's end, yet the rent of the 13th still counts: bills are
  // measured from the week's end, not from today, because the limits know of spending only up to
  // then.
  const auto got = safe_to_spend_on(w, bills, payday_on("2025-03-28"), day("2025-03-14"));
  EXPECT_EQ(got.as_of, day("2025-03-12"));
  EXPECT_EQ(got.money_left, dec("600"));
  EXPECT_EQ(got.overspent, (std::vector<std::pair<std::string, Decimal>>{{"Fun", dec("12.50")}}));
  ASSERT_EQ(got.bills_due.size(), 2u);
  EXPECT_EQ(got.bills_total, dec("930"));
  // 600 - 930. A shortfall stays negative and is not cut off at zero.
  EXPECT_EQ(got.safe, dec("-330"));
  EXPECT_EQ(got.note, "");
  EXPECT_FALSE(got.stale);
  // The account is added to a bill's name only where there is one, so Gym stands alone. Totals
  // carry cents even though Gym's "30" does not.
  EXPECT_EQ(json::dump(json::to_value(got)),
            R"j({"as_of":"2025-03-12","bills_due":[["Rent (Joint)","2025-03-13","900.00"],)j"
            R"(["Gym","2025-03-27","30"]],"bills_total":"930.00","money_left":"600.00",)"
            R"("note":"","overspent":[["Fun","12.50"]],)"
            R"("payday":{"date":"2025-03-28","every_days":14,"from":"Acme"},"safe":"-330.00",)"
            R"("stale":false})");

  // The statement library fills in the accounts left out; only then are they written.
  auto filled = got;
  filled.left_out = {"Theirs"};
  EXPECT_EQ(json::to_value(filled)["left_out"], json::Value::array({"Theirs"}));
}

TEST(SafeToSpend, WithoutLimitsOrPayday) {
  const std::vector<Bill> bills = {bill("Rent", "2025-03-20", "900.00")};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> limits;
    bool payday;
    const char* note;
    std::optional<Decimal> safe;
    std::size_t due;
  };
  // Missing limits take precedence in the note when both are missing. With a payday but no limits
  // the sum is still done, 0 - 900.00, and the note is given beside it.
  const Case cases[] = {
      {"neither", {}, false, "Set some limits first.", std::nullopt, 0},
      {"limits, no payday: bills are not looked at",
       {{"Food", "600"}},
       false,
       "No regular income found yet, so there's no payday to count to.",
       std::nullopt,
       0},
      {"a payday, no limits", {}, true, "Set some limits first.", dec("-900.00"), 1},
  };
  for (const auto& c : cases) {
    // An empty optional stands for no regular income, which leaves safe empty as well instead of
    // zero.
    const auto got = safe_to_spend_on(week_ending("2025-03-12", c.limits), bills,
                                      c.payday ? std::optional(payday_on("2025-03-28")) : std::nullopt,
                                      day("2025-03-12"));
    EXPECT_EQ(got.note, c.note) << c.what;
    EXPECT_EQ(got.safe, c.safe) << c.what;
    EXPECT_EQ(got.bills_due.size(), c.due) << c.what;
    EXPECT_EQ(got.payday.has_value(), c.payday) << c.what;
  }
  const auto none =
      json::to_value(safe_to_spend_on(week_ending("2025-03-12", {}), bills, std::nullopt,
                                      day("2025-03-12")));
  // Unknown values are written as null so the keys stay present, unlike left_out, which is dropped
  // when empty.
  EXPECT_TRUE(none["payday"].is_null());
  EXPECT_TRUE(none["safe"].is_null());
  EXPECT_EQ(none["money_left"], "0");
  EXPECT_EQ(none["bills_total"], "0");
  EXPECT_FALSE(none.contains("left_out"));
}

TEST(SafeToSpend, StaleFromEightDaysAfterTheWeekEnd) {
  // The week ends on the 1st: the 8th is seven days later and still current, the 9th is eight days
  // later and stale.
  const Week w = week_ending("2025-03-01", {{"Food", "1"}});
  EXPECT_TRUE(safe_to_spend_on(w, {}, std::nullopt, day("2025-03-09")).stale);
  EXPECT_FALSE(safe_to_spend_on(w, {}, std::nullopt, day("2025-03-08")).stale);
  EXPECT_FALSE(safe_to_spend_on(w, {}, std::nullopt, day("2025-03-01")).stale);
}

}  // namespace
}  // namespace vault_core::budget
