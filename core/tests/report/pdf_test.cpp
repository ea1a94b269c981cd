/*
 * Tests the PDF report from two sides. Complete reports go through to_pdf and are read back as
 * text with pdftotext, which shows what a reader would see, page by page. Finer points, such as
 * table chunks and red rows, are checked by searching the PDF's own drawing commands, where a
 * shown string stands in parentheses. The sentence helpers are called directly. Most checks count
 * or find text, so the fixture's amounts and names are chosen to match the expected strings.
 */
#include "report/pdf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../pdfwrite/pdf_tools.h"
#include "report/months.h"
#include "test_helpers.h"

namespace vault_core::report {
namespace {

using testing::dec;
using testing::expect_valid_pdf;
using testing::run_on_pdf;

// Matches don't overlap, so "aa" is found once in "aaa". The part must not be empty: the search
// would then stay at the same position and never end.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// A table over the given months with two rows, every amount 10 (Salary) and 2.5 (Interest).
MonthTable table_of(const std::vector<std::string>& months, const std::vector<bool>& missing) {
  // The flags are passed on as given and may be fewer than the months, which the chunk test relies
  // on.
  return {months,
          {{"Interest", std::vector<Decimal>(months.size(), dec("2.5"))},
           {"Salary", std::vector<Decimal>(months.size(), dec("10"))}},
          missing};
}

// Thirteen months (Jan 2023 to Jan 2024) with March and September missing, two accounts,
// three statements of which two do not reconcile, transfers and notable items.
Report fixture() {
  Report r;
  r.period = {"2023-01", "2024-01"};
  r.preparer = "Ann Lee";
  r.generated = "2024-02-03";
  r.app_version = "0.1.0";
  r.watermark = "Shared by Ann Lee on 2024-02-03";
  r.accounts = {
      {"Everyday", "checking", "mine", "First Bank", "1234", "Jan 2023 \u2013 Jan 2024",
       {"Mar 2023", "Sep 2023 (can't be obtained)"}},
      {"Card", "credit", "joint", "", "9876", "Jan 2023 \u2013 Jan 2024", {}},
  };
  // Both ends are included, giving 13 months, so index 2 is March and index 8 is September.
  const auto months = months_between("2023-01", "2024-01");
  std::vector<bool> missing(months.size());
  missing[2] = missing[8] = true;
  r.income = table_of(months, missing);
  r.transfers = {months,
                 {{"Transfers in", std::vector<Decimal>(months.size(), dec("250"))}},
                 missing};
  // Groceries total 13 × 1234.5 = 16048.5 with the two flagged months counted, which is the
  // 16,048.50 looked for in the text that is read back.
  r.spending = {months,
                {{"Groceries", std::vector<Decimal>(months.size(), dec("1234.5"))},
                 {"Loan payments", std::vector<Decimal>(months.size(), dec("300"))}},
                missing};
  r.spending_by_owner = {{"Groceries", {{"joint", dec("100")}, {"mine", dec("16948.5")}}},
                         {"Loan payments", {{"mine", dec("3900")}}}};
  r.owners = {"mine", "joint"};
  r.recurring = {{"Subscriptions", "Stream Flix", dec("9.99"), "monthly", "Card"}};
  // One row for each outcome. The first balances, as 100 + 50 - 20 = 130. The second should end at
  // 130 + 0 - 10 = 120 but prints 116.50, a gap of 3.50. The third has no balances to compare.
  r.reconciliation = {
      {"jan.pdf (account 1234)", "Everyday", "2023-01-01 \u2013 2023-01-31", dec("100"), dec("50"),
       dec("20"), dec("130"), "checked", true},
      {"feb.pdf", "Everyday", "2023-02-01 \u2013 2023-02-28", dec("130"), dec("0"), dec("10"),
       dec("116.50"), "gap of 3.50", false},
      {"card.csv", "Card", "2023-01-03 \u2013 2023-01-30", std::nullopt, dec("0"), dec("40"),
       std::nullopt, "no printed balances", false},
  };
  const Date day{std::chrono::year{2023}, std::chrono::May, std::chrono::day{4}};
  r.notable = {{day, "Everyday", "HARDWARE BARN", dec("-812.40"), "large item"}};
  r.notable_threshold = dec("500");
  r.transfer_items = {{day, "Everyday", "TRANSFER TO SAVINGS", dec("-250"), "transfer"}};
  r.summary = {{"Period", "Jan 2023 to Jan 2024 (13 months)"}, {"Accounts", "2 (section 1)"}};
  r.index = {{"Everyday", "2023-01-01 \u2013 2023-01-31", "jan.pdf", "0123456789abcdef"}};
  r.excluded_unassigned = 2;
  return r;
}

// The pages of pdftotext -layout, each as its non-blank lines with the margins trimmed.
std::vector<std::vector<std::string>> layout_pages(const Bytes& pdf) {
  // The lone dash makes pdftotext write to standard output, which is where the page text is taken
  // from.
  const auto run = run_on_pdf(pdf, "pdftotext -layout -enc UTF-8", " -");
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::vector<std::string>> pages(1);
  for (char c : run.output) {
    // pdftotext ends each page with a form feed, so the one after the last page opens an extra
    // empty page; the loop before the return drops it.
    if (c == '\f') {
      pages.emplace_back();
      continue;
    }
    // A newline opens the next line, and so does the first character of a page, since there must
    // be a line to append to.
    if (c == '\n' || pages.back().empty()) pages.back().emplace_back();
    if (c != '\n') pages.back().back() += c;
  }
  for (auto& page : pages) {
    std::vector<std::string> kept;
    for (std::string& line : page) {
      // Only spaces are trimmed, and a line made up of nothing else is dropped. Spaces between
      // columns stay.
      const auto first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      kept.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    page = std::move(kept);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// The line under the running header at the top of a page.
std::string first_below_header(const std::vector<std::string>& page) {
  return page.size() > 1 ? page[1] : "";
}

TEST(ReportPdf, FixtureReportReadsBack) {
  const Report report = fixture();
  const Bytes pdf = to_pdf(report);
  expect_valid_pdf(pdf);
  const auto pages = layout_pages(pdf);
  ASSERT_GE(pages.size(), 4u);
  for (const auto& page : pages) {
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), "Shared by Ann Lee on 2024-02-03");
  }
  EXPECT_EQ(first_below_header(pages[0]), "Financial records summary");
  EXPECT_EQ(first_below_header(pages[1]), "Summary");
  EXPECT_EQ(first_below_header(pages[2]), "1. Accounts");

  // Lines are joined with newlines, so each text searched for below must sit within one printed
  // line. A sentence that wraps can only be matched by a part of it.
  std::string all;
  for (const auto& page : pages) {
    for (const auto& line : page) all += line + "\n";
  }
  // The list also pins some formatting: thousands separators, the singular or plural source of
  // each sentence, and a long list of missing months cut short with an ellipsis.
  for (const std::string& text : std::vector<std::string>{"Period: Jan 2023 to Jan 2024",
        "Prepared by Ann Lee using Corvelle 0.1.0. Generated 2024-02-03.",
        "2 rows on statements not assigned to an account are not included.",
        "Period: Jan 2023 to Jan 2024 (13 months)", "First Bank, ending 1234", "ending 9876",
        "Mar 2023, Sep 2023 (ca\u2026", "Transfers (not counted as income",
        "TRANSFER TO SAVINGS", "Stream Flix", "HARDWARE BARN", "-812.40", "16,048.50",
        "One-off amounts of 500.00 or more", "0123456789abcdef",
        "Page 1 of " + std::to_string(pages.size())}) {
    EXPECT_NE(all.find(text), std::string::npos) << text;
  }
  // Three month tables, each in chunks of 6, 6 and 1 months; the note once under each chunk
  // with a missing month (two of the three), and never under the last.
  EXPECT_EQ(count(all, "Mar 2023 *"), 3u);
  EXPECT_EQ(count(all, "Sep 2023 *"), 3u);
  EXPECT_EQ(count(all, "* A statement is missing for this month"), 6u);
  EXPECT_EQ(count(all, "Monthly average"), 3u);
}

TEST(ReportPdf, MonthTableInChunksOfSix) {
  // The table is drawn straight into a document here, so the counts below cover the month table
  // alone, without the rest of a report.
  pdfwrite::Doc doc{"t", "f"};
  auto table = table_of(months_between("2023-01", "2024-01"), {});
  table.missing.assign(12, false);  // the thirteenth month has no flag and counts as present
  // Index 7 is August, which falls in the second chunk of six (July to December), so one chunk
  // alone carries the note.
  table.missing[7] = true;
  month_table_pdf(doc, table, "Source");
  ASSERT_EQ(doc.pages().size(), 1u);
  const std::string& page = doc.pages()[0].content;
  EXPECT_EQ(count(page, "(Source)"), 4u);  // three chunks and the summary table
  EXPECT_EQ(count(page, "(Total)"), 4u);   // three Total rows and the summary's column
  EXPECT_EQ(count(page, "(Jun 2023)"), 1u);
  EXPECT_EQ(count(page, "(Aug 2023 *)"), 1u);
  EXPECT_EQ(count(page, "(Jan 2024)"), 1u);
  EXPECT_EQ(count(page, "(missing)"), 3u);  // both rows and the Total of August
  EXPECT_EQ(count(page, "(* A statement is missing"), 1u);
  // Total over every month, the average and range over all of them too.
  EXPECT_EQ(count(page, "(130.00)"), 1u);
  EXPECT_EQ(count(page, "(32.50)"), 1u);
  // Each month adds up to 10 + 2.5 = 12.50.
  EXPECT_EQ(count(page, "(12.50)"), 12u);  // the Total row of every month but August
  EXPECT_EQ(count(page, "(10.00 to 10.00)"), 1u);

  pdfwrite::Doc empty{"t", "f"};
  // No months means no chunks, yet the summary table is still drawn.
  month_table_pdf(empty, table_of({}, {}), "Source");
  EXPECT_EQ(count(empty.pages()[0].content, "(Source)"), 1u);  // only the summary table
}

TEST(ReportPdf, OnlyUnreconciledStatementsAreRed) {
  const Bytes pdf = to_pdf(fixture());
  // Searching the raw bytes works only while page content is written uncompressed.
  const std::string text(pdf.begin(), pdf.end());
  // In PDF, rg sets the fill colour, which text is painted with, and "0 g" sets it back to black.
  // The text between the two is one red row.
  constexpr std::string_view kRed = "0.70 0.10 0.10 rg\n";
  std::vector<std::string> red_rows;
  // The order of the rows matters below: feb.pdf comes before card.csv, as in the fixture.
  for (auto at = text.find(kRed); at != std::string::npos; at = text.find(kRed, at + 1)) {
    red_rows.push_back(text.substr(at, text.find("0 g\n", at) - at));
  }
  ASSERT_EQ(red_rows.size(), 2u);
  // Red rows also switch font: they use F2, while the reconciled row checked last uses F1 at the
  // same size.
  EXPECT_NE(red_rows[0].find("BT /F2 7 Tf 50.00 "), std::string::npos) << red_rows[0];
  EXPECT_NE(red_rows[0].find("(feb.pdf)"), std::string::npos) << red_rows[0];
  EXPECT_NE(red_rows[0].find("(gap of 3.50)"), std::string::npos) << red_rows[0];
  EXPECT_NE(red_rows[1].find("(card.csv)"), std::string::npos) << red_rows[1];
  EXPECT_NE(red_rows[1].find("(no printed balances)"), std::string::npos) << red_rows[1];
  EXPECT_NE(text.find("BT /F1 7 Tf 50.00 "), std::string::npos);  // the reconciled row
}

TEST(ReportPdf, EmptyReport) {
  Report report;
  report.period = {"2024-05", "2024-05"};
  report.generated = "2024-05-20";
  report.app_version = "0.1.0";
  report.preparer = "";
  report.watermark = "Shared on 2024-05-20";
  // Clearing the rows afterwards leaves tables that still have their month and flag but nothing to
  // list, as for a period without activity.
  report.income = report.transfers = report.spending = table_of({"2024-05"}, {false});
  report.income.rows.clear();
  report.transfers.rows.clear();
  report.spending.rows.clear();
  const Bytes pdf = to_pdf(report);
  expect_valid_pdf(pdf);
  const auto pages = layout_pages(pdf);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(first_below_header(pages[1]), "Summary");
  EXPECT_EQ(first_below_header(pages[2]), "1. Accounts");
  std::string all;
  for (const auto& page : pages) {
    for (const auto& line : page) all += line + "\n";
  }
  // Sections without entries keep their headings or say that there is nothing to show, and the
  // counts read as zero.
  for (const char* text :
       {"Prepared using Corvelle 0.1.0. Generated 2024-05-20.",
        "reconcile, 0 don't, and 0 have no printed balances to check against.",
        "2. Monthly income received", "3. Monthly spending by category",
        "No charges repeat monthly at a similar amount in this period.", "None in this period.",
        "Appendix A. Statement fingerprints"}) {
    EXPECT_NE(all.find(text), std::string::npos) << text;
  }
  // Two parts disappear entirely when they have nothing to say: the transfers section and the
  // sentence on rows of unassigned statements.
  EXPECT_EQ(all.find("Transfers (not counted"), std::string::npos);
  EXPECT_EQ(all.find("not assigned to an account"), std::string::npos);
}

TEST(ReportPdf, Sentences) {
  // One row for each outcome. The gap row lacks its opening balance yet counts as "doesn't", so
  // that alone doesn't put a row among those without printed balances; the bare row has neither
  // balance.
  ReconRow ok{"a", "", "", dec("1"), dec("0"), dec("0"), dec("1"), "checked", true};
  ReconRow gap{"b", "", "", std::nullopt, dec("0"), dec("0"), dec("1"), "gap of 1.00", false};
  ReconRow bare{"c", "", "", std::nullopt, dec("0"), dec("0"), std::nullopt, "no printed balances",
                false};
  const std::string all_ok =
      "Every statement in Appendix A reconciles to its own printed balances; see section 5.";
  const std::string lead =
      "Each statement was checked against its printed balances where it has them. Section 5 "
      "gives the result for every statement: ";
  // The short sentence needs at least one row and all of them reconciled. An empty list gets the
  // long form with three zeros, as the first case below shows.
  EXPECT_EQ(checked_line({ok, ok}), all_ok);
  // A count of one reads in the singular, any other count in the plural.
  const std::vector<std::pair<std::vector<ReconRow>, std::string>> cases = {
      {{}, "0 reconcile, 0 don't, and 0 have no printed balances to check against."},
      {{ok, gap, bare}, "1 reconciles, 1 doesn't, and 1 has no printed balances to check against."},
      {{ok, ok, gap, gap, bare, bare},
       "2 reconcile, 2 don't, and 2 have no printed balances to check against."},
      {{gap, bare, bare}, "0 reconcile, 1 doesn't, and 2 have no printed balances to check against."},
  };
  for (const auto& [rows, counts] : cases) EXPECT_EQ(checked_line(rows), lead + counts);

  // Trimming covers Unicode blanks too, here a no-break space and a tab. In the next check the
  // name is nothing but blanks, including an ideographic space, so "by" is left out along with it.
  EXPECT_EQ(prepared_line(" \u00a0Ann\t", "0.1.0", "2024-05-20"),
            "Prepared by Ann using Corvelle 0.1.0. Generated 2024-05-20.");
  EXPECT_EQ(prepared_line(" \u3000 ", "0.1.0", "2024-05-20"),
            "Prepared using Corvelle 0.1.0. Generated 2024-05-20.");
}

}  // namespace
}  // namespace vault_core::report
