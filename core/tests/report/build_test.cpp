/*
 * Checks build_from, which turns profiles, statement summaries, transaction lines and fingerprints
 * into a report with accounts, month tables, notable items, reconciliation and an index. Each test
 * starts from a fresh Fixture, replaces the inputs it cares about, builds with an Options value
 * and compares whole sections of the result. Statements reach a report through their assigned
 * account and their dates, and lines count through their statement. The lines point at texts and
 * statements held in static stores, which have to outlive them.
 */
#include "report/build.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "report/csv_bundle.h"
#include "test_helpers.h"

namespace vault_core::report {
namespace {

using testing::day;
using testing::dec;

using library::Check;
using library::Line;
using library::Summary;

// The default figures are consistent: 100.00 + 5.00 - 15.00 = 90.00. An empty date text leaves
// that side of the period unset, and a statement that is not checkable gets no balances. The check
// result is simply stored as given, not worked out from the figures.
Summary statement(std::string id, std::string from, std::string to, Check check = Check::reconciles,
                  std::optional<Decimal> difference = std::nullopt) {
  Summary s;
  s.id = id;
  s.file_name = id + ".pdf";
  s.format = "pdf";
  if (!from.empty()) s.period_start = day(from);
  if (!to.empty()) s.period_end = day(to);
  if (check != Check::not_checkable) {
    s.opening = dec("100.00");
    s.closing = dec("90.00");
  }
  s.money_in = dec("5.00");
  s.money_out = dec("-15.00");
  s.check = check;
  s.difference = difference;
  return s;
}

// The texts the test lines point at, kept for the whole run.
library::LineTexts& texts() {
  static library::LineTexts kept;
  return kept;
}

// The owner tag a test names ("" for none).
std::optional<profiles::Ownership> owner_tag(std::string_view name) {
  // The position of a name in the array is used as the enum value, so the array and the enum must
  // keep the same order. A name that is not found gives no tag, just as "" does.
  for (std::size_t i = 0; i < profiles::kOwnershipNames.size(); ++i)
    if (profiles::kOwnershipNames[i] == name) return profiles::Ownership(i);
  return std::nullopt;
}

// The statement of the test lines with this id, kept for the whole run.
const library::LineStatement* line_statement(std::string_view id) {
  // Lines keep pointers to these entries. A deque leaves existing elements in place when one is
  // added at the end, while a vector could move them and leave the pointers dangling.
  static std::deque<library::LineStatement> kept;
  for (const library::LineStatement& s : kept)
    if (s.statement_id == id) return &s;
  library::LineStatement& s = kept.emplace_back();
  s.statement_id = texts().keep(id);
  return &s;
}

Line line(std::string_view statement_id, std::string_view kind, std::string_view category,
          std::string amount, std::string date, std::string_view description = "SHOP",
          std::string_view owner = "") {
  // The amount carries its own sign, negative for money out; the kind does not change it.
  Line l;
  l.statement = line_statement(statement_id);
  l.kind = texts().keep(kind);
  l.category = texts().keep(category);
  l.amount = dec(amount);
  l.date = day(date);
  l.description = texts().keep(description);
  l.set_owner(owner_tag(owner));
  return l;
}

// A household: an everyday account and a card of its own, and an account held for someone
// else under a power of attorney. Statements s1..s4 are assigned, s5 is not.
profiles::Doc household() {
  profiles::Doc doc;
  doc.profiles = {{"p1", profiles::ProfileKind::me, "Us", {"Ann"}, {}, {}, {}},
                  {"p2", profiles::ProfileKind::poa, "Mum", {}, "Mary", "Ann", {}}};
  // Card names its own ownership, joint. The other two leave it open and take it from their
  // profile, so the report shows "mine" for Everyday and "theirs" for Mum's.
  doc.accounts = {{"a1", "Everyday", "checking", "p1", {}, {}, "First Bank", "1234"},
                  {"a2", "Card", "credit", "p1", profiles::Ownership::joint, {}, "Card Co", "9876"},
                  {"a3", "Mum's", "savings", "p2", {}, {}, "", ""}};
  doc.statement_account = {{"s1", "a1"}, {"s2", "a1"}, {"s3", "a2"}, {"s4", "a3"}};
  // A gap already known to be unobtainable is recorded by account name, not by account id.
  doc.known_gaps = {{"2024-03", "Card"}};
  return doc;
}

struct Fixture {
  profiles::Doc doc = household();
  // Dates and states differ on purpose: s2 reaches two days into March and has a difference, s3
  // has no printed balances, s4 lies in the year before and s5 has no account.
  std::vector<Summary> summaries = {
      statement("s1", "2024-01-01", "2024-01-31"),
      statement("s2", "2024-02-01", "2024-03-02", Check::gap, dec("-3.50")),
      statement("s3", "2024-01-05", "2024-02-04", Check::not_checkable),
      statement("s4", "2023-06-01", "2023-06-30"),
      statement("s5", "2024-01-01", "2024-01-31"),
  };
  std::vector<Line> lines;
  // A fingerprint exists for s1 alone, so the index must cope with statements that have none.
  std::map<std::string, std::string> prints = {{"s1", "0123456789abcdef"}};

  // Leaves the fixture unchanged, so a test can build several reports from the same data with
  // different options.
  std::expected<Report, library::LibraryError> build(const Options& options) const {
    return build_from({doc, lines, summaries, prints}, options);
  }
};

Options options(std::optional<std::string> from = std::nullopt,
                std::optional<std::string> to = std::nullopt) {
  Options o;
  // Blanks on both sides, among them the ideographic space U+3000, show that the name is trimmed
  // beyond ASCII.
  o.preparer = "  Ann Lee \u3000";
  o.from = std::move(from);
  o.to = std::move(to);
  // A fixed date keeps the watermark, and the period that falls back on it, independent of the day
  // the tests run.
  o.generated = "2024-05-20";
  o.app_version = "0.1.0";
  return o;
}

TEST(ReportBuild, AccountsCoverageAndGaps) {
  Fixture f;
  auto r = f.build(options("2024-01", "2024-03"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2024-01", "2024-03"}));
  // This is s5, which no account claims.
  EXPECT_EQ(r->excluded_unassigned, 1u);
  EXPECT_EQ(r->left_out_theirs, 0u);
  ASSERT_EQ(r->accounts.size(), 3u);
  // Two days of March in s2 are enough for March to count as covered, so Everyday has no gap.
  EXPECT_EQ(
      r->accounts[0],
      (AccountRow{
          "Everyday", "checking", "mine", "First Bank", "1234", "Jan 2024 \u2013 Mar 2024", {}}));
  // s3 runs from 5 January to 4 February and covers both months in part. March is missing, and the
  // recorded gap adds the remark in parentheses.
  EXPECT_EQ(r->accounts[1], (AccountRow{"Card",
                                        "credit",
                                        "joint",
                                        "Card Co",
                                        "9876",
                                        "Jan 2024 \u2013 Feb 2024",
                                        {"Mar 2024 (can't be obtained)"}}));
  // Mum's only statement lies before the period, so it is in no section of this report.
  EXPECT_EQ(r->accounts[2], (AccountRow{"Mum's",
                                        "savings",
                                        "theirs",
                                        "",
                                        "",
                                        "no statements",
                                        {"Jan 2024", "Feb 2024", "Mar 2024"}}));
  // One reported account without a statement is enough to mark a month as missing. Mum's has none
  // in the period, so all three months are marked.
  EXPECT_EQ(r->income.missing, (std::vector<bool>{true, true, true}));
  ASSERT_EQ(r->reconciliation.size(), 3u);
  ASSERT_EQ(r->index.size(), 3u);
  // The stored difference is -3.50; the status shows its size without the sign.
  EXPECT_EQ(r->reconciliation[1].status, "gap of 3.50");
  EXPECT_FALSE(r->reconciliation[1].ok);
  EXPECT_EQ(r->reconciliation[2].status, "no printed balances");
  EXPECT_EQ(r->reconciliation[2].opening, std::nullopt);
  // Money out is stored as -15.00 but printed as 15.00 in this table.
  EXPECT_EQ(r->reconciliation[0],
            (ReconRow{"s1.pdf", "Everyday", "2024-01-01 \u2013 2024-01-31", dec("100.00"), dec("5.00"),
                      dec("15.00"), dec("90.00"), "checked", true}));
  EXPECT_EQ(r->index[0].fingerprint, "0123456789abcdef");
  EXPECT_EQ(r->index[1].fingerprint, "");
  EXPECT_EQ(r->preparer, "Ann Lee");
  EXPECT_EQ(r->watermark, "Shared by Ann Lee on 2024-05-20");
  EXPECT_EQ(r->summary[2].second,
            "Card: Mar 2024 (can't be obtained); Mum's: Jan 2024, Feb 2024, Mar 2024");
}

TEST(ReportBuild, ChosenAndHiddenAccounts) {
  Fixture f;
  Options hide = options();
  // This removes accounts that belong to someone else and counts them in left_out_theirs. The
  // other option keeps the account but blanks its institution and last digits.
  hide.hide_theirs = true;
  hide.show_institution = false;
  auto r = f.build(hide);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->left_out_theirs, 1u);
  ASSERT_EQ(r->accounts.size(), 2u);
  EXPECT_EQ(r->accounts[0].institution, "");
  EXPECT_EQ(r->accounts[0].last4, "");
  // Without the account held for someone else, the period runs from the first statement of
  // the others to the last.
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2024-01", "2024-03"}));
  EXPECT_EQ(r->reconciliation.size(), 3u);

  Options none = options();
  // An empty list means no account at all, unlike an unset one, which means every account.
  none.accounts = std::vector<std::string>{};
  r = f.build(none);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->accounts.empty() && r->reconciliation.empty() && r->index.empty());
  // No statement decides the period: the month of the generation date stands alone, complete.
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2024-05", "2024-05"}));
  EXPECT_EQ(r->summary[0].second, "May 2024 to May 2024 (1 months)");
  EXPECT_EQ(r->summary[3].second,
            "0.00 in total; 0.00 a month on average over complete months (section 2)");
  EXPECT_EQ(r->summary[2].second, "none");

  Options one = options();
  // The unknown id "zz" is passed over without an error, and the period follows from s4, the one
  // statement of a3.
  one.accounts = std::vector<std::string>{"a3", "zz"};
  r = f.build(one);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->accounts.size(), 1u);
  EXPECT_EQ(r->accounts[0].name, "Mum's");
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2023-06", "2023-06"}));
}

TEST(ReportBuild, PeriodLimits) {
  Fixture f;
  // January 2021 to June 2023 makes 30 months. The default period keeps the last 24, so it starts
  // in July 2021.
  f.summaries = {statement("s1", "2021-01-10", "2023-06-30")};
  auto r = f.build(options());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2021-07", "2023-06"}));
  EXPECT_EQ(r->income.months.size(), 24u);
  EXPECT_EQ(r->income.months.front(), "2021-07");

  // A start after the end is no error: it gives an empty period without months, gaps or
  // statements. The averages must then say that there is nothing to average instead of dividing by
  // zero.
  r = f.build(options("2024-03", "2024-01"));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->income.months.empty() && r->income.missing.empty());
  EXPECT_TRUE(r->accounts[0].gaps.empty());
  EXPECT_EQ(r->summary[0].second, "Mar 2024 to Jan 2024 (0 months)");
  EXPECT_TRUE(r->reconciliation.empty() && r->index.empty());
  EXPECT_EQ(r->summary[3].second, "0.00 in total; no complete months to average (section 2)");
  EXPECT_EQ(r->summary[4].second, "0.00 in total; no complete months to average (section 3)");

  // Texts too short to hold a month are refused, never read past their end.
  for (const Options& o : {options("2024", "2024-02"), options("2024-01", "")}) {
    auto refused = f.build(o);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the report's months must be written as YYYY-MM");
  }
  // With no statements left, the period has to come from the generation date, so a date too short
  // to hold a month must be refused.
  f.summaries.clear();
  Options short_date = options();
  short_date.generated = "2024";
  EXPECT_EQ(f.build(short_date).error().text(), "the report's date must be written as YYYY-MM-DD");
}

TEST(ReportBuild, MonthTablesNotableItemsAndRecurring) {
  Fixture f;
  f.summaries = {statement("s1", "2024-01-01", "2024-03-31"),
                 statement("s3", "2024-01-01", "2024-03-31")};
  f.lines = {
      line("s1", "income", "Salary", "2500.00", "2024-01-25", "EMPLOYER"),
      line("s1", "transfer", "", "250.00", "2024-01-03", "FROM SAVINGS"),
      line("s1", "transfer", "", "-100.00", "2024-01-04", "TO SAVINGS"),
      line("s1", "transfer", "", "1.00", "2024-02-04", "TO SAVINGS"),
      line("s1", "spend", "Groceries", "-40.00", "2024-01-05", "MARKET", "mine"),
      line("s1", "refund", "Groceries", "15.00", "2024-01-06", "MARKET", "mine"),
      line("s1", "loan_payment", "Housing", "-1200.00", "2024-02-01", "MORTGAGE CO"),
      line("s1", "card_payment", "", "-2000.00", "2024-02-02", "CARD PAYMENT"),
      // A large charge at a merchant seen as money out in three months is no one-off.
      line("s3", "spend", "Shopping", "-700.00", "2024-01-10", "BIG STORE", "joint"),
      line("s3", "spend", "Shopping", "-10.00", "2024-02-10", "BIG STORE", "joint"),
      line("s3", "spend", "Shopping", "-10.00", "2024-03-10", "BIG STORE", "joint"),
      line("s3", "spend", "Shopping", "-500.00", "2024-03-11", "TV SHOP", "joint"),
      line("s3", "spend", "Subscriptions", "-9.99", "2024-01-15", "STREAM FLIX"),
      line("s3", "spend", "Subscriptions", "-9.99", "2024-02-15", "STREAM FLIX"),
      line("s3", "spend", "Subscriptions", "-9.99", "2024-03-15", "STREAM FLIX"),
      // Counted nowhere: repeated on a PDF statement, or of a statement not reported.
      line("s1", "spend", "Groceries", "-999.00", "2024-01-07", "MARKET"),
      line("s9", "spend", "Groceries", "-999.00", "2024-01-07", "MARKET"),
  };
  // Index 15 is the -999.00 line of s1. Inserting a line above it in the list would move the mark
  // to another line.
  f.lines[15].also_on_pdf = true;
  auto r = f.build(options("2024-01", "2024-03"));
  ASSERT_TRUE(r.has_value());
  const std::vector<std::string> months = {"2024-01", "2024-02", "2024-03"};
  // The account held for someone else has no statement in the period: every month is missing.
  const std::vector<bool> missing = {true, true, true};
  EXPECT_EQ(r->income, (MonthTable{months, {{"Salary", {dec("2500.00"), dec("0"), dec("0")}}}, missing}));
  // The sign decides the direction, not the description: the 1.00 from "TO SAVINGS" is positive
  // and counts as a transfer in. Amounts going out are shown as positive figures.
  EXPECT_EQ(r->transfers, (MonthTable{months,
                                      {{"Transfers in", {dec("250.00"), dec("1.00"), dec("0")}},
                                       {"Transfers out", {dec("100.00"), dec("0"), dec("0")}}},
                                      missing}));
  // A refund lowers its category, so Groceries is 40.00 - 15.00 = 25.00. The mortgage goes under
  // "Loan payments" although its category is Housing, and March Shopping is 10.00 + 500.00. The
  // card payment of 2,000.00 is left out, since the card's purchases are already counted.
  EXPECT_EQ(r->spending, (MonthTable{months,
                                     {{"Groceries", {dec("25.00"), dec("0"), dec("0")}},
                                      {"Loan payments", {dec("0"), dec("1200.00"), dec("0")}},
                                      {"Shopping", {dec("700.00"), dec("10.00"), dec("510.00")}},
                                      {"Subscriptions", {dec("9.99"), dec("9.99"), dec("9.99")}}},
                                     missing}));
  // Lines without an owner tag, such as the mortgage and the subscription, are gathered under
  // "unassigned".
  EXPECT_EQ(r->owners, (std::vector<std::string>{"mine", "joint", "unassigned"}));
  ASSERT_EQ(r->spending_by_owner.size(), 4u);
  EXPECT_EQ(r->spending_by_owner[0],
            (std::pair<std::string, OwnerAmounts>{"Groceries", {{"mine", dec("25.00")}}}));
  // Three equal charges a month apart form the one series. BIG STORE also appears in three months,
  // but with different amounts. The label hides the payee's name unless payee_names is set, as the
  // later build shows.
  ASSERT_EQ(r->recurring.size(), 1u);
  EXPECT_EQ(r->recurring[0],
            (RecurringRow{"Subscriptions", "item 1", dec("9.99"), "monthly", "Card"}));
  // Large amounts of any kind but card payments, oldest first; an amount equal to the
  // threshold counts.
  EXPECT_EQ(r->notable,
            (std::vector<NotableRow>{
                {day("2024-01-25"), "Everyday", "EMPLOYER", dec("2500.00"), "large item"},
                {day("2024-02-01"), "Everyday", "MORTGAGE CO", dec("-1200.00"), "large item"},
                {day("2024-03-11"), "Card", "TV SHOP", dec("-500.00"), "large item"}}));
  // The list runs from oldest to newest, and even a transfer of 1.00 is in it: the threshold for
  // notable items does not apply here.
  ASSERT_EQ(r->transfer_items.size(), 3u);
  EXPECT_EQ(r->transfer_items[0].date, day("2024-01-03"));
  EXPECT_EQ(r->transfer_items[2].amount, dec("1.00"));
  EXPECT_EQ(r->summary[7].second,
            "3 one-off amounts of 500.00 or more (section 6); 3 transfers (section 2)");

  Options named = options("2024-01", "2024-03");
  named.payee_names = true;
  EXPECT_EQ(f.build(named)->recurring[0].label, "Stream Flix");

  // With the months complete, averages run over them; the same report renders to ten files.
  f.doc.accounts.pop_back();
  // Without a3 each remaining account covers all three months. The total is 25.00 + 1,200.00 +
  // 1,220.00 + 29.97 = 2,474.97, and a third of it is 824.99.
  f.doc.statement_account = {{"s1", "a1"}, {"s3", "a2"}};
  r = f.build(options("2024-01", "2024-03"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->summary[4].second,
            "2,474.97 in total; 824.99 a month on average over complete months (section 3)");
  EXPECT_EQ(to_csvs(*r).size(), 10u);
}

// A report covers only the statements whose dates reach into its period, in every section;
// a statement without a date on one side is open on that side.
TEST(ReportBuild, OnlyStatementsOverlappingThePeriod) {
  Fixture f;
  f.doc.statement_account = {{"before", "a1"}, {"across", "a1"}, {"inside", "a1"},
                             {"after", "a1"},  {"undated", "a1"}, {"no_start", "a1"},
                             {"old_end", "a1"}};
  // For a period from January to May 2024, "across" counts because of its 14 days in January, and
  // "no_start" because it ends in February. "old_end" is open at its start but ends too early, and
  // "after" begins too late.
  f.summaries = {statement("before", "2016-05-01", "2016-05-31"),
                 statement("across", "2023-12-15", "2024-01-14"),
                 statement("inside", "2024-03-01", "2024-03-31"),
                 statement("after", "2024-06-01", "2024-06-30"),
                 statement("undated", "", "", Check::not_checkable),
                 statement("no_start", "", "2024-02-29"),
                 statement("old_end", "", "2023-11-30")};
  // The first line is dated inside the period, but its statement is from 2016. The statement
  // decides, so Groceries comes to 20.00 and the 600.00 is not notable either.
  f.lines = {line("before", "spend", "Groceries", "-600.00", "2024-01-05", "ODD DATE"),
             line("across", "spend", "Groceries", "-20.00", "2024-01-05", "MARKET"),
             line("inside", "transfer", "", "-30.00", "2024-03-02", "TO SAVINGS")};
  auto r = f.build(options("2024-01", "2024-05"));
  ASSERT_TRUE(r.has_value());
  std::vector<std::string> reconciled, indexed;
  for (const ReconRow& row : r->reconciliation) reconciled.push_back(row.statement);
  for (const IndexRow& row : r->index) indexed.push_back(row.file_name);
  // Rows keep the order of the summaries; they are not sorted by date.
  const std::vector<std::string> expected = {"across.pdf", "inside.pdf", "undated.pdf",
                                             "no_start.pdf"};
  EXPECT_EQ(reconciled, expected);
  EXPECT_EQ(indexed, expected);
  // Coverage shows the full reach of the included statements and is not cut to the period, hence
  // December 2023. The undated statement adds nothing to it.
  EXPECT_EQ(r->accounts[0].covered, "Dec 2023 \u2013 Mar 2024");
  EXPECT_EQ(r->spending.rows,
            (std::vector<AmountRow>{
                {"Groceries", {dec("20.00"), dec("0"), dec("0"), dec("0"), dec("0")}}}));
  EXPECT_TRUE(r->notable.empty());
  ASSERT_EQ(r->transfer_items.size(), 1u);
  EXPECT_EQ(r->transfer_items[0].account, "Everyday");

  // Without chosen months the period runs to the last statement and keeps its last 24
  // months, so only the statement from 2016 falls outside.
  r = f.build(options());
  ASSERT_TRUE(r.has_value());
  // The last statement ends in June 2024, and 24 months back from there begin in July 2022.
  EXPECT_EQ(r->period, (std::pair<std::string, std::string>{"2022-07", "2024-06"}));
  EXPECT_EQ(r->reconciliation.size(), 6u);
  EXPECT_EQ(r->reconciliation[0].statement, "across.pdf");
}

// Months of a merchant are counted apart for money out and money in: a large refund at a shop
// paid in every month is still a one-off, and card payments either way never are.
TEST(ReportBuild, NotableMerchantMonthsBySign) {
  Fixture f;
  f.summaries = {statement("s1", "2024-01-01", "2024-03-31")};
  // The digits after BIG STORE differ, yet the three charges must count as one merchant seen in
  // three months; otherwise the 600.00 in January would be listed. The refund is money in during a
  // single month, so it is listed.
  f.lines = {
      line("s1", "spend", "Shopping", "-600.00", "2024-01-10", "BIG STORE 0110"),
      line("s1", "spend", "Shopping", "-20.00", "2024-02-10", "BIG STORE 0210"),
      line("s1", "spend", "Shopping", "-20.00", "2024-03-10", "BIG STORE 0310"),
      line("s1", "refund", "Shopping", "600.00", "2024-03-20", "BIG STORE 0320"),
      line("s1", "card_payment_received", "", "900.00", "2024-03-21", "THANK YOU"),
      line("s1", "card_payment", "", "-900.00", "2024-03-22", "PAYMENT"),
      line("s1", "spend", "Fees", "-750.00", "2024-03-23", "12 34"),
  };
  auto r = f.build(options("2024-01", "2024-03"));
  ASSERT_TRUE(r.has_value());
  // A description made of nothing but digits, "12 34", still gets its own entry with its text
  // unchanged.
  EXPECT_EQ(r->notable,
            (std::vector<NotableRow>{
                {day("2024-03-20"), "Everyday", "BIG STORE 0320", dec("600.00"), "large item"},
                {day("2024-03-23"), "Everyday", "12 34", dec("-750.00"), "large item"}}));
  // Card payments are no transfers either, so neither of the two 900.00 lines appears here.
  EXPECT_TRUE(r->transfer_items.empty());
}

}  // namespace
}  // namespace vault_core::report
