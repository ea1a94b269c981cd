/*
 * Pins down the small calculations that budget figures rest on: rounding to cents, medians, month
 * numbers, title case and spending per category. Most tests walk a table of inputs and expected
 * results. Decimals are mostly compared as text, because 2.5 and 2.50 are equal as numbers but
 * print differently. The spending test builds rows around a fixed week and checks the totals
 * together with the order in which the map gives them.
 */
#include "budget/arithmetic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;
using testing::lean;

using model::Transaction;

// Decimals are compared as printed, so that a lost or added decimal place shows.
std::vector<std::string> texts(const std::vector<Decimal>& amounts) {
  // Keeps the order of the amounts, so one comparison covers both sorting and decimal places.
  std::vector<std::string> out;
  for (const auto& a : amounts) out.push_back(a.to_string());
  return out;
}

// Values of up to two decimals come back with the places they had, so "70" does not become
// "70.00". Longer ones are cut to two places, a half going away from zero: -0.125 gives -0.13. A
// small negative that rounds to nothing prints "0.00" without a minus sign.
TEST(RoundCents, KeepsShortValuesAsTheyAreAndRoundsMidpointsAwayFromZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"70", "70"},           {"175", "175"},         {"2.5", "2.5"},
      {"175.00", "175.00"},   {"0.125", "0.13"},      {"-0.125", "-0.13"},
      {"0.135", "0.14"},      {"0.1249", "0.12"},     {"158.0645161", "158.06"},
      {"-0.1249", "-0.12"},   {"0.995", "1.00"},      {"-0.004", "0.00"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(round_cents(dec(in)).to_string(), want) << in;
}

// With an even count the two middle values are averaged and rounded: 0.01 and 0.02 give 0.015,
// hence 0.02. With an odd count the middle value is returned as it is, so 5.005 keeps its third
// decimal.
TEST(Median, OddCountIsTheMiddleUnroundedAndEvenCountTheRoundedMean) {
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"1", "2", "3", "4"}, "2.5"},
      {{"0.01", "0.02"}, "0.02"},
      {{"-0.01", "-0.02"}, "-0.02"},
      {{"5.005", "1", "9"}, "5.005"},
      {{"7"}, "7"},
      {{"10", "30"}, "20"},
      {{"4.00", "1", "9"}, "4.00"},
  };
  for (const auto& [in, want] : cases) {
    std::vector<Decimal> amounts;
    for (const char* a : in) amounts.push_back(dec(a));
    EXPECT_EQ(median(amounts).to_string(), want) << in.front();
  }
}

TEST(Median, LeavesTheCallersListSortedWithEqualValuesInTheirOrder) {
  std::vector<Decimal> amounts{dec("3"), dec("2.50"), dec("-1"), dec("2.5")};
  EXPECT_EQ(median(amounts).to_string(), "2.50");
  EXPECT_EQ(texts(amounts), (std::vector<std::string>{"-1", "2.50", "2.5", "3"}));
}

// A month number is year * 12 + month - 1: 2024 * 12 + 1 = 24289 is February 2024. Going back
// needs division that rounds down. For -1 it gives year -1 and December, where division towards
// zero would give year 0.
TEST(MonthBounds, FindsTheLastDayWithoutATable) {
  struct Case {
    std::int32_t month;
    Date first, last;
  };
  const Case cases[] = {
      {24289, day(2024, 2, 1), day(2024, 2, 29)},   // February of a leap year
      {24311, day(2025, 12, 1), day(2025, 12, 31)},  // December: the next month is in 2026
      {24302, day(2025, 3, 1), day(2025, 3, 31)},
      {24301, day(2025, 2, 1), day(2025, 2, 28)},
      {24012, day(2001, 1, 1), day(2001, 1, 31)},
      {22800, day(1900, 1, 1), day(1900, 1, 31)},
      {-1, day(-1, 12, 1), day(-1, 12, 31)},  // floored division before year 0
      {-47, day(-4, 2, 1), day(-4, 2, 29)},   // the year -4 is a leap year
      {-11, day(-1, 2, 1), day(-1, 2, 28)},
  };
  for (const auto& c : cases) {
    const auto [first, last] = month_bounds(c.month);
    EXPECT_EQ(first, c.first) << c.month;
    EXPECT_EQ(last, c.last) << c.month;
    // Turning the first day back into a number has to give the number it came from.
    EXPECT_EQ(month_of(first), c.month);
  }
  EXPECT_EQ(month_of(day(2025, 3, 31)), 24302);
}

// Characters after the first are left alone, so "mcDONALDS" keeps its capitals, and runs of blanks
// stay as long as they were. The literals with bytes above ASCII are written in two pieces, since
// a letter such as b or c right after a hex escape would be read as part of it.
TEST(Title, UpperCasesTheFirstCharacterOfEachBlankSeparatedPiece) {
  const std::pair<const char*, const char*> cases[] = {
      {"acme market", "Acme Market"},
      {"ACME", "ACME"},
      {"o'neil's deli", "O'neil's Deli"},
      {"a  b", "A  B"},
      {"", ""},
      {" x", " X"},
      {"x ", "X "},
      {"mcDONALDS", "McDONALDS"},
      {"a\tb", "A\tb"},                         // a tab is no separator
      {"\xc3\x9f" "bar", "SSbar"},              // sharp s: two capitals
      {"\xc3\xa9" "cole", "\xc3\x89" "cole"},   // é
      {"1st street", "1st Street"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(title(in), want) << in;
}

Transaction row(std::string kind, std::string_view amount, std::string category, Date date) {
  Transaction t;
  t.kind = std::move(kind);
  t.amount = dec(amount);
  t.category = std::move(category);
  t.date = date;
  return t;
}

// Spending counts as positive and refunds reduce it: 40.00 - 15.50 = 24.50 for Dining. An empty
// category is added to "Uncategorized", 12 + 3 = 15.
TEST(SpendByCategory, AddsSpendingAndRefundsOfTheDaysBothEndsIncluded) {
  const Date from = day(2025, 3, 3), to = day(2025, 3, 9);
  const std::vector<Transaction> rows = {
      row("spend", "-40.00", "Dining", from),
      row("refund", "15.50", "Dining", to),
      row("spend", "-12", "", day(2025, 3, 5)),
      row("spend", "-3", "Uncategorized", day(2025, 3, 5)),
      row("income", "1000", "Wages", day(2025, 3, 5)),
      row("transfer", "-500", "", day(2025, 3, 5)),
      row("card_payment", "-200", "", day(2025, 3, 5)),
      row("Spend", "-7", "Dining", day(2025, 3, 5)),         // kinds compare exactly
      row("spend", "-99", "Dining", day(2025, 3, 2)),        // the day before
      row("spend", "-99", "Dining", day(2025, 3, 10)),       // the day after
      row("spend", "-8.25", "Groceries", day(2025, 3, 6)),
      row("refund", "8.25", "Groceries", day(2025, 3, 7)),  // cancels out, stays as zero
      row("spend", "-1", "Zeta", day(2025, 3, 7)),
  };
  const SpendMap got = spend_by_category(lean(rows), from, to);
  // A list of pairs, unlike a lookup by key, also checks the order of the categories and that no
  // further one is present.
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& [k, v] : got) seen.emplace_back(k, v.to_string());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"Dining", "24.50"},
                      {"Groceries", "0.00"},
                      {"Uncategorized", "15"},
                      {"Zeta", "1"},
                  }));
  EXPECT_TRUE(spend_by_category({}, from, to).empty());
}

}  // namespace
}  // namespace vault_core::budget
