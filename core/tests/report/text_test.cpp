/*
 * Runs each report helper over a table of inputs and compares the result with the exact expected
 * value. The tests share no state and can run in any order. Besides ordinary values, the rows pin
 * what ties, short text and unreadable text give, so a change in rounding, clamping or fallback
 * shows up here.
 */
#include "report/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/months.h"
#include "test_helpers.h"

namespace vault_core::report {
namespace {

using testing::dec;

// Ties at the third decimal go to the even digit: -1234567.885 ends in .88, while -0.015 becomes
// -0.02. A value that rounds to zero loses its minus sign, as -0.005 does.
TEST(ReportText, Money) {
  const struct {
    std::string amount, text;
  } cases[] = {
      {"1234.5", "1,234.50"},
      {"-1234567.885", "-1,234,567.88"},
      {"999.995", "1,000.00"},
      {"-0.004", "0.00"},
      {"-0.005", "0.00"},
      {"-0.015", "-0.02"},
      {"1.005", "1.00"},
      {"0", "0.00"},
      {"12", "12.00"},
      {"123456", "123,456.00"},
      {"999999.995", "1,000,000.00"},
      {"-100", "-100.00"},
      {"79228162514264337593543950335", "79,228,162,514,264,337,593,543,950,335.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(money(dec(c.amount)), c.text) << c.amount;
  EXPECT_EQ(opt_money(std::nullopt), "\u2013");
  EXPECT_EQ(opt_money(dec("-7.1")), "-7.10");
}

// The month number is held within 1 to 12, so 00 gives Jan and 99 gives Dec; one that cannot be
// read, such as 5x, gives Jan too. The year is copied as text, and positions count characters, not
// bytes.
TEST(ReportText, MonthLabel) {
  const struct {
    std::string month, label;
  } cases[] = {
      {"2024-03", "Mar 2024"},
      {"2024-00", "Jan 2024"},
      {"2024-13", "Dec 2024"},
      {"2024-99", "Dec 2024"},
      {"2024-ab", "Jan 2024"},
      {"2024-+5", "May 2024"},
      {"2024-5x", "Jan 2024"},
      {"2024-12-31", "Dec 2024"},
      {"+024-07", "Jul +024"},
      // Shorter than a month: read as far as it goes, never past the end.
      {"2024", "Jan 2024"},
      {"", "Jan "},
      {"2024-1", "Jan 2024"},
      {"\u00E9\u00E9\u00E9\u00E9-02", "Feb \u00E9\u00E9\u00E9\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(month_label(c.month), c.label) << c.month;
}

// Only the first letter of a word changes, so mcDONALDS keeps its other capitals.
TEST(ReportText, TitleCase) {
  const struct {
    std::string text, title;
  } cases[] = {
      {"  acme   market \t", "Acme Market"},
      {"\u00E9cole de danse", "\u00C9cole De Danse"},
      {"stra\u00DFe", "Stra\u00DFe"},
      {"\u00DFtra", "SStra"},
      {"mcDONALDS", "McDONALDS"},
      {"", ""},
      {" \u3000 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(title_case(c.text), c.title) << c.text;
}

TEST(ReportText, AverageAndRange) {
  using Three = std::array<Decimal, 3>;
  // Only the average is rounded: 55 / 3 gives 18.33, while the smallest and largest values keep
  // their digits.
  EXPECT_EQ(avg_range({dec("10"), dec("20"), dec("25")}), (Three{dec("18.33"), dec("10"), dec("25")}));
  const Three single = avg_range({dec("7.125")});
  EXPECT_EQ(single[0].to_string(), "7.12");
  EXPECT_EQ(single[1].to_string(), "7.125");
  EXPECT_EQ(single[2].to_string(), "7.125");
  EXPECT_EQ(avg_range({dec("-3"), dec("0.015")}), (Three{dec("-1.49"), dec("-3"), dec("0.015")}));
  EXPECT_EQ(avg_range({}), (Three{dec("0"), dec("0"), dec("0")}));
}

// An unreadable year falls back to 2000, and an unreadable or absent month to 1.
TEST(ReportMonths, Between) {
  using Months = std::vector<std::string>;
  const struct {
    std::string from, to;
    Months months;
  } cases[] = {
      {"2024-11", "2025-02", {"2024-11", "2024-12", "2025-01", "2025-02"}},
      {"2024-03", "2024-03", {"2024-03"}},
      {"2024-04", "2024-03", {}},
      {"2024-00", "2024-01", {"2024-00", "2024-01"}},
      // A month above 12 counts on within its year until the end month stops it.
      {"2024-12", "2024-14", {"2024-12"}},
      {"0999-12", "1000-01", {"0999-12", "1000-01"}},
      {"-001-12", "0000-01", {"-001-12", "0000-01"}},
      {"abcd-xx", "2000-02", {"2000-01", "2000-02"}},
      {"2024", "2024-02", {"2024-01", "2024-02"}},
  };
  for (const auto& c : cases) EXPECT_EQ(months_between(c.from, c.to), c.months) << c.from;
  // The list stops at 600 months, however far apart the ends are.
  const Months many = months_between("1000-01", "9999-12");
  ASSERT_EQ(many.size(), 600u);
  EXPECT_EQ(many.back(), "1049-12");
  // The year rolls over from month 12 exactly, so a start at 13 runs on to 99: 99 - 13 + 1 = 87.
  EXPECT_EQ(months_between("2024-13", "2024-99").size(), 87u);
}

}  // namespace
}  // namespace vault_core::report
