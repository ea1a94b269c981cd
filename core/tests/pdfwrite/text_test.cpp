/*
 * Checks how text becomes PDF string bytes, how wide it is and how it is cut to a width. Escaping
 * and measuring must agree: a character written as a question mark is also measured as one, or the
 * layout would not match what is drawn.
 */
#include "pdfwrite/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vault_core::pdfwrite {
namespace {

TEST(PdfEscape, EveryCharacterBecomesPrintableBytes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"(a) \\ b", "\\(a\\) \\\\ b"},
      {"Caf\u00e9 \u2013 5 \u20ac", "Caf\\351 \\226 5 \\200"},
      {"\u00a0\u00ff", "\\240\\377"},
      {"\u2014\u2018\u2019\u201a\u201c\u201d\u201e\u2022\u2026\u2122",
       "\\227\\221\\222\\202\\223\\224\\204\\225\\205\\231"},
      {"a\u2192b \u22125", "a>b -5"},
      {"tab\there\nline\r", "tab?here?line?"},
      {std::string("nul\0x", 5), "nul?x"},
      {"\x7f\u0080\u009f", "???"},
      {"\u0100 \u4e2d \U0001F600", "? ? ?"},
      {"bad \xff\xfe utf8 \xe2\x82", "bad ?? utf8 ?"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string out = escape(c.text);
    EXPECT_EQ(out, c.bytes);
    for (const char b : out) {
      EXPECT_GE(static_cast<unsigned char>(b), 32);
      EXPECT_LE(static_cast<unsigned char>(b), 126);
    }
  }
}

TEST(PdfTextWidth, PublishedWidthsFlatExtrasAndQuestionMarks) {
  struct Case {
    std::string text;
    bool bold;
    double size;
    double width;
  };
  // Widths scale with the size: Hello is 22.78 at 10, so 17.085 at 7.5. Characters outside ASCII
  // such as é count a flat 5.56 even in bold, hence 3 × 5.56 = 16.68.
  const Case cases[] = {
      {" ", false, 10, 2.78},        {" ", true, 10, 2.78},
      {"i", false, 10, 2.22},        {"i", true, 10, 2.78},
      {"W", false, 10, 9.44},        {"W", true, 10, 9.44},
      {"?", false, 10, 5.56},        {"?", true, 10, 6.11},
      {"'`", false, 10, 5.24},       {"'`", true, 10, 5.71},
      {"-", true, 10, 3.33},         {"\u2212", true, 10, 3.33},
      {">", false, 10, 5.84},        {"\u2192", false, 10, 5.84},
      {"\u00e9\u20ac\u2026", true, 10, 16.68},
      {"\t", true, 10, 6.11},        {"\xff", false, 10, 5.56},
      {"\u4e2d", false, 10, 5.56},   {"Hello", false, 7.5, 17.085},
      {"", false, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.bold ? " bold" : ""));
    EXPECT_DOUBLE_EQ(text_width(c.text, c.bold, c.size), c.width);
  }
}

// The longest start that fits together with the ellipsis is kept: at 30, "Hello…" takes 28.34 and
// one more blank would make 31.12. The ellipsis is returned even when it does not fit itself, so a
// result can be wider than max_width.
TEST(PdfFit, ShortensWithEllipsisOnlyWhenTooWide) {
  struct Case {
    std::string text;
    bool bold;
    double max_width;
    std::string fitted;
  };
  // At size 10 "Hello" is 22.78 wide, "Hello world" 49.45 and "…" 5.56.
  const Case cases[] = {
      {"Hello", false, 22.78, "Hello"},
      {"Hello", false, 100, "Hello"},
      {"Hello world", false, 30, "Hello\u2026"},
      {"Hello world", false, 31.12, "Hello \u2026"},
      {"Hello", false, 12.78, "H\u2026"},
      {"Hello", false, 12.77, "\u2026"},
      {"Hello", false, 0, "\u2026"},
      {"Hello", true, 20, "He\u2026"},
      {"Caf\u00e9 \u00e9t\u00e9", false, 30, "Caf\u00e9 \u2026"},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.max_width));
    EXPECT_EQ(fit(c.text, c.bold, 10, c.max_width), c.fitted);
  }
}

}  // namespace
}  // namespace vault_core::pdfwrite
