#include "library/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vault_core::library {
namespace {

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ExportCsv, CellsAreQuotedAndFormulasMadeInert) {
  struct Case {
    std::string cell, written;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(csv_field(c.cell), c.written);
  }
}

Line line(std::string description, std::string amount) {
  Line l;
  l.statement_id = "s1";
  l.row_id = "s1:0";
  l.file_name = "march.pdf";
  l.description = std::move(description);
  l.amount = *Decimal::parse(amount);
  l.date = *parse_date("2026-03-04");
  l.kind = "spend";
  l.category = "Groceries";
  return l;
}

TEST(ExportCsv, HeaderUnquotedThenOneQuotedRowPerLine) {
  EXPECT_EQ(as_string(write_csv({})),
            "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
            "counted,statement_check\n");

  std::vector<Line> lines = {line("=HYPERLINK(\"x\")", "-12.50"), line("Refund", "3.5"),
                             line("Deposit", "100")};
  lines[0].account = "Checking";
  lines[0].profile = "Me";
  lines[0].owner = "mine";
  lines[0].purpose = "personal";
  lines[0].note = "- paid back later";
  lines[0].check = Check::reconciles;
  lines[1].kind = "refund";
  lines[1].also_on_pdf = true;
  lines[1].check = Check::gap;
  lines[2].file_name = "april.csv";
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

}  // namespace
}  // namespace vault_core::library
