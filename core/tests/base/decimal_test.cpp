/*
 * Checks the decimal number type: how text becomes a mantissa with a scale, and how comparison,
 * arithmetic, rounding and conversion treat the two. Results are mostly compared as printed text,
 * because equality ignores scale and would let 3.3 pass for 3.30. The limits recur throughout: a
 * mantissa of at most 2^96 - 1 and at most 28 decimal places. Past them an operation either rounds
 * to what fits or reports failure, and the tests fix which of the two happens.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vault_core {
namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A literal that does
// not parse marks the test as failed, and the caller carries on with zero.
Decimal D(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// This is 2^96 - 1, the largest mantissa, here with scale 0.
constexpr const char* kMax = "79228162514264337593543950335";

TEST(Decimal, ParseKeepsTheWrittenScale) {
  const std::pair<const char*, const char*> cases[] = {
      {"-1234.50", "-1234.50"},
      {".5", "0.5"},
      {"5.", "5"},
      {"+1", "1"},
      {"-0.00", "0.00"},
      {"-0", "0"},
      {"007.10", "7.10"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      {kMax, kMax},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"-79228162514264337593543950335", "-79228162514264337593543950335"},
  };
  for (auto [text, printed] : cases) {
    auto d = Decimal::parse(text);
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_EQ(d->to_string(), printed) << text;
  }
  EXPECT_EQ(D("12.50").scale(), 2);
  EXPECT_EQ(D("5.").scale(), 0);
  // Zero carries no sign, whatever its scale, so `-0.00` prints as `0.00`.
  EXPECT_FALSE(D("-0.00").is_negative());
}

TEST(Decimal, ParseRefusesMalformedAndOversizedText) {
  const char* cases[] = {
      "", ".", "-", "+", "-.", "1e5", "1.2.3", " 1", "1 ", "1,5", "--1", "0x10", "1-",
      "79228162514264337593543950336",          // one above 2^96 - 1
      "792281625142643375935439503350",         // ten times too large
      "0.00000000000000000000000000001",        // 29 places
      "0.00000000000000000000000000000",        // 29 places, even as zeros
      "99999999999999999999999999999999999999999999999999",
  };
  for (const char* text : cases) EXPECT_FALSE(Decimal::parse(text).has_value()) << text;
}

// The limits apply after the exponent is worked in. The last row has 29 places as written, yet
// `e1` brings it down to 28 and it is accepted.
TEST(Decimal, ParseScientific) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.5e2", "150"},     {"1.50e-1", "0.150"}, {"2E-3", "0.002"}, {"-1.5e+2", "-150"},
      {"12", "12"},         {"0.1e1", "1"},       {"0e50", "0"},     {"1e28", "10000000000000000000000000000"},
      {"1e-28", "0.0000000000000000000000000001"},
      {"0.00000000000000000000000000001e1", "0.0000000000000000000000000001"},
  };
  for (auto [text, printed] : cases) {
    auto d = Decimal::parse_scientific(text);
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_EQ(d->to_string(), printed) << text;
  }
  // `8e28` is refused for its size, not its digit count: 2^96 - 1 is about 7.92e28, so `1e28`
  // above still fits.
  const char* refused[] = {"1e", "e5", "1e+", "1e5.0", "1e29", "1e-29", "1e999999999999999999999",
                           "1e-99999999999999", "8e28", "1.5f2"};
  for (const char* text : refused)
    EXPECT_FALSE(Decimal::parse_scientific(text).has_value()) << text;
}

TEST(Decimal, ComparesAndHashesByValue) {
  EXPECT_EQ(D("12.5"), D("12.50"));
  EXPECT_EQ(D("0"), D("-0.000"));
  EXPECT_EQ(D("70"), D("70.0000000000000000000000000"));
  EXPECT_LT(D("-1"), D("0"));
  EXPECT_LT(D("-2.5"), D("-2.49"));
  EXPECT_LT(D("0.1"), D("0.10000000000000000000000001"));
  // Bringing both sides to one decimal place would multiply the maximum by ten, past 96 bits, so
  // the comparison has to cope with a value too wide for the type itself.
  EXPECT_GT(D(kMax), D("7922816251426433759354395033.5"));
  EXPECT_LT(D("0.0000000000000000000000000001"), D("0.000000000000000000000000001"));
  std::hash<Decimal> h;
  // Unordered containers need equal values to hash alike, so the hash must ignore trailing zeros
  // just as equality does.
  EXPECT_EQ(h(D("12.5")), h(D("12.50")));
  EXPECT_EQ(h(D("0")), h(D("-0.00")));
  EXPECT_EQ(h(D("70")), h(D("70.0")));
  // The three spellings of 1.1 collapse into one element and -1.1 is the second.
  std::unordered_set<Decimal> set{D("1.10"), D("1.1"), D("1.100"), D("-1.1")};
  EXPECT_EQ(set.size(), 2u);
}

// Sums keep the larger scale and products add the scales. An exact quotient starts from the
// dividend's scale less the divisor's, not below zero: 6.000 / 2.0 has scale 3 - 1 = 2 and gives
// 3.00. Places are added when the quotient needs them, as in 5 / 2 = 2.5.
TEST(Decimal, ArithmeticScaleRules) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* want;
  };
  const Case cases[] = {
      {"1.1", '+', "2.20", "3.30"},
      {"1.10", '-', "1.1", "0.00"},
      {"5", '-', "7.5", "-2.5"},
      {"-5", '+', "7.5", "2.5"},
      {"12.50", '*', "-1", "-12.50"},
      {"1.5", '*', "1.5", "2.25"},
      {"0.00", '*', "-3", "0.00"},
      {"310", '*', "7", "2170"},
      {"2170", '/', "31", "70"},
      {"3100.00", '/', "8", "387.50"},
      {"5", '/', "2", "2.5"},
      {"0.03", '/', "2", "0.015"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"100", '/', "3", "33.333333333333333333333333333"},
      {"-1", '/', "8", "-0.125"},
      {"1", '/', "0.25", "4"},
      {"1.00", '/', "0.5", "2.0"},
      {"10", '/', "0.001", "10000"},
      {"0.00", '/', "7", "0.00"},
      {"6.000", '/', "2.0", "3.00"},
      {"1", '/', "7", "0.1428571428571428571428571429"},
      {kMax, '/', "2", "39614081257132168796771975168"},  // half-even at the unit
      {kMax, '/', "-1", "-79228162514264337593543950335"},
      // The quotient truncated at 28 places is 2^96 - 1 and rounds up: one place fewer.
      {"55.459713759985036315480765235", '/', "7", "7.922816251426433759354395034"},
      // Products past 28 places or 96 bits round half-even at the last place that fits.
      {"0.00000000000001", '*', "0.000000000000015", "0.0000000000000000000000000002"},
      {"0.00000000000001", '*', "0.000000000000025", "0.0000000000000000000000000002"},
      {"7922816251426433759354395033.5", '*', "10", "79228162514264337593543950335"},
      {"3961408125713216879677197516.7", '*', "20", "79228162514264337593543950334"},
      {"7.9228162514264337593543950335", '*', "7.9228162514264337593543950335",
       "62.771017353866807638357894230"},
      // A sum past 96 bits keeps what fits instead of failing while the integer part fits.
      {"79228162514264337593543950330", '+', "0.5", "79228162514264337593543950330"},
      {"0.0000000000000000000000000001", '+', "1", "1.0000000000000000000000000001"},
  };
  for (const auto& c : cases) {
    const Decimal a = D(c.a), b = D(c.b);
    std::optional<Decimal> r;
    // An operator missing from this switch leaves `r` empty, so the ASSERT below stops the test
    // instead of passing the row over.
    switch (c.op) {
      case '+': r = a.checked_add(b); break;
      case '-': r = a.checked_sub(b); break;
      case '*': r = a.checked_mul(b); break;
      case '/': r = a.checked_div(b); break;
    }
    ASSERT_TRUE(r.has_value()) << c.a << c.op << c.b;
    EXPECT_EQ(r->to_string(), c.want) << c.a << c.op << c.b;
  }
  EXPECT_EQ((D("2") + D("3")) / D("2"), D("2.5"));
  // Multiplying first keeps the result exact: 2170 / 31 is 70, while 310 / 31 * 7 would only agree
  // because 310 also divides evenly.
  EXPECT_EQ((D("310") * D("7") / D("31")).to_string(), "70");
}

// Each checked operation returns an empty optional when the result does not fit or the divisor is
// zero, and the plain operators throw DecimalOverflow in the same situations.
TEST(Decimal, OverflowIsAnErrorValue) {
  const Decimal max = D(kMax), one = D("1");
  EXPECT_FALSE(max.checked_add(one));
  EXPECT_FALSE((-max).checked_sub(one));
  EXPECT_FALSE(max.checked_mul(D("1.0000000001")));
  EXPECT_FALSE(max.checked_mul(max));
  EXPECT_FALSE(max.checked_div(D("0.5")));
  EXPECT_EQ(one.checked_div(D("0.0000000000000000000000000001"))->to_string(),
            "10000000000000000000000000000");
  // Dividing by 10^-28 multiplies by 10^28. One gives 10^28, which fits, and ten gives 10^29,
  // which is above the maximum.
  EXPECT_FALSE(D("10").checked_div(D("0.0000000000000000000000000001")));
  EXPECT_FALSE(one.checked_div(D("0")));
  EXPECT_FALSE(one.checked_div(D("-0.00")));
  EXPECT_THROW(max + one, DecimalOverflow);
  EXPECT_THROW(max * D("2"), DecimalOverflow);
  EXPECT_THROW(one / D("0"), DecimalOverflow);
  EXPECT_EQ((max - one).to_string(), "79228162514264337593543950334");
  EXPECT_EQ(max.checked_add(-max)->to_string(), "0");
}

// The two rules differ just on exact midpoints: 1.005 goes to 1.00 or 1.01, but 1.0051 goes to
// 1.01 under both. Rounding never pads, so 2.5 at two places stays 2.5, and a result of zero loses
// its sign, as with -0.004.
TEST(Decimal, RoundsBothMidpointRules) {
  struct Case {
    const char* in;
    int places;
    const char* even;
    const char* away;
  };
  const Case cases[] = {
      {"2.5", 0, "2", "3"},         {"3.5", 0, "4", "4"},         {"-2.5", 0, "-2", "-3"},
      {"-3.5", 0, "-4", "-4"},      {"1.005", 2, "1.00", "1.01"}, {"1.015", 2, "1.02", "1.02"},
      {"1.0051", 2, "1.01", "1.01"}, {"-1.0049", 2, "-1.00", "-1.00"},
      {"-0.004", 2, "0.00", "0.00"}, {"-0.005", 2, "0.00", "-0.01"},
      {"2.5", 2, "2.5", "2.5"},     {"70", 2, "70", "70"},        {"12.345", 3, "12.345", "12.345"},
      {"9.999", 2, "10.00", "10.00"},
      {"7.9228162514264337593543950335", 27, "7.922816251426433759354395034",
       "7.922816251426433759354395034"},
      {kMax, 0, kMax, kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.in).round(c.places, Rounding::half_even).to_string(), c.even) << c.in;
    EXPECT_EQ(D(c.in).round(c.places, Rounding::half_away_zero).to_string(), c.away) << c.in;
  }
}

// `trunc` cuts toward zero and leaves shorter numbers alone, while `rescale` gives exactly the
// places asked for, padding or rounding as needed.
TEST(Decimal, TruncRescaleNormalizeAndInt) {
  EXPECT_EQ(D("-1.999").trunc(2).to_string(), "-1.99");
  EXPECT_EQ(D("-0.009").trunc(2).to_string(), "0.00");
  EXPECT_EQ(D("1.5").trunc(3).to_string(), "1.5");
  EXPECT_EQ(D("1.5").rescale(3)->to_string(), "1.500");
  EXPECT_EQ(D("1.525").rescale(2)->to_string(), "1.52");
  EXPECT_EQ(D("1.525").rescale(2, Rounding::half_away_zero)->to_string(), "1.53");
  // One more place would need ten times the largest mantissa, so padding fails rather than
  // dropping digits.
  EXPECT_FALSE(D(kMax).rescale(1));
  EXPECT_FALSE(D("1").rescale(29));
  EXPECT_FALSE(D("1").rescale(-1));
  EXPECT_EQ(D("12.50").normalized().to_string(), "12.5");
  EXPECT_EQ(D("70.0").normalized().to_string(), "70");
  EXPECT_EQ(D("700").normalized().to_string(), "700");
  EXPECT_EQ(D("-0.000").normalized().to_string(), "0");
  EXPECT_EQ(D("-12.99").to_int64(), -12);
  // The fraction is cut before the range check, so .9 above INT64_MAX still converts, while the
  // next whole number does not.
  EXPECT_EQ(D("9223372036854775807.9").to_int64(), INT64_MAX);
  EXPECT_EQ(D("-9223372036854775808").to_int64(), INT64_MIN);
  EXPECT_FALSE(D("9223372036854775808").to_int64());
  EXPECT_FALSE(D("-9223372036854775809").to_int64());
  // The magnitude of INT64_MIN does not fit in a signed 64-bit integer, so negating it in that
  // type would overflow.
  EXPECT_EQ(Decimal::from_int(INT64_MIN).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_int(-42).to_string(), "-42");
  EXPECT_EQ(Decimal::from_parts(1250, true, 2)->to_string(), "-12.50");
  EXPECT_FALSE(Decimal::from_parts(Decimal::kMaxMantissa + 1, false, 0));
  EXPECT_FALSE(Decimal::from_parts(1, false, 29));
  EXPECT_EQ(Decimal().to_string(), "0");
  EXPECT_EQ(D("-1.50").abs().to_string(), "1.50");
  EXPECT_EQ((-D("0.00")).to_string(), "0.00");
}

}  // namespace
}  // namespace vault_core
