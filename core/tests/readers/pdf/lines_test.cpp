#include "readers/pdf/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf_builder.h"
#include "test_helpers.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;
using vault_core::testing::read_text;

// Test bodies have a Run() of their own.
using PdfRun = Run;

std::vector<std::string> texts(const PageText& page) {
  std::vector<std::string> out;
  for (const Line& l : lines(page)) {
    std::string s = std::to_string(static_cast<int>(l.y)) + ":";
    for (const Cell& c : l.cells) s += " [" + std::to_string(static_cast<int>(c.x)) + " " + c.text + "]";
    out.push_back(s);
  }
  return out;
}

PageText page_of(std::vector<Run> runs) {
  PageText p;
  p.page = 3;
  p.runs = std::move(runs);
  return p;
}

TEST(PdfLines, Rows) {
  EXPECT_EQ(texts(page_of({{"a", 0, 700, 10, 5}, {"b", 100, 699, 10, 105}})),
            (std::vector<std::string>{"700: [0 a] [100 b]"}));
  EXPECT_EQ(texts(page_of({{"a", 0, 700, 4, 5}, {"b", 100, 698, 4, 105}})),
            (std::vector<std::string>{"700: [0 a]", "698: [100 b]"}));
  // The tolerance follows the run being placed.
  EXPECT_EQ(texts(page_of({{"a", 0, 700, 4, 5}, {"b", 100, 697, 10, 105}})).size(), 1u);
  EXPECT_EQ(texts(page_of({{"a", 0, 700, 10, 5}, {"b", 100, 697, 4, 105}})).size(), 2u);
  // Only the row's first run counts.
  EXPECT_EQ(texts(page_of({{"a", 0, 700, 4, 5}, {"b", 100, 699, 4, 105}, {"c", 200, 698, 4, 205}})),
            (std::vector<std::string>{"700: [0 a] [100 b]", "698: [200 c]"}));
}

TEST(PdfLines, Cells) {
  struct Case {
    std::vector<PdfRun> runs;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"ab", 0, 0, 10, 10}, {"cd", 12.5, 0, 10, 20}}, "ab cd"},            // gap 2.5: blank
      {{{"ab", 0, 0, 10, 10}, {"cd", 12.4, 0, 10, 20}}, "abcd"},             // gap < 2.5
      {{{"ab", 0, 0, 10, 10}, {"cd", 22, 0, 10, 30}}, "ab|cd"},              // gap 12: new cell
      {{{"ab", 0, 0, 10, 10}, {"cd", 21.9, 0, 10, 30}}, "ab cd"},
      {{{"ab", 0, 0, 10, 10}, {"cd", 5, 0, 10, 20}}, "abcd"},                // overlap
      {{{"ab", 0, 0, 10, 10}, {" cd", 10, 0, 10, 20}}, "ab cd"},             // leading blank
      {{{"abcd", 100, 0, 10, 100}, {"e", 122.5, 0, 10, 130}}, "abcd e"},
      {{{"abcd", 100, 0, 10, 100}, {"e", 122.4, 0, 10, 130}}, "abcde"},       // end 120 from size
      {{{"ab", 0, 0, 10, 10}, {"   ", 11, 0, 10, 60}, {"cd", 30, 0, 10, 40}}, "ab|cd"},
      {{{"  x  ", 0, 0, 10, 50}}, "x"},
  };
  for (const auto& c : cases) {
    auto ls = lines(page_of(c.runs));
    ASSERT_EQ(ls.size(), 1u);
    std::string got;
    for (const Cell& cell : ls[0].cells) got += (got.empty() ? "" : "|") + cell.text;
    EXPECT_EQ(got, c.expected) << c.expected;
    EXPECT_EQ(ls[0].page, 3u);
  }
  auto l = lines(page_of({{"right", 50, 700, 10, 80}, {"left", 0, 699, 10, 20}}));
  EXPECT_EQ(l[0].y, 699);
  EXPECT_EQ(l[0].text(), "left right");
  EXPECT_TRUE(lines(page_of({{" ", 0, 0, 1, 1}})).empty());
  EXPECT_FALSE(page_of({{" \x1F", 0, 0, 1, 1}}).has_text());
}

TEST(PdfLines, ExtractPages) {
  const std::string c1 = "BT /F1 10 Tf 72 700 Td (Opening) Tj ET";
  const std::string c2 = "BT /F1 10 Tf 72 650 Td (balance) Tj ET";
  std::string file = PdfBuilder()
                         .obj(1, "<</Type /Catalog /Pages 2 0 R>>")
                         .obj(2, "<</Type /Pages /Kids [3 0 R 4 0 R] /Resources "
                                 "<</Font <</F1 <</Subtype /Type1>>>>>>>>")
                         .obj(3, "<</Type /Page /Contents [5 0 R 9 0 R 6 0 R]>>")
                         .obj(4, "<</Type /Page>>")
                         .stream(5, "", c1)
                         .stream(6, "", c2)
                         .obj(9, "(not a stream)")
                         .trailer("<</Root 1 0 R>>")
                         .text();
  auto pages = extract(as_bytes(file));
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[0].page, 1u);
  EXPECT_EQ(texts((*pages)[0]), (std::vector<std::string>{"700: [72 Opening]", "650: [72 balance]"}));
  EXPECT_FALSE((*pages)[1].has_text());
  EXPECT_TRUE(lines((*pages)[1]).empty());

  EXPECT_EQ(extract(as_bytes("nope")).error().message, "not a PDF file");
  std::string broken = PdfBuilder()
                           .obj(1, "<</Type /Catalog /Pages 2 0 R>>")
                           .obj(2, "<</Kids [3 0 R]>>")
                           .obj(3, "<</Contents 5 0 R>>")
                           .stream(5, "", "BT (open")
                           .text();
  EXPECT_EQ(extract(as_bytes(broken)).error().message, "unterminated string");
}

TEST(PdfLines, PageContentCap) {
  // 40 MiB and 24 MiB - 2 bytes, with one byte added per stream: exactly 64 MiB.
  const std::size_t a = std::size_t{40} << 20, b = (std::size_t{24} << 20) - 2;
  auto file = [&](std::size_t second) {
    return PdfBuilder()
        .obj(1, "<</Type /Catalog /Pages 2 0 R>>")
        .obj(2, "<</Kids [<</Contents [5 0 R 6 0 R]>>]>>")
        .stream(5, "/Filter /FlateDecode", testing::zlib_repeat(' ', a))
        .stream(6, "/Filter /FlateDecode", testing::zlib_repeat(' ', second))
        .text();
  };
  EXPECT_TRUE(extract(as_bytes(file(b))).has_value());
  EXPECT_EQ(extract(as_bytes(file(b + 1))).error().message, "this page's content is too large");
}

// Lines of files written by real PDF producers, against golden listings of their first and
// last pages ("y | x text | x text ..." per line); a golden file changes only after the page
// has been checked by eye against pdftotext -layout.
std::string listing(const PageText& page) {
  std::string out;
  char buf[64];
  for (const Line& l : lines(page)) {
    std::snprintf(buf, sizeof buf, "%.2f", l.y);
    out += buf;
    for (const Cell& c : l.cells) {
      std::snprintf(buf, sizeof buf, " | %.2f ", c.x);
      out += buf + c.text;
    }
    out += "\n";
  }
  return out;
}

TEST(PdfLines, RealProducers) {
  struct Case {
    std::string file;  // in fixtures/, with its golden listing beside it
    std::size_t pages;
    std::size_t lines_per_page;
  };
  const std::vector<Case> cases = {
      {"statement-30p", 30, 50},          // groff's PDF driver
      // Ghostscript: Type1C, WinAnsi with /Differences. Its euro sign sits at a code below
      // 0x20 under the glyph name "Euro", which no naming rule covers, so it reads as nothing.
      {"statement-gs", 1, 15},
      {"statement-cairo-objstm", 1, 15},  // cairo with ToUnicode, in object streams
  };
  const std::string dir = CORE_TEST_DIR "/readers/pdf/lines/";
  for (const auto& c : cases) {
    auto pages = extract(as_bytes(read_text(dir + c.file + ".pdf")));
    ASSERT_TRUE(pages.has_value()) << c.file;
    ASSERT_EQ(pages->size(), c.pages) << c.file;
    std::string got = listing(pages->front());
    if (pages->size() > 1) got += listing(pages->back());
    EXPECT_EQ(got, read_text(dir + c.file + ".lines.txt")) << c.file;
    for (const PageText& p : *pages) {
      EXPECT_FALSE(p.unmapped_text) << c.file;
      EXPECT_EQ(lines(p).size(), c.lines_per_page) << c.file;
    }
  }
}

}  // namespace
}  // namespace vault_core::readers::pdf
