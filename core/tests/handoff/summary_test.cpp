/*
 * Checks the de-identified money summary at two levels. The first tests feed hand-built lines and
 * a hand-built profiles document to summary_text, deny_list and checked, so whole texts and line
 * numbers can be compared exactly. The fixture tests then store a statement and a profile in a
 * vault and require summary and deny_list to give the same results from there, or to pass on the
 * error of the record they could not read. The path under test is records to lines, lines to text,
 * and text through the deny-list, where one match empties the text.
 */
#include "handoff/summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../library/library_fixture.h"
#include "library/lines.h"
#include "library/profiles.h"

namespace vault_core::handoff {
namespace {

using library::Line;

// The texts the test lines point at, kept for the whole run.
library::LineTexts& texts() {
  static library::LineTexts kept;
  return kept;
}

// The owner tag a test names ("" for none).
std::optional<profiles::Ownership> owner_tag(std::string_view name) {
  // The position in kOwnershipNames is cast to the enum value, so this works only while the names
  // stand in the order of the enumerators. A name that is not in the table gives an untagged line
  // and no error, so a misspelt owner shows up as "not assigned".
  for (std::size_t i = 0; i < profiles::kOwnershipNames.size(); ++i)
    if (profiles::kOwnershipNames[i] == name) return profiles::Ownership(i);
  return std::nullopt;
}

// The texts go through texts() because a line points at its texts, and the arguments may be gone
// before the line is.
Line line(std::string_view kind, std::string_view category, std::string amount, std::string date,
          std::string_view owner = "", bool also_on_pdf = false,
          std::string_view description = "SHOP") {
  Line l;
  // Static because the line keeps the address of the statement. Every line built here therefore
  // belongs to the same statement.
  static const library::LineStatement s1{"s1", "", "", "", model::Kind::deposit,
                                         library::Check::not_checkable};
  l.statement = &s1;
  l.description = texts().keep(description);
  l.kind = texts().keep(kind);
  l.category = texts().keep(category);
  l.set_owner(owner_tag(owner));
  // Neither parse result is checked before it is dereferenced, so tests must pass a well-formed
  // amount and a date as YYYY-MM-DD.
  l.amount = *Decimal::parse(amount);
  l.date = *parse_date(date);
  l.also_on_pdf = also_on_pdf;
  return l;
}

const std::string kTitle = "Money summary (de-identified; amounts in dollars)\n";

TEST(HandOffSummary, NothingToSummarise) {
  // With no month to report, both headings stay, while the period, owner and recurring parts are
  // left out altogether.
  const std::string empty = kTitle + "\nMonthly income by type:\n\nMonthly spending by category:\n";
  EXPECT_EQ(summary_text({}, std::nullopt, std::nullopt), empty);
  // Lines outside the range, transfers and card payments add no month.
  const std::vector<Line> lines = {line("spend", "Dining", "-5.00", "2023-12-31"),
                                   line("transfer", "", "-100.00", "2024-01-03"),
                                   line("card_payment", "", "-300.00", "2024-01-04")};
  EXPECT_EQ(summary_text(lines, parse_date("2024-01-01"), parse_date("2024-01-31")), empty);
}

TEST(HandOffSummary, MonthsTotalsOwnersAndRecurringCharges) {
  const std::vector<Line> lines = {
      line("income", "Salary", "2500.00", "2024-01-25", "mine"),
      line("income", "Interest", "0.004", "2024-01-31"),
      line("spend", "Groceries", "-40.00", "2024-01-05", "joint"),
      line("refund", "Groceries", "15.00", "2024-01-06", "joint"),
      line("loan_payment", "Housing", "-1200.00", "2024-02-01", "mine"),
      line("loan_payment", "Transport", "-300.00", "2024-02-02"),
      // Refunds above the spending: a negative total.
      line("refund", "Shopping", "80.00", "2024-03-02"),
      line("spend", "Shopping", "-20.00", "2024-03-03"),
      line("income", "Salary", "2500.00", "2024-04-25"),
      // Counted once: the CSV copy of a PDF line is left out everywhere.
      line("spend", "Groceries", "-999.00", "2024-02-07", "", true),
      line("transfer", "", "500.00", "2024-05-01"),
      // A monthly charge: named by number, never by its merchant.
      line("spend", "Subscriptions", "-15.99", "2024-01-10", "mine", false, "STREAMFLIX"),
      line("spend", "Subscriptions", "-15.99", "2024-02-10", "mine", false, "STREAMFLIX"),
      line("spend", "Subscriptions", "-15.99", "2024-03-10", "mine", false, "STREAMFLIX"),
  };
  // The owner figures add up to the monthly totals, 1,512.97 both ways. Mine is 1,200.00 plus
  // three times 15.99; not assigned is the 300.00 loan payment less the 60.00 by which refunds
  // exceed shopping. Interest of 0.004 rounds to 0.00 but is still listed.
  EXPECT_EQ(summary_text(lines, std::nullopt, std::nullopt),
            kTitle +
                "Period: 2024-01 to 2024-04\n"
                "\n"
                "Monthly income by type:\n"
                "- 2024-01: Interest 0.00, Salary 2,500.00\n"
                "- 2024-02: none\n"
                "- 2024-03: none\n"
                "- 2024-04: Salary 2,500.00\n"
                "\n"
                "Monthly spending by category:\n"
                "- 2024-01: total 40.99; Groceries 25.00, Subscriptions 15.99\n"
                "- 2024-02: total 1,515.99; Loan payments 1,500.00, Subscriptions 15.99\n"
                "- 2024-03: total -44.01; Shopping -60.00, Subscriptions 15.99\n"
                "- 2024-04: total 0.00; none\n"
                "\n"
                "Spending by owner, whole period: joint 25.00, mine 1,247.97, not assigned "
                "240.00\n"
                "\n"
                "Recurring monthly charges: Subscriptions (item 1) 15.99\n");
}

TEST(HandOffSummary, DenyList) {
  // Terms too short to search for must drop out: "B", the label "M", " x " once its spaces are
  // gone, and the blank account name and empty bank fields of the second account.
  profiles::Doc doc;
  doc.profiles = {
      {"p1", profiles::ProfileKind::joint, "Lee household", {"Ann Lee", "B"}, {}, {}, {}},
      {"p2", profiles::ProfileKind::poa, "M", {}, "Mary Roe", "Ann Lee", {}}};
  doc.accounts = {{"a1", "Everyday", "checking", "p1", {}, {}, "First Bank", "1234"},
                  {"a2", "  ", "card", "p2", {}, {}, "", ""}};
  // The user's terms come first, then the profiles, then the accounts. A repeated name is kept
  // twice, as "Ann Lee" shows, and the account types "checking" and "card" are not listed.
  EXPECT_EQ(deny_list(doc, {"Rex", " x "}),
            (std::vector<std::string>{"Rex", "Ann Lee", "Lee household", "Mary Roe", "Ann Lee",
                                      "Everyday", "First Bank", "1234"}));
}

TEST(HandOffSummary, AnyFindingWithholdsTheWholeText) {
  const std::vector<Line> lines = {line("income", "Salary", "2500.00", "2024-01-25"),
                                   line("spend", "Groceries", "-40.00", "2024-01-05", "mine")};
  const std::string text = summary_text(lines, std::nullopt, std::nullopt);
  // Without a match the text comes through unchanged and the list of findings is empty.
  EXPECT_EQ(checked(text, {"Rex"}), (HandOff{text, {}}));
  // The title is line 1, so with a period the first income month is line 5.
  const HandOff blocked = checked(text, {"salary", "Groceries"});
  EXPECT_EQ(blocked.text, "");
  EXPECT_EQ(blocked.blocked,
            (std::vector<redact::Finding>{{5, std::string(redact::kDenyListReason)},
                                          {8, std::string(redact::kDenyListReason)}}));
  // Each finding is written as a pair of line number and reason. The matched word is not in it, so
  // the report does not repeat what it withheld.
  EXPECT_EQ(json::dump(json::to_value(blocked)),
            R"({"blocked":[[5,"a word or phrase from your deny-list"],)"
            R"([8,"a word or phrase from your deny-list"]],"text":""})");
}

// The summary of the records themselves: their lines, and a deny-list of their profiles
// document and the user's terms.
class HandOffRecords : public library::testing::LibraryTest {
 protected:
  // The rows carry no category. The Groceries line that the last check of the next test needs
  // comes from the description of the February row.
  void SetUp() override {
    library::StoredStatement s;
    s.file_name = "export.csv";
    s.format = "csv";
    s.rows = {{library::testing::day("2024-01-25"), library::testing::dec("2500.00"),
               "PAYROLL ACME", false},
              {library::testing::day("2024-02-03"), library::testing::dec("-40.00"),
               "WHOLE FOODS MARKET", false}};
    put_statement(s);
    ASSERT_TRUE(library::upsert_profile(
        vault_, {"me", profiles::ProfileKind::me, "Robin", {"Robin Doe"}, {}, {}, {}}));
  }
};

TEST_F(HandOffRecords, SummaryOfTheRecordsWithTheirDenyList) {
  EXPECT_EQ(deny_list(vault_, {"Groceries"}).value(),
            (std::vector<std::string>{"Groceries", "Robin Doe", "Robin"}));

  // The text must equal what summary_text makes of the vault's own lines, so reading through the
  // vault may not change a figure.
  const HandOff whole = summary(vault_, std::nullopt, std::nullopt, {}).value();
  EXPECT_TRUE(whole.blocked.empty());
  EXPECT_EQ(whole.text, summary_text(*library::lines(vault_).value(), std::nullopt, std::nullopt));
  EXPECT_NE(whole.text.find("Period: 2024-01 to 2024-02\n"), std::string::npos) << whole.text;

  // Only the start is given; the open end runs to the last month that has lines.
  const HandOff february = summary(vault_, parse_date("2024-02-01"), std::nullopt, {}).value();
  EXPECT_NE(february.text.find("Period: 2024-02 to 2024-02\n"), std::string::npos);

  // The user's own term withholds the text: the spending line of February names it.
  const HandOff blocked = summary(vault_, std::nullopt, std::nullopt, {"groceries"}).value();
  EXPECT_EQ(blocked.text, "");
  // One line of the text names Groceries, so there is exactly one finding. The size is asserted
  // first because the next line indexes into the list.
  ASSERT_EQ(blocked.blocked.size(), 1u);
  EXPECT_EQ(blocked.blocked[0].second, redact::kDenyListReason);
}

TEST_F(HandOffRecords, UnreadableRecordsArePassedOn) {
  // The fixture's profiles document made unreadable in place: a second one beside it would
  // leave which of the two is read to the order of their random ids.
  const auto stored = vault_.items("profiles");
  ASSERT_EQ(stored.size(), 1u);
  // Replaced under its own id, so the vault still holds a single profiles document.
  ASSERT_TRUE(vault_.replace(stored[0].first, as_bytes(std::string_view("[")),
                             json::Value::object()));
  const std::string profiles_error = library::profiles(vault_).error().text();
  EXPECT_EQ(deny_list(vault_, {}).error().text(), profiles_error);
  EXPECT_EQ(summary(vault_, std::nullopt, std::nullopt, {}).error().text(), profiles_error);
  ASSERT_TRUE(vault_.put("statement", "broken.csv", as_bytes(std::string_view("{")),
                         json::Value::object()));
  // Two records are unreadable by now. Whichever of them lines() complains about, summary must
  // report the same error.
  EXPECT_EQ(summary(vault_, std::nullopt, std::nullopt, {}).error().text(),
            library::lines(vault_).error().text());
}

}  // namespace
}  // namespace vault_core::handoff
