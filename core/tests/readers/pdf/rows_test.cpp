/*
 * Checks how parse_rows turns lines of positioned text cells into a statement's transactions,
 * balances, card figures and warnings, with direct tests of the small helpers for amounts, line
 * labels and character slices. Most cases build their lines with L, pass them through read, which
 * fills a fresh Statement, and compare the resulting fields. The order of the lines matters,
 * because headers and section titles govern the rows after them. The x of a cell matters too: an
 * amount is tied to a column by where it stands. Dates without a year are resolved against January
 * 2024 unless a test passes another period.
 */
#include "readers/pdf/rows.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "base/date.h"
#include "test_helpers.h"

namespace vault_core::readers::pdf {
namespace {

using ::vault_core::testing::day;
using ::vault_core::testing::dec;

// A line from (x, text) cells.
Line L(std::initializer_list<Cell> cells) {
  Line l;
  l.cells = cells;
  // Every line stands on page 1, so these tests say nothing about rows that run over a page break.
  l.page = 1;
  return l;
}

// Held as an optional so that it can serve as the default argument of read, where std::nullopt
// stands for a statement without a known period.
const std::optional<Period> kJanuary = Period{day(2024, 1, 1), day(2024, 1, 31)};

// The kind is set before parse_rows runs because sign defaults differ between deposit and card
// statements. The number 7 is an arbitrary value that a test can find again in a transaction's
// statement_number.
Statement read(const std::vector<Line>& lines, const std::optional<Period>& period = kJanuary,
               model::Kind kind = model::Kind::deposit) {
  Statement s;
  s.kind = kind;
  s.number = 7;
  parse_rows(lines, s, period);
  return s;
}

// Looks for a part of a warning, for tests where other warnings may be present. Tests that must
// rule out further warnings compare the whole list instead.
bool has_warning(const Statement& s, std::string_view part) {
  for (const auto& w : s.warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

// Rows in the tests below place their amounts at x 300, 380 or 460 to fall under one of these
// columns.
const Line kHeaderWDB = L({{50, "Date"}, {100, "Description"}, {300, "Withdrawals"},
                           {380, "Deposits"}, {460, "Balance"}});

TEST(AmountCells, EveryAmountWithItsCellAndMark) {
  // The middle cell holds two amounts, and both report x 200: the position is that of the cell,
  // not of the amount inside it. The date in the first cell yields no amount.
  auto a = amount_cells({{10, "01/05 STORE"}, {200, "12.00 (3.50)"}, {300, "1,000.00 CR"}});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].x, 200);
  EXPECT_EQ(a[0].amount, dec("12.00"));
  EXPECT_EQ(a[1].x, 200);
  // Parentheses are reported as a minus mark, kept apart from the amount's digits.
  EXPECT_EQ(a[1].mark, Mark::Minus);
  EXPECT_EQ(a[2].amount, dec("1000.00"));
  EXPECT_EQ(a[2].mark, Mark::Cr);
  // A percentage and a run of digits without decimals are not money, so rates and reference
  // numbers cannot become amounts.
  EXPECT_TRUE(amount_cells({{0, "24.99%"}, {10, "ref 12345"}}).empty());
}

TEST(SmallHelpers, ClassifyAndCharacterSlices) {
  EXPECT_EQ(classify_line("Previous Balance"), "opening");
  EXPECT_EQ(classify_line("NEW BALANCE"), "closing");
  // This text names both balances, and the opening one wins.
  EXPECT_EQ(classify_line("Balance forward and ending balance"), "opening");
  // The bare word names neither balance, so the result is an empty label.
  EXPECT_EQ(classify_line("Balance"), "");
  // Counts are in characters, not bytes: the three letters take five bytes in UTF-8, and cutting
  // after three bytes would leave the last two letters behind.
  EXPECT_EQ(skip_chars("\xC3\xA9t\xC3\xA9 x", 3), " x");
  EXPECT_EQ(skip_chars("ab", 2), "");
  // A count beyond the end gives an empty result instead of an error.
  EXPECT_EQ(skip_chars("ab", 5), "");
  EXPECT_EQ(take_chars("\xC3\xA9\xC3\xA9\xC3\xA9"), "\xC3\xA9\xC3\xA9\xC3\xA9");
  // The limit is 24 characters, so the 26 letters lose y and z. Section names are cut to the same
  // length further down.
  EXPECT_EQ(take_chars("abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrstuvwx");
}

TEST(ParseRows, DatesTakeTheirYearFromThePeriod) {
  // Month and day alone give no year when there is no period, so the row is dropped rather than
  // dated by guess. The full date in the next case needs no period.
  Statement none = read({L({{50, "01/15 COFFEE"}, {300, "4.50"}})}, std::nullopt);
  EXPECT_TRUE(none.transactions.empty());
  Statement full = read({L({{50, "01/15/2024 COFFEE"}, {300, "4.50"}})}, std::nullopt);
  ASSERT_EQ(full.transactions.size(), 1u);
  EXPECT_EQ(full.transactions[0].date, day(2024, 1, 15));
  EXPECT_EQ(full.transactions[0].description, "COFFEE");
  EXPECT_EQ(full.transactions[0].statement_number, 7);
  // A row that follows no section title carries the word "none", not an empty text.
  EXPECT_EQ(full.transactions[0].section, "none");

  // The period crosses New Year, so the year depends on the month: 12/20 belongs to 2023, 01/02
  // and Jan 03 to 2024.
  std::optional<Period> straddle = Period{day(2023, 12, 5), day(2024, 1, 4)};
  Statement s = read({L({{50, "12/20 A"}, {300, "1.00"}}), L({{50, "01/02 B"}, {300, "2.00"}}),
                      L({{50, "Jan 03 C"}, {300, "3.00"}})},
                     straddle);
  ASSERT_EQ(s.transactions.size(), 3u);
  EXPECT_EQ(s.transactions[0].date, day(2023, 12, 20));
  EXPECT_EQ(s.transactions[1].date, day(2024, 1, 2));
  EXPECT_EQ(s.transactions[2].date, day(2024, 1, 3));
  EXPECT_EQ(s.transactions[2].description, "C");

  // A posting date left of the transaction date: the second date is the row's, read with the
  // first one's year and moved back a year when it would be later.
  Statement post = read({L({{50, "Post Date"}, {100, "Trans Date"}, {150, "Description"},
                            {300, "Amount"}}),
                         L({{50, "01/02 12/30 STORE"}, {300, "10.00"}})},
                        straddle);
  ASSERT_EQ(post.transactions.size(), 1u);
  // The posting date 01/02 is 2024-01-02. Read with that year, 12/30 would be 2024-12-30, after
  // the posting, so it becomes 2023-12-30.
  EXPECT_EQ(post.transactions[0].date, day(2023, 12, 30));
  EXPECT_EQ(post.transactions[0].description, "STORE");
  // Without that header the first date stays and the second is still cut off.
  Statement plain = read({L({{50, "01/02 12/30 STORE"}, {300, "10.00"}})}, straddle);
  EXPECT_EQ(plain.transactions[0].date, day(2024, 1, 2));
  EXPECT_EQ(plain.transactions[0].description, "STORE");
}

TEST(ParseRows, PrintedBalances) {
  Statement s = read({L({{50, "Beginning Balance"}, {300, "1,000.00"}}),
                      L({{50, "Beginning balance"}, {300, "2,000.00"}}),
                      L({{50, "Balance on 01/31"}, {300, "(250.00)"}})});
  // The first printed value stays. The second, 2,000.00, shows up in the warning but does not
  // replace it.
  EXPECT_EQ(s.opening, dec("1000.00"));
  // The line is dated on the last day of the period and gives the closing balance; its parentheses
  // make the figure negative.
  EXPECT_EQ(s.closing, dec("-250.00"));
  EXPECT_TRUE(has_warning(s, "prints 2 different opening balances"));
  // Lines recognized as balances must not turn into rows as well, even though they hold an amount.
  EXPECT_TRUE(s.transactions.empty());

  Statement closings = read({L({{50, "Ending balance"}, {300, "5.00"}}),
                             L({{50, "Ending balance"}, {300, "5.0"}}),
                             L({{50, "New Balance"}, {300, "6.00"}})});
  // Three closing lines count as two different balances, 5.00 and 6.00: the "5.0" line adds no
  // third one.
  EXPECT_EQ(closings.closing, dec("5.00"));
  EXPECT_EQ(closings.warnings,
            std::vector<std::string>{
                "this statement prints 2 different closing balances; the first was used"});
}

TEST(ParseRows, ColumnsDecideTheSign) {
  // The same 100.00 is money out at x 300 and money in at x 380, with no sign printed. The figures
  // at x 460 are running balances and must not be taken for the amount. They also agree, as 900.00
  // + 100.00 = 1,000.00, so no warning is expected.
  Statement s = read({kHeaderWDB, L({{50, "01/15 ATM"}, {300, "100.00"}, {460, "900.00"}}),
                      L({{50, "01/16 PAYROLL"}, {380, "100.00"}, {460, "1,000.00"}})});
  ASSERT_EQ(s.transactions.size(), 2u);
  EXPECT_EQ(s.transactions[0].amount, dec("-100.00"));
  EXPECT_EQ(s.transactions[1].amount, dec("100.00"));
  EXPECT_TRUE(s.warnings.empty());

  // One cell naming both roles stands at one x: the column rule picks debit.
  Statement both = read({L({{50, "Date"}, {100, "Description"}, {300, "Debit/Credit"}}),
                         L({{50, "01/15 REFUND"}, {300, "20.00"}})});
  ASSERT_EQ(both.transactions.size(), 1u);
  EXPECT_EQ(both.transactions[0].amount, dec("-20.00"));
}

TEST(ParseRows, RunningBalanceDecidesTheSignAndIsChecked) {
  // With a plain Amount column the balance has to tell the sign. 1,000.00 + 200.00 gives the
  // printed 1,200.00, so the deposit is positive. For the fee, neither 1,205.00 nor 1,195.00
  // matches the printed 1,190.00, so the balance settles nothing.
  Statement s = read({L({{50, "Date"}, {100, "Description"}, {300, "Amount"}, {400, "Balance"}}),
                      L({{50, "Opening balance"}, {400, "1,000.00"}}),
                      L({{50, "01/03 DEPOSIT"}, {300, "200.00"}, {400, "1,200.00"}}),
                      L({{50, "01/04 FEE"}, {300, "5.00"}, {400, "1,190.00"}})});
  ASSERT_EQ(s.transactions.size(), 2u);
  EXPECT_EQ(s.transactions[0].amount, dec("200.00"));
  EXPECT_EQ(s.transactions[1].amount, dec("-5.00"));  // no rule but the default
  // The fee row raises two warnings for separate reasons: its balance does not add up, and its
  // sign came from the default.
  EXPECT_TRUE(has_warning(s, "1 row(s) disagree with the printed running balance"));
  EXPECT_TRUE(has_warning(s, "some amounts had no sign"));
}

TEST(ParseRows, ChequeTables) {
  // The first data line holds two cheques side by side, which must become two transactions. The
  // last line has date and number in swapped order, and both orders have to give the same result.
  Statement s = read({L({{50, "Checks Paid"}}),
                      L({{50, "1001"}, {90, "01/05"}, {150, "50.00"}, {250, "1002"}, {290, "01/07"},
                         {350, "75.00"}}),
                      L({{50, "Checks Paid (continued)"}}),
                      L({{50, "1003"}, {90, "01/09"}, {150, "20.00"}}),
                      L({{50, "01/10"}, {90, "1004"}, {150, "30.00"}})});
  ASSERT_EQ(s.transactions.size(), 4u);
  const char* names[] = {"CHECK 1001", "CHECK 1002", "CHECK 1003", "CHECK 1004"};
  const char* amounts[] = {"-50.00", "-75.00", "-20.00", "-30.00"};
  const Date dates[] = {day(2024, 1, 5), day(2024, 1, 7), day(2024, 1, 9), day(2024, 1, 10)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.transactions[i].description, names[i]);
    EXPECT_EQ(s.transactions[i].amount, dec(amounts[i]));
    EXPECT_EQ(s.transactions[i].date, dates[i]);
    EXPECT_TRUE(s.transactions[i].is_check);
    // The "(continued)" title does not start a section with another name, and the section alone
    // makes these unsigned amounts money out.
    EXPECT_EQ(s.transactions[i].section, "checks paid (money out)");
  }
}

TEST(ParseRows, SectionsLabelsAndTotals) {
  // The deposits add up to 1,499.99 against a printed 1,500.00, so a difference of one cent is
  // enough for the warning. The section title has to carry over from line to line until the next
  // title replaces it.
  Statement s = read({L({{50, "Deposits and Other Additions to Your Account"}}),
                      L({{50, "01/05 PAYROLL"}, {300, "1,000.00"}}),
                      L({{50, "01/06 TRANSFER"}, {300, "499.99"}}),
                      L({{50, "Total Deposits"}, {300, "1,500.00"}}),
                      L({{50, "Total deposits year-to-date"}, {300, "9,999.00"}}),
                      L({{50, "Total deposits"}, {300, "1,500.00"}}),
                      L({{50, "Withdrawals"}}),
                      L({{50, "01/05 TOTAL WINE"}, {300, "45.00"}}),
                      L({{50, "Total withdrawals"}, {300, "45.00"}})});
  ASSERT_EQ(s.transactions.size(), 3u);
  // The title is lowercased and cut to 24 characters before the direction is added in parentheses.
  EXPECT_EQ(s.transactions[0].section, "deposits and other addit (money in)");
  EXPECT_EQ(s.transactions[0].amount, dec("1000.00"));
  // A line that starts with a date is a row even when its text begins with "total"; otherwise this
  // purchase would vanish into the totals check.
  EXPECT_EQ(s.transactions[2].description, "TOTAL WINE");
  EXPECT_EQ(s.transactions[2].section, "withdrawals (money out)");
  EXPECT_EQ(s.transactions[2].amount, dec("-45.00"));
  // Two mismatching totals of one section give one warning.
  EXPECT_EQ(s.warnings, std::vector<std::string>{"a section's rows do not add up to its printed "
                                                 "total; layout-check marks it 'section total "
                                                 "OFF'"});
  // The counterpart with matching figures: the warning depends on the sum, not on the mere
  // presence of a total line.
  Statement ok = read({L({{50, "Deposits"}}), L({{50, "01/05 PAYROLL"}, {300, "1,500.00"}}),
                       L({{50, "Total Deposits"}, {300, "1,500.00"}})});
  EXPECT_TRUE(ok.warnings.empty());
}

TEST(ParseRows, ContinuationLines) {
  // The parameter moves just the first line after the row, so the two calls differ in nothing but
  // its indentation.
  auto lines = [](double next) {
    return std::vector<Line>{L({{50, "01/05 GROCER"}, {300, "10.00"}}), L({{next, "MAIN ST"}}),
                             L({{80, "SPRINGFIELD"}}), L({{80, "THIRD"}})};
  };
  Statement s = read(lines(80));
  ASSERT_EQ(s.transactions.size(), 1u);
  // Lines without date or amount that stand clearly to the right of the row's start extend its
  // description. Two are taken here and the third is left out.
  EXPECT_EQ(s.transactions[0].description, "GROCER MAIN ST SPRINGFIELD");
  // At x 55 the line is too close to the row's own x of 50 to count as indented. The lines after
  // it are dropped too, although they stand at 80, so a line that does not fit ends the
  // continuation.
  EXPECT_EQ(read(lines(55)).transactions[0].description, "GROCER");
}

TEST(ParseRows, DefaultedSignsFollowAPrintedMinus) {
  std::vector<Line> lines = {L({{50, "01/05 A"}, {300, "10.00"}}),
                             L({{50, "01/06 B"}, {300, "20.00"}})};
  // Nothing tells the direction here, so both amounts are counted as money out and the statement
  // gets a warning.
  Statement s = read(lines);
  EXPECT_EQ(s.transactions[0].amount, dec("-10.00"));
  EXPECT_EQ(s.warnings, std::vector<std::string>{
                            "some amounts had no sign, column or section, and were counted as "
                            "money out; check this statement with layout-check"});
  // The printed minus shows that this statement marks its money out, so unmarked amounts must be
  // money in. It comes last, yet rows A and B change from negative to positive: defaulted signs
  // can be settled only after the whole statement is read.
  lines.push_back(L({{50, "01/07 C"}, {300, "(5.00)"}}));
  Statement m = read(lines);
  EXPECT_EQ(m.transactions[0].amount, dec("10.00"));
  EXPECT_EQ(m.transactions[1].amount, dec("20.00"));
  EXPECT_EQ(m.transactions[2].amount, dec("-5.00"));
  EXPECT_TRUE(m.warnings.empty());
}

TEST(ParseRows, CardFiguresAndCardSigns) {
  Statement s = read({L({{50, "Interest Charged"}, {300, "$12.34"}}),
                      L({{50, "Interest Charged"}, {300, "$99.00"}}),
                      L({{50, "Fees Charged"}, {300, "$25.00"}}),
                      L({{50, "Purchases"}, {200, "24.99%"}, {300, "$1,234.00"}}),
                      L({{50, "Purchases"}, {200, "19.99%"}, {300, "$1.00"}}),
                      L({{50, "01/05 PAYMENT THANK YOU"}, {300, "100.00 CR"}}),
                      L({{50, "01/06 STORE"}, {300, "20.00"}})},
                     kJanuary, model::Kind::card);
  // For each card figure the first printed value is kept, 12.34 and not 99.00, and the repetition
  // raises no warning.
  EXPECT_EQ(s.interest_charged, dec("12.34"));
  EXPECT_EQ(s.fees_charged, dec("25.00"));
  // The rate comes from the percentage cell; the $1,234.00 on the same line is neither the rate
  // nor a transaction.
  EXPECT_EQ(s.purchase_apr, dec("24.99"));
  ASSERT_EQ(s.transactions.size(), 2u);
  // On a card, the CR mark makes a payment positive, while an unmarked purchase is negative.
  EXPECT_EQ(s.transactions[0].amount, dec("100.00"));
  EXPECT_EQ(s.transactions[1].amount, dec("-20.00"));
  EXPECT_TRUE(s.warnings.empty());  // card defaults are not recorded
}

TEST(ParseRows, BalanceGridsAndSmallPrint) {
  // Two kinds of balance grid are skipped: one announced by a title, one whose header has just a
  // date and a balance. The header with a description and an amount opens normal rows again, and
  // the interest calculation title closes them, so 01/07 is the single transaction left.
  Statement s = read({L({{50, "Daily Balance Summary"}}), L({{50, "01/05"}, {300, "1,000.00"}}),
                      L({{50, "Date"}, {300, "Balance"}}), L({{50, "01/06"}, {300, "900.00"}}),
                      L({{50, "Date"}, {100, "Description"}, {300, "Amount"}, {400, "Balance"}}),
                      L({{50, "01/07 STORE"}, {300, "5.00"}, {400, "895.00"}}),
                      L({{50, "Interest Charge Calculation"}}),
                      L({{50, "01/08 PURCHASES 19.99%"}, {300, "10.00"}})});
  ASSERT_EQ(s.transactions.size(), 1u);
  EXPECT_EQ(s.transactions[0].description, "STORE");
}

TEST(ParseRows, ReferenceAndDateColumns) {
  // The date is not in the first cell here. The header tells the parser where to look, and the
  // reference to its left stays out of the description.
  Statement ref = read({L({{50, "Reference"}, {120, "Date"}, {200, "Description"},
                           {300, "Amount"}}),
                        L({{50, "AB12"}, {120, "01/05"}, {200, "STORE"}, {300, "7.00"}})});
  ASSERT_EQ(ref.transactions.size(), 1u);
  EXPECT_EQ(ref.transactions[0].date, day(2024, 1, 5));
  EXPECT_EQ(ref.transactions[0].description, "STORE");

  // The date may also stand to the right of the description, which must then be kept without it.
  Statement later = read({L({{50, "Description"}, {200, "Date"}, {300, "Amount"}}),
                          L({{50, "STORE"}, {200, "01/05/2024"}, {300, "7.00"}})});
  ASSERT_EQ(later.transactions.size(), 1u);
  EXPECT_EQ(later.transactions[0].date, day(2024, 1, 5));
  EXPECT_EQ(later.transactions[0].description, "STORE");
}

TEST(ParseRows, EarlierWarningsAreKeptAndDeduplicated) {
  // The list is filled before the call and there are no lines to parse, so the result shows that
  // parse_rows keeps what earlier steps reported and removes duplicates even when it finds nothing
  // itself.
  Statement s;
  s.warnings = {"x", "x"};
  parse_rows({}, s, kJanuary);
  EXPECT_EQ(s.warnings, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace vault_core::readers::pdf
