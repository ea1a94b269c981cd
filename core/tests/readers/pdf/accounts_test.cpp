/*
 * Checks how PDF statements are turned into accounts with rows, balances, periods and warnings.
 * Whole-file tests lay out text with pdf, which writes a small document through PdfBuilder, and
 * read it back with parse_pdf_accounts, so text extraction is exercised along with the statement
 * logic. The steps find_period, split_accounts and split_side_by_side are also called directly, on
 * lines made by L and T. The last test reads the PDFs kept in the fixtures folder under
 * CORE_TEST_DIR.
 */
#include "readers/pdf/accounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "pdf_builder.h"
#include "test_helpers.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;
using ::vault_core::testing::day;
using ::vault_core::testing::dec;
using ::vault_core::testing::read_text;

// Every line is put on page 1, and y stays 0 unless the test cares about height.
Line L(std::initializer_list<Cell> cells, double y = 0) {
  Line l;
  l.cells = cells;
  l.y = y;
  l.page = 1;
  return l;
}
// The whole text is a single cell, so T suits tests that look at wording and not at columns.
Line T(std::string text) { return L({{50, std::move(text)}}); }

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

// A file whose pages show the given lines (each line a list of (x, text) cells, from the top).
// Font F1 has a character map; text in "<...>" is shown in F2, which has none.
using PageLines = std::vector<std::vector<std::pair<int, std::string>>>;
Bytes pdf(const std::vector<PageLines>& pages) {
  PdfBuilder b;
  std::string kids;
  // Page i is object 10 + 2i and its content the number after it: 10 and 11, then 12 and 13.
  // Objects 1 and 2 are the catalog and the page tree, so the numbers never meet.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.obj(1, "<</Type /Catalog /Pages 2 0 R>>");
  // The fonts sit on the page tree node, from which each page inherits them.
  b.obj(2, "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
               " /Resources <</Font <</F1 <</Subtype /Type1>> /F2 <</Subtype /Type0>>>>>>>>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string content;
    int y = 750;
    for (const auto& line : pages[i]) {
      for (const auto& [x, text] : line) {
        // A leading '<' marks a hex string, written as it stands. Other text goes between
        // parentheses unescaped, so its own parentheses must pair up, as in (40.00), and it must
        // hold no backslash.
        bool hex = text.starts_with('<');
        content += "BT /" + std::string(hex ? "F2" : "F1") + " 10 Tf " + std::to_string(x) + " " +
                   std::to_string(y) + " Td " + (hex ? text : "(" + text + ")") + " Tj ET\n";
      }
      // Lines go down the page by 14 units from 750, and nothing starts a new page. A long list
      // runs below zero: the 55th line is at -6.
      y -= 14;
    }
    const long page = static_cast<long>(10 + 2 * i);
    b.obj(page, "<</Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R>>");
    b.stream(page + 1, "", content);
  }
  b.trailer("<</Root 1 0 R>>");
  return b.bytes();
}

// A file that is read gives "(read)", so a refusal that fails to come shows as a text mismatch
// instead of reaching for an error that isn't there.
std::string error_of(const Bytes& file) {
  auto r = parse_pdf_accounts(file, 1);
  return r ? "(read)" : r.error().message;
}

// An amount in parentheses is negative, so one page adds up: 1,000.00 - 40.00 + 50.00 = 1,010.00.
const PageLines kStatement = {
    {{50, "Sample Bank statement"}, {300, "Statement period 01/01/2024 - 01/31/2024"}},
    {{50, "Beginning balance"}, {400, "1,000.00"}},
    {{50, "Ending balance"}, {400, "1,010.00"}},
    {{50, "Date"}, {100, "Description"}, {400, "Amount"}},
    {{50, "01/05 SHOP"}, {400, "(40.00)"}},
    {{50, "01/09 PAY"}, {400, "50.00"}},
};

TEST(ParsePdfAccounts, Refusals) {
  EXPECT_EQ(error_of(to_bytes("hello")), "could not read this PDF (not a PDF file)");
  EXPECT_EQ(error_of(PdfBuilder().simple(0).bytes()), "this PDF has no pages");
  const std::string scan =
      "this PDF is a scan (pictures of the pages, with no text in them), which Corvelle can't "
      "read. Download the statement from your bank's website as a PDF, or as a CSV, OFX or QFX "
      "export, and add that instead";
  EXPECT_EQ(error_of(PdfBuilder().simple(2).bytes()), scan);
  // Two pages need 80 trimmed characters in all.
  EXPECT_EQ(error_of(pdf({{{{50, std::string(40, 'a')}}}, {{{50, std::string(39, 'b')}}}})), scan);
  // 40 and 39 characters make 79 and count as a scan. One more passes that check, and the file is
  // then refused for having no rows, which shows the limit is exactly 80.
  EXPECT_EQ(error_of(pdf({{{{50, std::string(40, 'a')}}}, {{{50, std::string(40, 'b')}}}})),
            "no transaction rows were recognised; run layout-check on this file to see how it "
            "was read");
}

TEST(ParsePdfAccounts, PageAndFontWarnings) {
  PageLines with_unmapped = kStatement;
  with_unmapped.push_back({{50, "<0041>"}});
  // Pages 3 and 4 are empty, and page 1 has the text in the font without a map. Neither stops the
  // read; each becomes a warning, the pages first.
  auto r = parse_pdf_accounts(pdf({with_unmapped, kStatement, {}, {}}), 5);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  const Statement& s = (*r)[0];
  EXPECT_EQ(s.number, 5);
  // With a single account the statement takes the file's number as it is and has no account
  // letter.
  EXPECT_EQ(s.file_number, 5);
  EXPECT_EQ(s.account, "");
  EXPECT_EQ(s.format, "pdf");
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "page(s) 3, 4 have no text layer (a scan); they were not read",
                "some text uses a font without a character map and could not be read; check "
                "this statement with layout-check"}));
  // Both pages' rows were read and the (balanced) statement kept its period.
  EXPECT_EQ(s.transactions.size(), 4u);
  EXPECT_EQ(s.period_start, day(2024, 1, 1));
}

TEST(ParsePdfAccounts, BalancedStatementLosesRunningBalanceWarnings) {
  // Opening 100.00, plus 10.00, less 5.00 gives 105.00. Only the closing balance passed in decides
  // whether the rows reach it.
  auto page = [](std::string closing) {
    return PageLines{
        {{50, "Statement period 01/01/2024 - 01/31/2024"}},
        {{50, "Date"}, {100, "Description"}, {300, "Amount"}, {400, "Balance"}},
        {{50, "Opening balance"}, {400, "100.00"}},
        {{50, "Closing balance"}, {400, closing}},
        {{50, "01/03 DEPOSIT"}, {300, "10.00"}, {400, "110.00"}},
        // The printed running balance is wrong but the rows still reach the closing balance.
        {{50, "01/04 DEPOSIT"}, {300, "(5.00)"}, {400, "999.00"}},
    };
  };
  auto balanced = parse_pdf_accounts(pdf({page("105.00")}), 1);
  ASSERT_TRUE(balanced.has_value());
  EXPECT_TRUE((*balanced)[0].warnings.empty());
  // With 107.00 the rows miss the closing balance by 2.00, so the note on the row printed as
  // 999.00 instead of 105.00 is kept.
  auto off = parse_pdf_accounts(pdf({page("107.00")}), 1);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ((*off)[0].warnings,
            std::vector<std::string>{"1 row(s) disagree with the printed running balance; "
                                     "layout-check marks them 'running balance OFF'"});
}

TEST(ParsePdfAccounts, CardPhrasesAndRowPeriods) {
  // No account type is named; the words "Minimum Payment Due" alone make this a card.
  PageLines card = {{{50, "Minimum Payment Due"}, {300, "25.00"}},
                    {{50, "Closing Date 01/31/2024"}},
                    {{50, "12/01/2023 OLD CHARGE"}, {400, "5.00"}},
                    {{50, "01/10/2024 NEW CHARGE"}, {400, "6.00"}}};
  auto r = parse_pdf_accounts(pdf({card}), 1);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ((*r)[0].kind, model::Kind::card);
  // 34 days before the closing date, moved back to a row more than 20 days earlier.
  EXPECT_EQ((*r)[0].period_start, day(2023, 12, 1));
  EXPECT_EQ((*r)[0].period_end, day(2024, 1, 31));

  // The phrase is broken over two lines and so isn't recognised, which leaves a deposit account.
  // With no printed period, the first and last rows give the dates.
  PageLines split = {{{50, "Minimum"}}, {{50, "payment is not a phrase here 01/03/2024 X"}},
                     {{50, "01/03/2024 TEA"}, {400, "3.00"}},
                     {{50, "01/28/2024 CAKE"}, {400, "4.00"}}};
  auto d = parse_pdf_accounts(pdf({split}), 1);
  ASSERT_TRUE(d.has_value()) << d.error().message;
  EXPECT_EQ((*d)[0].kind, model::Kind::deposit);
  EXPECT_EQ((*d)[0].period_start, day(2024, 1, 3));
  EXPECT_EQ((*d)[0].period_end, day(2024, 1, 28));
}

TEST(ParsePdfAccounts, NoRowsWithEqualOrDifferentBalances) {
  auto file = [](std::string closing) {
    return pdf({{{{50, "Sample Bank savings statement for January"}},
                 {{50, "Beginning balance"}, {400, "1,250.00"}},
                 {{50, "Ending balance"}, {400, closing}}}});
  };
  // 1250.00 against 1,250.00 is equal as an amount though not as text. Equal balances explain the
  // missing rows, so the file is accepted with a warning.
  auto same = parse_pdf_accounts(file("1250.00"), 1);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ((*same)[0].warnings,
            std::vector<std::string>{
                "no activity this period: the opening and closing balances are the same"});
  // Neither a printed period nor a row is there to take dates from.
  EXPECT_FALSE((*same)[0].period_start.has_value());
  // The balances differ by 50.00, so rows must have been missed and the file is refused.
  EXPECT_EQ(error_of(file("1,300.00")),
            "no transaction rows were recognised; run layout-check on this file to see how it "
            "was read");
}

TEST(ParsePdfAccounts, ManySectionsAreLetteredOnFromA) {
  PageLines page = {{{50, "Statement period 01/01/2024 - 01/31/2024"}}};
  // Each section has its own account number and opening balance, but only the last one gets a row.
  for (int i = 0; i < 27; ++i) {
    page.push_back({{50, "Account ending in " + std::to_string(1000 + i)}});
    page.push_back({{50, "Opening balance"}, {400, "10.00"}});
  }
  page.push_back({{50, "01/05 ONLY ROW"}, {400, "1.00"}});
  auto r = parse_pdf_accounts(pdf({page}), 3);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->size(), 27u);
  EXPECT_EQ((*r)[0].account, "A");
  EXPECT_EQ((*r)[0].number, 3001);
  // One account with rows is enough for the file to be read; the others stay in the result, each
  // with a warning, so that the numbering has no holes.
  EXPECT_EQ((*r)[0].warnings,
            std::vector<std::string>{"no transaction rows were recognised for this account"});
  EXPECT_EQ((*r)[25].account, "Z");
  // The letter counts on from 'A' by character code, and 'A' + 26 is '['. Past 26 accounts it is
  // no longer a letter.
  EXPECT_EQ((*r)[26].account, "[");
  // The file number times 1000 plus the section's place counted from 1: 3 * 1000 + 27.
  EXPECT_EQ((*r)[26].number, 3027);
  EXPECT_EQ((*r)[26].file_number, 3);
  EXPECT_EQ((*r)[26].transactions.size(), 1u);
  EXPECT_EQ((*r)[26].period_start, day(2024, 1, 1));  // the file's period
}

TEST(FindPeriod, RangesAndDates) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<Period> want;
  };
  const Period jan{day(2024, 1, 1), day(2024, 1, 31)};
  // A year printed once belongs to the end, so Dec 15 - Jan 14, 2024 starts in 2023. A range that
  // runs backwards is passed over for the next one. A closing date alone gives a start 34 days
  // earlier, as does an opening date that falls after it; an opening date alone gives nothing. The
  // date must stand close to its phrase, and an impossible date sends the search on to the next
  // phrase.
  std::vector<Case> cases = {
      {{"Statement period 01/01/2024 - 01/31/2024"}, jan},
      {{"Jan 1 through Jan 31, 2024"}, jan},
      {{"January 1, 2024 to January 31, 2024"}, jan},
      {{"Dec 15 - Jan 14, 2024"}, Period{day(2023, 12, 15), day(2024, 1, 14)}},
      {{"01/31/2024 to 01/01/2024", "Period 02/01/24 - 02/29/24"},
       Period{day(2024, 2, 1), day(2024, 2, 29)}},
      {{"Closing Date 01/31/2024"}, Period{day(2023, 12, 28), day(2024, 1, 31)}},
      {{"Opening Date 02/05/2024", "Closing Date 01/31/2024"},
       Period{day(2023, 12, 28), day(2024, 1, 31)}},
      {{"Closing Date 01/31/2024", "Opening Date 01/01/2024"}, jan},
      {{"Opening Date 01/01/2024"}, std::nullopt},
      {{"Closing Date: as printed on January 31, 2024"}, Period{day(2023, 12, 28), day(2024, 1, 31)}},
      {{"Closing Date is shown at the bottom of this page January 31, 2024"}, std::nullopt},
      {{"Closing date 13/45/2024", "Statement closing date 01/31/2024"},
       Period{day(2023, 12, 28), day(2024, 1, 31)}},
  };
  for (const Case& c : cases) {
    std::vector<Line> lines;
    for (const auto& t : c.lines) lines.push_back(T(t));
    EXPECT_EQ(find_period(lines), c.want) << c.lines[0];
  }
  // A range first printed on the 121st line is left to the date search.
  std::vector<Line> late(120, T("nothing here"));
  late.push_back(T("01/01/2024 - 01/31/2024 Closing Date 03/31/2024"));
  // The range on that line is ignored but its closing date is used: 34 days before March 31, 2024
  // is February 26, in a leap year.
  EXPECT_EQ(find_period(late), (Period{day(2024, 2, 26), day(2024, 3, 31)}));
}

TEST(SplitAccounts, HeadingsAndMaskedNumbers) {
  auto filler = [](std::vector<Line>& v, int n) {
    for (int i = 0; i < n; ++i) v.push_back(T("text"));
  };
  // gap is the distance in lines between the two headings: the first is at index 1, the second at
  // 1 + gap.
  auto headed = [&](int gap) {
    std::vector<Line> v = {T("cover page")};
    v.push_back(T("Checking Account Number 1111"));
    v.push_back(T("Account Summary"));
    filler(v, gap - 2);
    v.push_back(T("Savings Account # 2222"));
    v.push_back(T("Account Summary"));
    return v;
  };
  const std::vector<Line> nine_lines = headed(9);
  auto nine = split_accounts(nine_lines);
  ASSERT_EQ(nine.size(), 2u);
  EXPECT_EQ(nine[0].front().text(), "Checking Account Number 1111");  // cover page dropped
  EXPECT_EQ(nine[1].front().text(), "Savings Account # 2222");
  // The two sections together hold every line except the cover page.
  EXPECT_EQ(nine[0].size() + nine[1].size(), headed(9).size() - 1);
  // Headings five lines apart don't split the statement, and then the cover page is kept as well.
  EXPECT_EQ(split_accounts(headed(5)).size(), 1u);
  EXPECT_EQ(split_accounts(headed(5))[0].size(), headed(5).size());

  // A dated line with an amount between the heading and its summary rules the heading out.
  std::vector<Line> rows = headed(9);
  // Index 2 is just after the checking heading, so the row lands between it and its summary.
  rows.insert(rows.begin() + 2, L({{50, "01/05 SHOP"}, {300, "5.00"}}));
  rows.insert(rows.begin() + 3, T("more"));
  EXPECT_EQ(split_accounts(rows).size(), 1u);

  // Here the headings are only two lines apart, but each has a masked number and a balance line
  // soon after, and they do split. The "x" shows that the balance needn't be on the very next
  // line.
  std::vector<Line> masked = {T("Checking ...1234"), T("Beginning balance 10.00"),
                              T("Savings XXXX5678"), T("x"), T("Opening balance 5.00")};
  auto m = split_accounts(masked);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].size(), 2u);
  EXPECT_EQ(m[1].size(), 3u);
}

TEST(SplitSideBySide, RecordsOnOneLine) {
  // A line is cut where a second label with its own amount begins. "CR" has no amount and stays
  // with the total, and dated rows are left whole even with two amounts. "=+5.00" counts as an
  // amount.
  auto out = split_side_by_side(
      {L({{50, "Beginning balance"}, {200, "1,234.56"}, {300, "Ending balance"},
          {450, "1,300.00"}},
         700),
       L({{50, "Total"}, {200, "1,234.56"}, {300, "CR"}}, 690),
       L({{50, "01/03 RENT"}, {200, "900.00"}, {300, "01/04 FEE"}, {450, "5.00"}}, 680),
       L({{50, "Fees"}, {200, "=+5.00"}, {300, "Interest"}, {450, "+1.00"}}, 670)});
  EXPECT_EQ(texts(out), (std::vector<std::string>{
                            "Beginning balance 1,234.56", "Ending balance 1,300.00",
                            "Total 1,234.56 CR", "01/03 RENT 900.00 01/04 FEE 5.00",
                            "Fees =+5.00", "Interest +1.00"}));
  // The second half keeps the height and the x of its cells, so both halves still sit where they
  // were printed.
  EXPECT_EQ(out[1].y, 700);
  EXPECT_EQ(out[1].cells[0].x, 300);
}

// The committed statement PDFs from several producers, each read whole.

std::expected<std::vector<Statement>, StatementError> fixture(const std::string& name) {
  // The string from read_text lives until the whole return expression is done, so its bytes
  // outlast the parse. The file number is 1, hence 1001 and 1002 below.
  return parse_pdf_accounts(
      as_bytes(read_text(std::filesystem::path(CORE_TEST_DIR) / "readers" / "pdf" / "fixtures" / name)), 1);
}

TEST(ParsePdfAccounts, ProducerFixtures) {
  auto deposit = fixture("deposit-groff.pdf");
  ASSERT_TRUE(deposit.has_value()) << deposit.error().message;
  ASSERT_EQ(deposit->size(), 1u);
  EXPECT_EQ((*deposit)[0].reconcile()->balanced, true);
  EXPECT_EQ((*deposit)[0].transactions.size(), 6u);

  auto gap = fixture("deposit-gap-gs.pdf");
  ASSERT_TRUE(gap.has_value()) << gap.error().message;
  // The rows fall short of the printed balances by a known amount; the file is still read, and
  // reconcile reports the gap.
  EXPECT_EQ((*gap)[0].reconcile()->difference, dec("100.00"));

  auto card = fixture("card-cairo.pdf");
  ASSERT_TRUE(card.has_value()) << card.error().message;
  EXPECT_EQ((*card)[0].kind, model::Kind::card);
  EXPECT_EQ((*card)[0].interest_charged, dec("12.34"));
  EXPECT_EQ((*card)[0].fees_charged, dec("25.00"));
  EXPECT_EQ((*card)[0].purchase_apr, dec("24.99"));
  EXPECT_TRUE((*card)[0].reconcile()->balanced);

  auto two = fixture("two-accounts-groff.pdf");
  ASSERT_TRUE(two.has_value()) << two.error().message;
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].account, "A");
  EXPECT_EQ((*two)[0].number, 1001);
  EXPECT_EQ((*two)[1].account, "B");
  EXPECT_EQ((*two)[1].number, 1002);
  EXPECT_EQ((*two)[1].warnings,
            std::vector<std::string>{"no transaction rows were recognised for this account"});

  EXPECT_TRUE(fixture("no-activity-gs.pdf").has_value());
  EXPECT_EQ(fixture("encrypted-gs.pdf").error().message,
            "this PDF is password-protected or encrypted; open it in your PDF viewer, print it "
            "to a new PDF file (Print to File), and give the tool that copy");
  // Only the start is compared, as Refusals already pins the full message.
  EXPECT_TRUE(fixture("scan-cairo.pdf").error().message.starts_with("this PDF is a scan"));
  auto partial = fixture("partial-scan-cairo.pdf");
  ASSERT_TRUE(partial.has_value()) << partial.error().message;
  // Only the first warning is checked, so others may follow it.
  EXPECT_EQ((*partial)[0].warnings.front(),
            "page(s) 3 have no text layer (a scan); they were not read");
}

}  // namespace
}  // namespace vault_core::readers::pdf
