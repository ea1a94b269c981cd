/*
 * Checks the report that describes a file's layout without giving away its content. The helpers
 * under it are tested first: masking text, naming the file type and trimming the stated reason.
 * Whole reports for text and PDF files follow, compared with a fixed heading plus the expected
 * body.
 */
#include "feedback/layout_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../readers/pdf/pdf_builder.h"
#include "base/strings.h"

namespace vault_core::feedback {
namespace {

using readers::pdf::testing::PdfBuilder;

// The version is part of this text, so a report compared with it has to be made with "0.1.0".
const std::string kHead =
    "Corvelle: a statement layout it couldn't read\n"
    "Corvelle version: 0.1.0\n";
// With the two heading lines, the file type and the reason before it, this block makes eight
// lines, so a report's body starts at index 8.
const std::string kBelow =
    "\n"
    "Below is the file's structure only. Words that aren't ordinary statement words are shown "
    "as \u25A2 and every digit\n"
    "as #, so no amounts, names, merchants or account numbers are included.\n"
    "\n";

// Keeps empty lines and the piece after the last line break, so text ending in a break yields an
// empty last entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    // When no break is left, end is npos and the length is far too large; substr cuts it to the
    // rest of the text.
    out.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) return out;
    begin = end + 1;
  }
}

TEST(LayoutReport, StructureOfText) {
  // Words are matched whole: "BALANCE" stays and "BALANCED" is masked. Neighbouring masked pieces
  // merge into one mark, so its length tells nothing about the text. Runs of blanks, wide and
  // non-breaking ones included, become one space.
  const struct {
    std::string text, structure;
  } cases[] = {
      {"Opening Balance $1,234.56", "Opening Balance $#,###.##"},
      {"JOHN SMITH 4421", "\u25A2 \u25A2 ####"},
      {"ACME*STORE", "\u25A2*\u25A2"},
      {"O'Brien", "\u25A2'\u25A2"},
      {"Page 1 of 3", "Page # of #"},
      {"BALANCE BALANCED", "BALANCE \u25A2"},
      // A masked word and masked symbols beside it collapse; kept punctuation separates.
      {"caf\u00E9\u20AC\u00B0x", "\u25A2"},
      {"ab-cd", "\u25A2-\u25A2"},
      {"\u20AC5 \u00A712", "\u25A2# \u25A2##"},
      // A combining accent is a mark, not a letter: it splits the word around it.
      {"bale\u0301nce", "\u25A2"},
      {"Total\u0301", "Total\u25A2"},
      // Letters of every script count as letters; other digits than 0-9 are masked.
      {"\u0391\u0398 \u0663\u0664", "\u25A2 \u25A2"},
      {" \t Date\u3000\u00A0Amount\r\n", "Date Amount"},
      {"\x1F\x01", "\u25A2"},
      {"", ""},
      {" \n ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(structure_of(c.text), c.structure) << c.text;
}

TEST(LayoutReport, FileType) {
  // A name without a dot is taken whole as its ending, so "csv" passes and "statement" is unknown.
  // An empty ending stays empty.
  const struct {
    std::string name, type;
  } cases[] = {
      {"statement.csv", "csv"},
      {"statement.PDF", "pdf"},
      {"book.xlsx", "xlsx"},
      {"a.b.Qfx", "qfx"},
      {"statement", "unknown"},
      {"csv", "csv"},
      {"statement.", ""},
      {"", ""},
      {"archive.tar.gzip5", "unknown"},
      {"x.c_v", "unknown"},
      {"x.\u00E9t", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_type(c.name), c.type) << c.name;
}

TEST(LayoutReport, WhatWasSaid) {
  // Quoted pieces are dropped because they may repeat words from the file, and a quote that never
  // closes takes the rest with it. An opening bracket ends the text: in "a (b 'c') d" the d goes
  // too.
  const struct {
    std::string reason, said;
  } cases[] = {
      {"we couldn't read this one: the column 'Amount' is missing (line 3)",
       "we couldn't read this one: the column is missing"},
      {"'ACME' refused", "refused"},
      {"the name 'J Smith never closes", "the name"},
      {"a (b 'c') d", "a"},
      {"  spaced\t\tout  ", "spaced out"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(what_was_said(c.reason), c.said) << c.reason;
}

TEST(LayoutReport, TextFileShowsFirstFortyLines) {
  std::string csv = "Date,Description,Amount\r\n";
  // The heading line and 999 more make 1000 lines; every tenth turn adds an empty one.
  for (int i = 1; i < 1000; ++i) csv += i % 10 == 0 ? "\r\n" : "2024-01-02,JOHN SMITH,-12.50\n";
  const std::string report = layout_report("Export.CSV", as_bytes(csv), "no header", "0.1.0");
  const std::vector<std::string> lines = lines_of(report);
  // Eight lines of heading, the line count, then 40 lines of the file.
  ASSERT_EQ(lines.size(), 8u + 1 + 40);
  EXPECT_EQ(report.substr(0, kHead.size()), kHead);
  EXPECT_EQ(lines[2], "File type: csv");
  EXPECT_EQ(lines[3], "What Corvelle said: no header");
  EXPECT_EQ(lines[8], "Lines: 1000");
  EXPECT_EQ(lines[9], "Date,Description,Amount");
  EXPECT_EQ(lines[10], "####-##-##,\u25A2 \u25A2,-##.##");
  // Index 9 is the file's first line, so index 19 is the tenth turn of the loop, an empty line
  // that is kept.
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines.back(), "####-##-##,\u25A2 \u25A2,-##.##");
}

TEST(LayoutReport, EmptyAndInvalidTextFiles) {
  EXPECT_EQ(
      layout_report("empty.txt", {}, "no transactions found", "0.1.0"),
      kHead + "File type: txt\nWhat Corvelle said: no transactions found\n" + kBelow + "Lines: 0");
  // Invalid UTF-8 becomes a replacement character, which is masked; no final line is added.
  const std::string bytes = "ab\xFF\n\n";
  // The version is "9" here, so the heading is written out. "ab" and the replacement character
  // merge into one mark, and the second, empty line leaves the break at the end.
  EXPECT_EQ(layout_report("raw_bytes", as_bytes(bytes), "", "9"),
            "Corvelle: a statement layout it couldn't read\nCorvelle version: 9\n"
            "File type: unknown\nWhat Corvelle said: \n" +
                kBelow + "Lines: 2\n\u25A2\n");
}

// A PDF of ten pages: the first holds 200 lines, the second nothing but blanks (a scan).
std::string ten_page_pdf() {
  std::string first;
  for (int i = 0; i < 200; ++i) {
    // Each line sits 20 units below the one before, from 4000 down to 20, so all 200 are read as
    // separate lines.
    first += "BT /F1 10 Tf 72 " + std::to_string(4000 - 20 * i) + " Td (Balance " +
             std::to_string(i) + ") Tj ET\n";
  }
  PdfBuilder b;
  b.obj(1, "<</Type /Catalog /Pages 2 0 R>>");
  std::string kids;
  for (int i = 0; i < 10; ++i) kids += std::to_string(3 + i) + " 0 R ";
  // Resources sit on the page tree node and are inherited, so the pages needn't name the font
  // themselves.
  b.obj(2, "<</Type /Pages /Kids [" + kids +
               "] /Count 10 /Resources "
               "<</Font <</F1 <</Subtype /Type1>>>>>>>>");
  for (int i = 0; i < 10; ++i) {
    // Pages are objects 3 to 12 and their contents 20 to 29; the two ranges must not meet.
    b.obj(3 + i, "<</Type /Page /Parent 2 0 R /Contents " + std::to_string(20 + i) + " 0 R>>");
  }
  b.stream(20, "", first);
  b.stream(21, "", "BT /F1 10 Tf 72 700 Td (   ) Tj ET");
  for (int i = 2; i < 10; ++i) {
    b.stream(20 + i, "",
             "BT /F1 10 Tf 72 700 Td (Page " + std::to_string(i + 1) + " of 10 ACME) Tj ET");
  }
  return b.trailer("<</Root 1 0 R>>").text();
}

TEST(LayoutReport, PdfShowsSixPagesOfEightyLines) {
  const std::string pdf = ten_page_pdf();
  const std::string report = layout_report("s.Pdf", as_bytes(pdf), "no rows", "0.1.0");
  std::vector<std::string> expected = {"Pages: 10", "--- page 1 (200 lines)"};
  // Digits are masked one by one, so the numbers 0 to 9 give one mark and 10 to 79 give two.
  for (int i = 0; i < 80; ++i) {
    expected.push_back(i < 10 ? "Balance #" : "Balance ##");
  }
  expected.push_back("--- page 2 (0 lines, no text layer: a scan)");
  // The blank second page uses up one of the six places, so the listing ends with page 6 of 10.
  for (int p = 3; p <= 6; ++p) {
    expected.push_back(fill("--- page {} (1 lines)", {p}));
    expected.push_back("Page # of ## \u25A2");
  }
  EXPECT_EQ(report, kHead + "File type: pdf\nWhat Corvelle said: no rows\n" + kBelow +
                        join(expected, "\n"));
}

TEST(LayoutReport, UnreadablePdfSaysSoMasked) {
  const struct {
    std::string bytes, line;
  } cases[] = {
      {"not a pdf 123", "The PDF itself couldn't be opened (\u25A2 \u25A2 \u25A2 \u25A2)."},
      {PdfBuilder()
           .obj(1, "<</Type /Catalog /Pages 2 0 R>>")
           .trailer("<</Root 1 0 R /Encrypt 5 0 R>>")
           .text(),
       "The PDF itself couldn't be opened (\u25A2)."},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines =
        lines_of(layout_report("x.pdf", as_bytes(c.bytes), "", "0.1.0"));
    // The body is a single line: no page count and no pages follow when the PDF can't be opened.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], c.line);
  }
}

}  // namespace
}  // namespace vault_core::feedback
