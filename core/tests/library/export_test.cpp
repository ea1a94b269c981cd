/*
 * Checks the CSV and PDF exports, first from hand-built lines and summaries and then from records
 * in a vault. The CSV tests compare whole files, since the quoting of each cell matters; one table
 * of cells serves both the single-cell test and the whole-file test. The PDF tests look for drawn
 * strings in the raw bytes, and also check the structure and the extracted text. The last tests
 * require the vault exports to agree with what the library reads, and to fail with its error when
 * a statement cannot be read.
 */
#include "library/export.h"

#include <deque>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../pdfwrite/pdf_tools.h"
#include "library/lines.h"
#include "library/statements.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using vault_core::testing::expect_valid_pdf;
using vault_core::testing::pdf_text;

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Counts occurrences that do not overlap, since the search resumes after each match. The needle
// must not be empty, or the search would never move on.
std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

struct CellCase {
  std::string cell, written;
};

// Every cell is put in quotes and quotes inside it are doubled. A cell that begins with =, + or @
// also gets a leading apostrophe, so that a spreadsheet takes it as text. A leading minus gets one
// too unless the whole cell is a number: -12.50 stays as it is, while -1,234.50 is marked because
// of its comma. A sign further in, as in x=1, changes nothing.
const std::vector<CellCase>& cell_cases() {
  static const std::vector<CellCase> cases = {
      {"-12.50", "\"-12.50\""},
      {"-abc", "\"'-abc\""},
      {"-1,234.50", "\"'-1,234.50\""},
      {"=x", "\"'=x\""},
      {"+1", "\"'+1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"x=1", "\"x=1\""},
      // Numbers in every decimal form keep their minus sign as it is.
      {"-.5", "\"-.5\""},
      {"-5.", "\"-5.\""},
      {"-1e5", "\"-1e5\""},
      {"-2.5E-03", "\"-2.5E-03\""},
      {"-inf", "\"-inf\""},
      {"-Infinity", "\"-Infinity\""},
      {"-NaN", "\"-NaN\""},
      // What a general-purpose number reader might accept is still text here.
      {"-", "\"'-\""},
      {"-.", "\"'-.\""},
      {"-1e", "\"'-1e\""},
      {"--5", "\"'--5\""},
      {"- 5", "\"'- 5\""},
      {"-5 ", "\"'-5 \""},
      {"-0x1A", "\"'-0x1A\""},
      {"-infinit", "\"'-infinit\""},
      {"-1.2.3", "\"'-1.2.3\""},
  };
  return cases;
}

TEST(ExportCsv, CellsAreQuotedAndFormulasMadeInert) {
  for (const CellCase& c : cell_cases()) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(csv_field(c.cell), c.written);
  }
}

// The texts the test lines point at, kept for the whole run.
LineTexts& texts() {
  static LineTexts kept;
  return kept;
}

// A statement the test lines share, kept for the whole run.
const LineStatement* statement(std::string_view file_name, std::string_view account = "",
                               std::string_view profile = "", Check check = Check::not_checkable) {
  // A deque because adding at its end does not move the elements already there. Lines keep the
  // returned pointers, which a growing vector would leave dangling.
  static std::deque<LineStatement> kept;
  return &kept.emplace_back(
      LineStatement{"s1", file_name, account, profile, model::Kind::deposit, check});
}

// Gives a spending line with a fixed date, statement and category, so that a test sets only what
// it is about. The amount must parse, as the result is not checked.
Line line(std::string_view description, std::string amount) {
  Line l;
  l.statement = statement("march.pdf");
  l.description = texts().keep(description);
  l.amount = *Decimal::parse(amount);
  l.date = *parse_date("2026-03-04");
  l.kind = "spend";
  l.category = "Groceries";
  return l;
}

TEST(ExportCsv, HeaderUnquotedThenOneQuotedRowPerLine) {
  // No lines still give the header row.
  EXPECT_EQ(as_string(write_csv({})),
            "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
            "counted,statement_check\n");

  // The three amounts have two, one and no decimals, and each must be written just as it was
  // given.
  std::vector<Line> lines = {line("=HYPERLINK(\"x\")", "-12.50"), line("Refund", "3.5"),
                             line("Deposit", "100")};
  // Between them the three statements cover each wording of the last column: checked, gap and no
  // balances.
  lines[0].statement = statement("march.pdf", "Checking", "Me", Check::reconciles);
  lines[0].set_owner(profiles::Ownership::mine);
  lines[0].set_purpose(profiles::Purpose::personal);
  // The note starts with a minus but is not a number, so it is marked like a description would be.
  lines[0].note = "- paid back later";
  lines[1].kind = "refund";
  // The line is still exported. Only its "counted" cell says that it is left out of the totals.
  lines[1].also_on_pdf = true;
  lines[1].statement = statement("march.pdf", "", "", Check::gap);
  lines[2].statement = statement("april.csv");
  lines[2].category = "";
  EXPECT_EQ(as_string(write_csv(lines)),
            "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
            "counted,statement_check\n"
            "\"march.pdf\",\"Checking\",\"Me\",\"2026-03-04\",\"'=HYPERLINK(\"\"x\"\")\","
            "\"-12.50\",\"spend\",\"Groceries\",\"mine\",\"personal\",\"'- paid back later\","
            "\"yes\",\"checked\"\n"
            "\"march.pdf\",\"\",\"\",\"2026-03-04\",\"Refund\",\"3.5\",\"refund\",\"Groceries\","
            "\"\",\"\",\"\",\"no (also on a PDF statement)\",\"gap\"\n"
            "\"april.csv\",\"\",\"\",\"2026-03-04\",\"Deposit\",\"100\",\"spend\",\"\",\"\",\"\","
            "\"\",\"yes\",\"no balances\"\n");
}

// The file is measured before it is written: every kind of cell comes out whole, with nothing
// missing or left over after it.
TEST(ExportCsv, FileHoldsEachCellAsWritten) {
  for (const CellCase& c : cell_cases()) {
    SCOPED_TRACE(c.cell);
    // A plain line follows the one under test, so a cell measured too short or too long would also
    // damage the row after it.
    const std::vector<Line> lines = {line(c.cell, "1"), line("x", "2")};
    const std::string header =
        "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
        "counted,statement_check\n";
    const std::string start = "\"march.pdf\",\"\",\"\",\"2026-03-04\",";
    const std::string rest = "\"spend\",\"Groceries\",\"\",\"\",\"\",\"yes\",\"no balances\"\n";
    EXPECT_EQ(as_string(write_csv(lines)), header + start + c.written + ",\"1\"," + rest + start +
                                               "\"x\",\"2\"," + rest);
  }
}

// The check and the difference are handed in, not worked out, so the PDF is tested on printing
// what it is told. A balance that is not given stays unset, which is different from zero.
Summary summary(std::string file, std::optional<std::string> opening,
                std::optional<std::string> closing, Check check,
                std::optional<std::string> difference) {
  Summary s;
  s.id = file;
  s.file_name = std::move(file);
  s.period_start = parse_date("2026-03-01");
  s.period_end = parse_date("2026-03-31");
  if (opening) s.opening = Decimal::parse(*opening);
  if (closing) s.closing = Decimal::parse(*closing);
  s.money_in = *Decimal::parse("50.00");
  s.money_out = *Decimal::parse("-20.00");
  s.check = check;
  if (difference) s.difference = Decimal::parse(*difference);
  return s;
}

TEST(ExportPdf, EmptyRecordsGiveTitleParagraphAndTwoEmptyTables) {
  const Bytes pdf = write_pdf({}, {}, "2026-12-13");
  const std::string bytes = as_string(pdf);
  EXPECT_NE(bytes.find("/Title (Corvelle export)"), std::string::npos);
  // Counts the ruled lines drawn on the page: one for each table, even without rows.
  EXPECT_EQ(count(bytes, " l S 0 G\n"), 2u);
  EXPECT_EQ(count(bytes, "BT /F1 "), 3u);  // the paragraph's two lines and the footer
  expect_valid_pdf(pdf);
  const std::string text = pdf_text(pdf);
  for (const char* expected :
       {"Corvelle export", "Generated 2026-12-13. Figures come from the statements listed",
        "Statements", "Statement", "Period", "Opening", "Closing", "Check", "Transactions",
        "Description", "Category", "Account",
        "Prepared by the account holder from their own statements. Not legal or financial "
        "advice. Page 1 of 1"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST(ExportPdf, StatementChecksMissingBalancesAndEveryLine) {
  // The money in and out is the same for all: 100.00 + 50.00 - 20.00 = 130.00. The first statement
  // closes on that, and the second is 0.01 off.
  std::vector<Summary> summaries = {
      summary("balanced.pdf", "100.00", "130.00", Check::reconciles, "0.00"),
      summary("short.pdf", "100.00", "130.01", Check::gap, "0.01"),
      summary("download.csv", std::nullopt, std::nullopt, Check::not_checkable, std::nullopt),
  };
  // With the start gone, the period cell keeps its dash and end date with nothing before them.
  summaries[2].period_start.reset();
  std::vector<Line> lines = {line("Groceries at the market", "-12.50"), line("Refund", "3.5")};
  lines[1].also_on_pdf = true;
  lines[1].statement = statement("march.pdf", "Checking");
  lines[1].set_owner(profiles::Ownership::joint);
  lines[1].set_purpose(profiles::Purpose::business);
  const Bytes pdf = write_pdf(summaries, lines, "2026-12-13");
  const std::string bytes = as_string(pdf);
  // These are strings as the PDF stores them, in parentheses with octal escapes: \226 is an en
  // dash and \205 an ellipsis in the Windows Latin encoding. A missing balance is shown as a lone
  // dash.
  for (const char* cell :
       {"(balanced.pdf)", "(2026-03-01 \\226 2026-03-31)", "(100.00)", "(50.00)", "(-20.00)",
        "(130.00)", "(checked)", "(gap 0.01)", "(no balan\\205)", "( \\226 2026-03-31)",
        "(\\226)", "(2026-03-04)", "(Groceries at the market)", "(-12.50)", "(3.5)", "(Checking)",
        "(joint)", "(business)"}) {
    EXPECT_NE(bytes.find(cell), std::string::npos) << cell;
  }
  // The download has neither balance, and "no balances" is too wide for its column.
  EXPECT_EQ(count(bytes, "(\\226)"), 2u);
  expect_valid_pdf(pdf);
}

// The exports of the records themselves: what the library reads is what the files hold.
class ExportRecords : public testing::LibraryTest {
 protected:
  // The first description starts like a formula, so the stored route is tested on marking too. The
  // period is taken from the first and last row, which must therefore be in date order.
  void store_export() {
    StoredStatement s;
    s.file_name = "export.csv";
    s.format = "csv";
    s.rows = {{testing::day("2024-01-03"), testing::dec("-12.50"), "=HYPERLINK(\"x\")", false},
              {testing::day("2024-01-04"), testing::dec("100"), "PAYROLL", false}};
    s.period_start = s.rows.front().date;
    s.period_end = s.rows.back().date;
    put_statement(s);
  }
};

TEST_F(ExportRecords, FilesHoldEveryStoredLine) {
  const std::string header =
      "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
      "counted,statement_check\n";
  // An empty vault is no error: the file is just the header.
  EXPECT_EQ(as_string(export_csv(vault_).value()), header);
  store_export();
  const std::string csv = as_string(export_csv(vault_).value());
  EXPECT_EQ(csv, as_string(write_csv(*lines(vault_).value())));
  EXPECT_TRUE(csv.starts_with(header + "\"export.csv\",\"\",\"\",\"2024-01-03\",\"'=HYPERLINK(\"\"x\"\")\",\"-12.50\","))
      << csv;
  // The header and two rows, each ended by a newline.
  EXPECT_EQ(count(csv, "\n"), 3u);

  const Bytes pdf = export_pdf(vault_, "2026-12-13").value();
  expect_valid_pdf(pdf);
  const std::string text = pdf_text(pdf);
  for (const char* expected : {"Generated 2026-12-13.", "export.csv", "2024-01-03 \u2013 2024-01-04",
                               "PAYROLL", "-12.50"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(ExportRecords, AnUnreadableStatementMakesNoFile) {
  store_export();
  ASSERT_TRUE(vault_.put("statement", "broken.csv", as_bytes(std::string_view("{")),
                         json::Value::object()));
  const std::string expected = lines(vault_).error().text();
  // Each export passes on the error of the reading it depends on: the CSV that of lines, the PDF
  // that of list, which supplies its statement table.
  EXPECT_EQ(export_csv(vault_).error().text(), expected);
  EXPECT_EQ(export_pdf(vault_, "2026-12-13").error().text(), list(vault_).error().text());
}

}  // namespace
}  // namespace vault_core::library
