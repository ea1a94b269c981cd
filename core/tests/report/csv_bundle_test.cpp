/*
 * Pins the CSV form of a report at three levels: the quoting of one row, the rounding of one
 * amount, and the complete set of files that to_csvs returns as name and text pairs. The small
 * rules are checked against literal strings. One large report built by fixture() is then compared
 * byte for byte with stored golden files, which can be rewritten from the current output by
 * setting an environment variable.
 */
#include "report/csv_bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace vault_core::report {
namespace {

using testing::dec;

// Each cell is quoted, even an empty one, and inner quotes are doubled. A cell whose first
// character is =, + or @ gets a leading apostrophe, so a spreadsheet shows it as text; the amount
// -12.50 stays as it is, and so does " =no", which starts with a space. A row without cells is
// still a line.
TEST(ReportCsv, CellRule) {
  const struct {
    std::vector<std::string> cells;
    std::string row;
  } cases[] = {
      {{"a", "", "-12.50"}, "\"a\",\"\",\"-12.50\"\n"},
      {{"=SUM(A1)", "+1", "@x", " =no"}, "\"'=SUM(A1)\",\"'+1\",\"'@x\",\" =no\"\n"},
      {{"say \"hi\"", "a,b\nc"}, "\"say \"\"hi\"\"\",\"a,b\nc\"\n"},
      {{"=\"x\""}, "\"'=\"\"x\"\"\"\n"},
      {{}, "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv(c.cells), c.row);
}

// Ties go to the even digit: 12.345 gives 12.34 but 12.355 gives 12.36. Amounts with two places or
// fewer keep their own form, so 0 and 0.00 stay distinct, and -0.004 loses its sign when it rounds
// to zero.
TEST(ReportCsv, RoundedAmounts) {
  const struct {
    std::string amount, text;
  } cases[] = {
      {"12.5", "12.5"}, {"12.345", "12.34"}, {"12.355", "12.36"}, {"0", "0"},
      {"0.00", "0.00"}, {"-0.004", "0.00"},  {"-3", "-3"},        {"1234567.891", "1234567.89"},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded_amount(dec(c.amount)), c.text) << c.amount;
}

TEST(ReportCsv, EmptyReportGivesTenHeaderOnlyFiles) {
  const auto files = to_csvs(Report{});
  std::vector<std::string> names;
  for (const auto& [name, text] : files) {
    names.push_back(name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "1-accounts.csv", "2-income.csv", "2b-transfers.csv", "3-spending.csv",
                "3b-spending-by-owner.csv", "4-recurring.csv", "5-reconciliation.csv",
                "2c-transfer-items.csv", "6-notable.csv", "appendix-a-statement-index.csv"}));
  // Month and owner columns come from the report, so without them only the fixed first column is
  // left in these headers.
  EXPECT_EQ(files[1].second, "\"row\"\n");
  EXPECT_EQ(files[4].second, "\"category\"\n");
}

// A report that touches every cell rule: marked months with zero and non-zero amounts, a
// zero with and without places, formula-like and quoted descriptions, absent balances,
// several gaps in one cell, an owner an entry has no amount for.
Report fixture() {
  Report r;
  r.accounts = {
      {"Everyday", "checking", "joint", "First Bank", "1234", "Jan 2024 \u2013 Feb 2024", {}},
      {"=Card",
       "credit",
       "",
       "",
       "",
       "no statements",
       {"Jan 2024", "Feb 2024 (can't be obtained)", "Mar 2024"}},
  };
  const std::vector<std::string> months = {"2024-01", "2024-02", "2024-03"};
  const std::vector<bool> missing = {true, false, true};
  r.income = {months, {{"Salary", {dec("0"), dec("2500.005"), dec("2500.015")}}}, missing};
  r.transfers = {months,
                 {{"Transfers in", {dec("0.00"), dec("0"), dec("0")}},
                  {"Transfers out", {dec("100"), dec("0.00"), dec("-0")}}},
                 missing};
  r.spending = {months,
                {{"Groceries", {dec("12.345"), dec("12.355"), dec("0")}},
                 {"Loan payments", {dec("-5.5"), dec("300"), dec("0.10")}}},
                missing};
  // The owner amounts add up to the rows above: 12.345 + 12.355 = 24.70 and -5.5 + 300 + 0.10 =
  // 294.6.
  r.spending_by_owner = {{"Groceries", {{"joint", dec("24.70")}, {"unassigned", dec("0.005")}}},
                         {"Loan payments", {{"mine", dec("294.6")}}}};
  r.owners = {"mine", "joint", "unassigned"};
  r.recurring = {{"Subscriptions", "item 1", dec("9.995"), "monthly", "Everyday"}};
  r.reconciliation = {
      {"jan.pdf (account A)", "Everyday", "2024-01-01 \u2013 2024-01-31", dec("100.00"),
       dec("2500.005"), dec("12.345"), dec("2587.66"), "checked", true},
      {"export.csv", "", " \u2013 ", std::nullopt, dec("0"), dec("5.50"), std::nullopt,
       "no printed balances", false},
  };
  const Date jan15{std::chrono::year{2024}, std::chrono::January, std::chrono::day{15}};
  r.transfer_items = {{jan15, "Everyday", "TRANSFER TO SAVINGS", dec("-100"), "transfer"}};
  r.notable = {{jan15, "", "@HOME \"DEPOT\" store", dec("-812.40"), "large item"},
               {jan15, "Everyday", "+REFUND", dec("650"), "large item"}};
  r.index = {{"Everyday", "2024-01-01 \u2013 2024-01-31", "jan.pdf", "0123456789abcdef"},
             {"", " \u2013 ", "export.csv", ""}};
  return r;
}

// Binary mode keeps line endings untouched. A file that can't be opened reads as an empty string,
// so a missing golden file shows up as a mismatch.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReportCsv, GoldenBundle) {
  const std::string dir = std::string(CORE_TEST_DIR) + "/report/golden/";
  for (const auto& [name, text] : to_csvs(fixture())) {
    // Any value counts as set, even an empty one. The temporary stream closes at the end of its
    // statement, so the read below already sees the new text.
    if (std::getenv("UPDATE_GOLDEN") != nullptr)
      std::ofstream(dir + name, std::ios::binary) << text;
    EXPECT_EQ(text, read_file(dir + name)) << name;
  }
}

}  // namespace
}  // namespace vault_core::report
