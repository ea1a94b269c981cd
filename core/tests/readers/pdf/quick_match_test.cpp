// The hand-written matchers must find exactly what the patterns they stand in for find: each
// is compared with its pattern on texts made of the characters that matter to it.
#include "readers/pdf/quick_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/pattern.h"
#include "model/model.h"

namespace vault_core::readers::pdf {
namespace {

std::string pattern_replace(const Pattern& p, std::string_view text, const char* with) {
  return p.replace_all(text, [&](const Match&) { return std::string(with); });
}

TEST(PdfQuickMatch, Examples) {
  struct Case {
    std::string text;
    std::string without_amounts;
  };
  const std::vector<Case> cases = {
      {"COFFEE 4.50 1,234.56", "COFFEE  "},
      {"12.345 x", "12.345 x"},
      {"- 12.34CR)", ")"},
      {"(1,23.45)", "(1,23.45)"},
      {"$-5.00- DR", ""},
      {"a1.00 /2.00 2.00/ 3.00%", "a1.00 /2.00 2.00/ 3.00%"},
      {"+ 7.00 Cr", ""},
      {"1234,567.00", "1234,567.00"},
      {"1,234.00,", "1,234.00,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drop_amounts(c.text), c.without_amounts) << c.text;
    EXPECT_EQ(drop_amounts(c.text), pattern_replace(model::amount_in_text(), c.text, "")) << c.text;
  }
  EXPECT_EQ(drop_references("REF 12345 AB1234 1234.5 0001"), "REF  AB1234 1234.5 ");
  EXPECT_EQ(squeeze_spaces("a  b\t\tc d \n"), "a b c d ");
  EXPECT_TRUE(is_plain_amount("-$1,234.56"));
  EXPECT_FALSE(is_plain_amount("1234,567.00"));
  EXPECT_FALSE(is_ascii("caf\xC3\xA9"));
}

TEST(PdfQuickMatch, AgreeWithThePatterns) {
  static PatternCell ref_cell, spaces_cell;
  const Pattern& references = rx(ref_cell, R"((?<![\w.,])\d{4,}(?![\w.,]))");
  const Pattern& spaces = rx(spaces_cell, R"(\s{2,})");
  const Pattern& amounts = model::amount_in_text();
  // Every character each pattern tests for, and some it does not; and pieces that make
  // amounts, groups and marks more often than single characters do.
  const std::string alphabet = "0123456789012345.,.,-+$() CDRrd/%_aX\t\n\x0b\x1c";
  const std::vector<std::string> pieces = {"1",  "12", "123", "1234", "12345", ",",   ",123",
                                           ",1234", ".", ".45", ".4",  ".456", "-",   "+",
                                           " ",  "  ", "$",   "(",    ")",     "CR",  "Dr",
                                           "cr", "/",  "%",   "a",    "_",     "\t", "- "};
  std::mt19937 random(68);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) {
      if (round % 2 == 0) text += alphabet[random() % alphabet.size()];
      else if (i % 2 == 0) text += pieces[random() % pieces.size()];
    }
    ASSERT_EQ(drop_amounts(text), pattern_replace(amounts, text, "")) << text;
    ASSERT_EQ(drop_references(text), pattern_replace(references, text, "")) << text;
    ASSERT_EQ(squeeze_spaces(text), pattern_replace(spaces, text, " ")) << text;
    if (is_plain_amount(text)) {
      const std::vector<Match> found = amounts.find_all(text);
      ASSERT_EQ(found.size(), 1u) << text;
      ASSERT_EQ(found[0].str(), text);
    }
  }
}

}  // namespace
}  // namespace vault_core::readers::pdf
