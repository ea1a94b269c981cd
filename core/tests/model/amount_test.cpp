/*
 * Checks how amounts are read from statement text: parse_amount takes a whole text as one amount,
 * while the patterns amount_in_text and percent pick amounts and rates out of longer lines. The
 * tables hold accepted forms beside near misses, so a loosened or tightened pattern shows up as a
 * failing row.
 */
#include <gtest/gtest.h>

#include "model/model.h"

namespace vault_core::model {
namespace {

struct AmountCase {
  std::string_view text;
  std::optional<std::string_view> magnitude;  // absent: not an amount
  std::optional<Mark> mark;
};

// The magnitude comes back without a sign, and the cue is given apart as a Mark. A written CR or
// DR outranks brackets and minus signs, as in "(12.34)- DR", which gives 12.34 and Dr. An opening
// bracket alone is enough for Minus; a closing one alone gives no mark.
TEST(ParseAmount, ReadsMagnitudeAndSignCue) {
  const AmountCase cases[] = {
      {"(12.34)", "12.34", Mark::Minus},
      {"12.34-", "12.34", Mark::Minus},
      {"12.34 CR", "12.34", Mark::Cr},
      {"12.34cr", "12.34", Mark::Cr},
      {"12.34 Cr", "12.34", Mark::Cr},
      {"12.34 DR", "12.34", Mark::Dr},
      {"12.34dr", "12.34", Mark::Dr},
      {"-12.34 CR", "12.34", Mark::Cr},  // the written cue wins over the minus
      {"$1,234.56", "1234.56", std::nullopt},
      {"1,234,567.89", "1234567.89", std::nullopt},
      {"0.00", "0.00", std::nullopt},
      {"  7.10\t", "7.10", std::nullopt},
      {"+ 12.34", "12.34", std::nullopt},
      {"- 12.34", "12.34", Mark::Minus},
      {"\xE2\x88\x92" "12.34", "12.34", Mark::Minus},
      {"\xE2\x88\x92 12.34", "12.34", Mark::Minus},
      {"$ -12.34", "12.34", Mark::Minus},
      {"-$12.34", "12.34", Mark::Minus},
      {"$-12.34", "12.34", Mark::Minus},
      {"(12.34", "12.34", Mark::Minus},
      {"12.34)", "12.34", std::nullopt},
      {"(12.34)- DR", "12.34", Mark::Dr},
      {"1234.5", std::nullopt, std::nullopt},
      {"1234", std::nullopt, std::nullopt},
      {"12,34.56", std::nullopt, std::nullopt},
      {"1,2345.00", std::nullopt, std::nullopt},
      {"+12.34", std::nullopt, std::nullopt},
      {"12.34 cR", std::nullopt, std::nullopt},
      {"12,50", std::nullopt, std::nullopt},
      {"12.34\n", "12.34", std::nullopt},
      {"12.34 CR\n", "12.34", Mark::Cr},
      {"12.34x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      // Not the shared trim: an information separator in front is not white space here.
      {"\x1c" "12.34", std::nullopt, std::nullopt},
      // Digits of another script match the pattern's \d but are no number.
      {"\xD9\xA1\xD9\xA2.34", std::nullopt, std::nullopt},
      // More digits than the decimal type holds.
      {"123456789012345678901234567890.00", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto got = parse_amount(c.text);
    // A refused text has no pair to look into, so the loop must move on before the checks below.
    if (!c.magnitude) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first.to_string(), *c.magnitude);
    EXPECT_EQ(got->second, c.mark);
  }
}

// A match takes in the sign, brackets and mark around the number. Digits that touch a further
// digit, point, slash, letter or percent sign are passed over whole: "12.345" does not yield
// "12.34".
TEST(AmountInText, FindsStandaloneAmountsOnly) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> found;
  };
  const Case cases[] = {
      {"COFFEE 12.50 34.00", {"12.50", "34.00"}},
      {"Payment - 100.00 CR", {"- 100.00 CR"}},
      {"($1,234.56)", {"($1,234.56)"}},
      {"ref 1.234.56 or 12.345", {}},
      {"rate 12.50% and 3/12.50", {}},
      {"A12.50", {}},
      {"$ 12.50", {"12.50"}},  // the "$" does not join across a blank
      {"12.50cr", {}},  // lower-case marks are part of a word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::vector<std::string_view> found;
    for (const auto& m : amount_in_text().find_all(c.text)) found.push_back(m.str());
    EXPECT_EQ(found, c.found);
  }
}

// Group 1 is the number without its percent sign. "124.99%" must give nothing at all, since
// matching its tail would report a rate of 24.99.
TEST(Percent, FindsRateAndItsNumber) {
  auto m = percent().find("APR 24.99 % variable");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m->group(1), "24.99");
  EXPECT_FALSE(percent().find("124.99%").has_value());
  EXPECT_FALSE(percent().find("1.24.99%").has_value());
  auto three = percent().find("(19.995%)");
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(*three->group(1), "19.995");
}

TEST(MatchesAtStart, OnlyAtTheFirstByte) {
  EXPECT_TRUE(matches_at_start(amount_in_text(), "12.50 COFFEE"));
  EXPECT_FALSE(matches_at_start(amount_in_text(), "COFFEE 12.50"));
  // The same text does hold an amount, so the refusal just above is due to its position alone.
  EXPECT_TRUE(search(amount_in_text(), "COFFEE 12.50"));
}

}  // namespace
}  // namespace vault_core::model
