/*
 * Tests a PDF writer at two levels: the drawing operators collected in each page's content,
 * compared as exact strings, and the finished bytes, which also go through qpdf, pdftotext and
 * pdfinfo. A Doc starts with its cursor y at 742, and headings, paragraphs and tables move it
 * down. Footers with their page count are added by finish, so page content checked before it does
 * not hold them. Expected positions are in points and follow from the font size, so one changed
 * spacing alters many strings.
 */
#include "pdfwrite/doc.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pdf_tools.h"

namespace vault_core::pdfwrite {
namespace {

using vault_core::testing::expect_valid_pdf;
using vault_core::testing::pdf_text;

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Matches do not overlap, as each search resumes after the whole previous match. The needle must
// not be empty, or the search would step by zero and never end.
std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// A Doc that was never drawn on still has one page, with its footer. The xref offsets count bytes
// from the start of the file: the two header lines take 9 + 6 = 15, so object 1 is at 15. /Length
// 55 includes the footer operator's own line feed but not the second one before endstream. A
// change in the length of one object shifts every later offset and startxref.
TEST(PdfDoc, EmptyDocumentByteForByte) {
  const std::string expected =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [6 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
      "/WinAnsiEncoding >>\nendobj\n"
      "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding "
      "/WinAnsiEncoding >>\nendobj\n"
      "5 0 obj\n<< /Title (Empty \\(draft\\)) /Producer (Corvelle) >>\nendobj\n"
      "6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
      "<< /F1 3 0 R /F2 4 0 R >> >> /Contents 7 0 R >>\nendobj\n"
      "7 0 obj\n<< /Length 55 >>\nstream\n"
      "BT /F1 7.5 Tf 50 44.00 Td (Footer   Page 1 of 1) Tj ET\n"
      "\nendstream\nendobj\n"
      "xref\n0 8\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000064 00000 n \n"
      "0000000121 00000 n \n"
      "0000000218 00000 n \n"
      "0000000320 00000 n \n"
      "0000000387 00000 n \n"
      "0000000523 00000 n \n"
      "trailer\n<< /Size 8 /Root 1 0 R /Info 5 0 R >>\nstartxref\n628\n%%EOF\n";
  const Bytes pdf = Doc("Empty (draft)", "Footer").finish();
  EXPECT_EQ(as_string(pdf), expected);
  EXPECT_EQ(pdf.size(), 863u);
  expect_valid_pdf(pdf);
}

// Positions get two decimals, while the size gets the shortest digits that read back as the same
// double. PDF numbers have no exponent form, so 1e21 must be written out with all its zeros.
TEST(PdfDoc, TextAtWritesNumbersShortestOrWithTwoDecimals) {
  struct Case {
    double x, y, size;
    bool bold;
    std::string text, op;
  };
  // 12.345 and 0.005 are stored slightly above their decimal values, so they round up to 12.35 and
  // 0.01. Empty text still writes an operator.
  const Case cases[] = {
      {50, 742, 7.5, false, "a", "BT /F1 7.5 Tf 50.00 742.00 Td (a) Tj ET\n"},
      {12.345, 0.005, 8, true, "b", "BT /F2 8 Tf 12.35 0.01 Td (b) Tj ET\n"},
      {1e6, 1.0 / 3, 0.1 + 0.2, false, "(c)",
       "BT /F1 0.30000000000000004 Tf 1000000.00 0.33 Td (\\(c\\)) Tj ET\n"},
      {0, 0, 1e21, false, "", "BT /F1 1000000000000000000000 Tf 0.00 0.00 Td () Tj ET\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Doc doc("t", "f");
    doc.text_at(c.x, c.y, c.text, c.bold, c.size);
    EXPECT_EQ(doc.pages().back().content, c.op);
    // text_at leaves the cursor where it was.
    EXPECT_EQ(doc.y, 742);
  }
}

TEST(PdfDoc, NumbersMatchTheGeneralConversionEverywhere) {
  // Whole hundredths, ties between two of them, thirds, negatives and signed zeros, at every
  // magnitude a page or a font size can take.
  const auto expected = [](double x, double y, double size) {
    char buf[3][400];
    const auto a = std::to_chars(buf[0], buf[0] + 400, size, std::chars_format::fixed);
    const auto b = std::to_chars(buf[1], buf[1] + 400, x, std::chars_format::fixed, 2);
    const auto c = std::to_chars(buf[2], buf[2] + 400, y, std::chars_format::fixed, 2);
    return "BT /F1 " + std::string(buf[0], a.ptr) + " Tf " + std::string(buf[1], b.ptr) + " " +
           std::string(buf[2], c.ptr) + " Td (n) Tj ET\n";
  };
  std::mt19937_64 random(11);
  // Decimals that look like ties are often stored just off them: 1.005 and 2.675 lie a little
  // below and give 1.00 and 2.67, while 123456789.125 is exact and a true tie. -0.001 keeps its
  // sign as -0.00.
  std::vector<double> values = {0.0, -0.0, 0.005, -0.005, 0.015, 1.005, 2.675, 99.995, -0.001,
                                1e-9, 7.5, 8, 1e11, 1e12 + 0.5, 123456789.125, 0.1 + 0.2};
  for (int i = 0; i < 4000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(random() % 14) - 3);
    const double v = static_cast<double>(random() % 2000000) / 1000.0 * scale;
    values.push_back(random() % 2 ? v : -v);
    values.push_back(static_cast<double>(random() % 100000) / 100 / (random() % 2 ? 1 : -1));
    values.push_back(static_cast<double>(random() % 100000) / 200);
  }
  // The windows of three overlap, so apart from the two values at each end every number is tried
  // as x, as y and as size.
  for (std::size_t i = 0; i + 2 < values.size(); ++i) {
    Doc doc("t", "f");
    doc.text_at(values[i], values[i + 1], "n", false, values[i + 2]);
    ASSERT_EQ(doc.pages().back().content, expected(values[i], values[i + 1], values[i + 2]))
        << values[i] << " " << values[i + 1] << " " << values[i + 2];
  }
}

// At size 18 the baseline lies 0.6 × 18 = 10.8 below 742, at 731.20, and the cursor ends 1.5 × 18
// = 27 below it, at 715.
TEST(PdfDoc, HeadingAndParagraphPlacement) {
  Doc doc("t", "f");
  doc.heading("Title", 18);
  EXPECT_EQ(doc.pages()[0].content, "BT /F2 18 Tf 50.00 731.20 Td (Title) Tj ET\n");
  EXPECT_DOUBLE_EQ(doc.y, 715);

  // "lorem" is 25 points at size 10 and a blank 2.78, so 18 words fill a line of 512.
  Doc wrap("t", "f");
  std::string words;
  // The line feed, the tab and the no-break space all separate words just as a blank does, and
  // none of them reaches the output.
  for (int i = 0; i < 40; ++i) words += i == 5 ? "\n\tlorem" : i == 30 ? "\u00a0lorem" : " lorem";
  wrap.para(words, 10);
  // 18 words take 18 × 25 + 17 × 2.78 = 497.26 and a 19th would make 525.04, so the 40 words fall
  // as 18, 18 and 4.
  std::string line18 = "lorem";
  for (int i = 1; i < 18; ++i) line18 += " lorem";
  EXPECT_EQ(wrap.pages()[0].content,
            "BT /F1 10 Tf 50.00 742.00 Td (" + line18 + ") Tj ET\n"
            "BT /F1 10 Tf 50.00 728.50 Td (" + line18 + ") Tj ET\n"
            "BT /F1 10 Tf 50.00 715.00 Td (lorem lorem lorem lorem) Tj ET\n");
  // Three lines of 13.5 lead from 742 to 701.5, and the gap after the paragraph takes 4 more.
  EXPECT_DOUBLE_EQ(wrap.y, 697.5);

  Doc long_word("t", "f");
  const std::string wide(120, 'x');  // 600 points at size 10
  // A word wider than the line is not split: it gets a line of its own and runs past the right
  // margin.
  long_word.para("a " + wide + " b", 10);
  EXPECT_EQ(long_word.pages()[0].content,
            "BT /F1 10 Tf 50.00 742.00 Td (a) Tj ET\n"
            "BT /F1 10 Tf 50.00 728.50 Td (" + wide + ") Tj ET\n"
            "BT /F1 10 Tf 50.00 715.00 Td (b) Tj ET\n");

  Doc blank("t", "f");
  // Text without words draws nothing but still takes the gap of 4, twice here.
  blank.para(" \n\t \u2003", 10);
  blank.para("", 10);
  EXPECT_EQ(blank.pages()[0].content, "");
  EXPECT_DOUBLE_EQ(blank.y, 734);
}

// An exact fit stays on the page: 152 - 74 = 78 is just what a heading of size 12 needs. Both
// heading figures equal 2.5 × size + 48, which leaves room for text below the heading.
TEST(PdfDoc, PageBreaksWhenTheNeededHeightExceedsTheRoomLeft) {
  // The table cases capture these arrays by reference, so the arrays must outlive them. Three rows
  // at size 10 need 43.5 points: 117.6 leaves 43.6 and 117.4 leaves 43.4.
  const std::array<double, 1> widths = {512};
  const std::array<Align, 1> aligns = {Align::Left};
  const std::array<std::string, 1> headers = {"H"};
  struct Case {
    const char* what;
    double y;
    std::function<void(Doc&)> draw;
    std::size_t pages;
  };
  const Case cases[] = {
      // A heading of size 12 needs 78 points above the bottom limit of 74, one of 13 needs 80.5.
      {"heading 12 fits", 152, [](Doc& d) { d.heading("h", 12); }, 1},
      {"heading 12 breaks", 151.99, [](Doc& d) { d.heading("h", 12); }, 2},
      {"heading 13 fits", 154.5, [](Doc& d) { d.heading("h", 13); }, 1},
      {"heading 13 breaks", 154.4, [](Doc& d) { d.heading("h", 13); }, 2},
      // Each paragraph line needs 1.4 × size.
      {"para line fits", 88, [](Doc& d) { d.para("p", 10); }, 1},
      {"para line breaks", 87.9, [](Doc& d) { d.para("p", 10); }, 2},
      {"blank para never breaks", 74, [](Doc& d) { d.para(" ", 10); }, 1},
      // A table starts only with room for three rows of 1.45 × size.
      {"table fits", 117.6,
       [&](Doc& d) { d.table(widths, aligns, headers, {}, 10); }, 1},
      {"table breaks", 117.4,
       [&](Doc& d) { d.table(widths, aligns, headers, {}, 10); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc("t", "f");
    doc.y = c.y;
    c.draw(doc);
    EXPECT_EQ(doc.pages().size(), c.pages);
    // The break has to come before any drawing, so the old page stays empty and the whole item
    // lands on the new one.
    if (c.pages == 2) {
      EXPECT_EQ(doc.pages()[0].content, "");
      EXPECT_FALSE(doc.pages()[1].content.empty());
    }
  }
}

// Marked rows are bold and red, and black is restored after them so that the next row is
// unaffected. The mark list may be shorter than the rows: the third row has no entry and counts as
// unmarked. Cells past the last column are dropped, and a short row draws nothing for the cells it
// lacks.
TEST(PdfDoc, TableCellsAlignFitAndMark) {
  Doc doc("t", "f");
  const std::array<double, 2> widths = {100, 60};
  const std::array<Align, 2> aligns = {Align::Left, Align::Right};
  const std::array<std::string, 2> headers = {"Name", "Amount"};
  const std::vector<std::vector<std::string>> rows = {
      {"Coffee", "-3.50"},
      {"A very long description that cannot fit", "12.00", "a cell past the last column"},
      {"Tea"},
  };
  doc.table_marked(widths, aligns, headers, rows, {false, true}, 10);
  // Right-aligned cells end at 206 = 50 + 100 + 60 - 4: "Amount" in bold is 37.77 wide,
  // "-3.50" 22.79 and "12.00" in bold 25.02.
  EXPECT_EQ(doc.pages()[0].content,
            "BT /F2 10 Tf 50.00 742.00 Td (Name) Tj ET\n"
            "BT /F2 10 Tf 168.23 742.00 Td (Amount) Tj ET\n"
            "0.75 G 0.5 w 50 738.50 m 562.00 738.50 l S 0 G\n"
            "BT /F1 10 Tf 50.00 727.50 Td (Coffee) Tj ET\n"
            "BT /F1 10 Tf 183.21 727.50 Td (-3.50) Tj ET\n"
            "0.70 0.10 0.10 rg\n"
            "BT /F2 10 Tf 50.00 713.00 Td (A very long descri\\205) Tj ET\n"
            "BT /F2 10 Tf 180.98 713.00 Td (12.00) Tj ET\n"
            "0 g\n"
            "BT /F1 10 Tf 50.00 698.50 Td (Tea) Tj ET\n");
  // The last row at 698.50, less a row of 14.5 and a gap of 6, gives 678.
  EXPECT_DOUBLE_EQ(doc.y, 678);
  const Bytes pdf = std::move(doc).finish();
  expect_valid_pdf(pdf);
  const std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("A very long descri\u2026"), std::string::npos) << text;
  EXPECT_EQ(text.find("a cell past"), std::string::npos) << text;
}

// Row 45 is drawn at 727.5 - 44 × 14.5 = 89.5 and leaves the cursor at 75, 1 point above the limit
// where a row needs 14.5. The 100 rows therefore split as 45, 45 and 10.
TEST(PdfDoc, LongTableRepeatsItsHeaderOnEveryPage) {
  Doc doc("Rows", "Footer");
  const std::array<double, 2> widths = {256, 256};
  const std::array<Align, 2> aligns = {Align::Left, Align::Right};
  const std::array<std::string, 2> headers = {"Row", "Value"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({"row " + std::to_string(i), std::to_string(i)});
  doc.table(widths, aligns, headers, rows, 10);
  // From 742 in steps of 14.5, 45 rows fit above the limit on each page after its header.
  ASSERT_EQ(doc.pages().size(), 3u);
  for (const Page& page : doc.pages()) {
    EXPECT_EQ(page.content.rfind("BT /F2 10 Tf 50.00 742.00 Td (Row) Tj ET\n", 0), 0u);
    EXPECT_EQ(count(page.content, "0.75 G 0.5 w 50 738.50 m 562.00 738.50 l S 0 G\n"), 1u);
  }
  EXPECT_EQ(count(doc.pages()[0].content, "BT /F1 10 Tf 50.00 "), 45u);
  EXPECT_NE(doc.pages()[1].content.find("BT /F1 10 Tf 50.00 727.50 Td (row 46) Tj ET\n"),
            std::string::npos);
  EXPECT_EQ(count(doc.pages()[2].content, "BT /F1 10 Tf 50.00 "), 10u);
  const Bytes pdf = std::move(doc).finish();
  expect_valid_pdf(pdf);
  const std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("row 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("row 100\n"), std::string::npos) << text;
}

// Rows asked for one at a time, in cells handed back from row to row (a short row after a long
// one, an over-long cell), make the file the list of the same rows makes.
TEST(PdfDoc, TableOfMadeRowsIsTheTableOfTheRows) {
  const std::array<double, 3> widths = {60, 200, 80};
  const std::array<Align, 3> aligns = {Align::Left, Align::Left, Align::Right};
  const std::array<std::string, 3> headers = {"Day", "What", "Amount"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 120; ++i) {
    // Row 20 has a cell of 90 letters and row 21 has a single cell, so anything left over from the
    // long row would show in the short one.
    if (i % 7 == 0)
      rows.push_back({"short"});
    else
      rows.push_back({"day " + std::to_string(i), std::string(i % 5 == 0 ? 90 : 3, 'w'),
                      std::to_string(i * 3) + ".50"});
  }
  const auto made = [&](bool listed) {
    Doc doc("Rows", "Footer");
    doc.heading("Before", 12);
    if (listed) {
      doc.table(widths, aligns, headers, rows, 8);
    } else {
      doc.table_made(
          widths, aligns, headers, rows.size(),
          [&](std::size_t i, std::vector<std::string>& cells) { cells = rows[i]; }, 8);
    }
    doc.para("After", 9);
    return as_string(std::move(doc).finish());
  };
  const std::string listed = made(true);
  // The comparison must span several pages to cover the repeated header. The blank after /Page
  // keeps /Pages out of the count.
  EXPECT_GT(count(listed, "/Type /Page "), 1u);
  EXPECT_EQ(made(false), listed);
}

TEST(PdfDoc, FinishedFileReadsBackWithHeaderAndFooterOnEveryPage) {
  Doc doc("Caf\u00e9 (2026)", "Made by us");
  // A heading is written as one run, so its tab turns into a question mark, while in the paragraph
  // below the tab separates words and reads back as a blank.
  doc.heading("Caf\u00e9 \u2013 5 \u20ac\t!", 18);
  doc.para("First paragraph \u201cquoted\u201d with tab\there.", 9);
  doc.new_page();
  doc.heading("Second page", 12);
  // Set on page two, the header must still appear on page one as well.
  doc.set_header("Running header \u2022 set late");
  doc.new_page();
  doc.para("Third page", 9);
  const Bytes pdf = std::move(doc).finish();
  const std::string bytes = as_string(pdf);
  EXPECT_EQ(count(bytes, "0.4 g BT /F1 7.5 Tf 50 764.00 Td (Running header \\225 set late) Tj "
                         "ET 0 g\n"),
            3u);
  for (const char* footer : {"(Made by us   Page 1 of 3)", "(Made by us   Page 2 of 3)",
                             "(Made by us   Page 3 of 3)"}) {
    EXPECT_EQ(count(bytes, footer), 1u) << footer;
  }
  // Each page takes two objects, itself and its content stream, so the page numbers rise by two
  // from 6.
  EXPECT_NE(bytes.find("/Kids [6 0 R 8 0 R 10 0 R] /Count 3"), std::string::npos);
  EXPECT_NE(bytes.find("<< /Title (Caf\\351 \\(2026\\)) /Producer (Corvelle) >>"),
            std::string::npos);
  expect_valid_pdf(pdf);

  const std::string text = pdf_text(pdf);
  for (const char* expected :
       {"Caf\u00e9 \u2013 5 \u20ac?!", "First paragraph \u201cquoted\u201d with tab here.",
        "Second page", "Third page", "Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(count(text, "Running header \u2022 set late"), 3u) << text;

  const auto info = vault_core::testing::run_on_pdf(pdf, "pdfinfo");
  EXPECT_NE(info.output.find("Caf\u00e9 (2026)"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace vault_core::pdfwrite
