/*
 * Checks calendar dates: reading and printing them, patterns, month and day arithmetic, week
 * starts, month numbers and clocks. Tables give inputs with fixed answers, and their rows use
 * EXPECT, so one failing row does not hide the next. Where a table would be too small, loops
 * compare two routes to the same result, such as printing a date and parsing it back.
 */
#include "base/date.h"

#include <gtest/gtest.h>

#include "test_helpers.h"

namespace vault_core {
namespace {

using testing::day;

TEST(Date, ParsesOnlyRealDatesInTheExactForm) {
  const std::pair<const char*, std::optional<Date>> cases[] = {
      {"2024-02-29", day(2024, 2, 29)},
      {"2000-02-29", day(2000, 2, 29)},  // divisible by 400
      {"1900-02-29", std::nullopt},      // divisible by 100 only
      {"2023-02-29", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-12-31", day(2024, 12, 31)},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024-1-05", std::nullopt},
      {"2024-01-5", std::nullopt},
      {"2024/01/05", std::nullopt},
      {" 2024-01-05", std::nullopt},
      {"2024-01-05 ", std::nullopt},
      {"+024-01-05", std::nullopt},
      {"2024-01-0\xd9\xa5", std::nullopt},  // an Arabic-Indic digit is not an ASCII digit
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_date(text), expected) << text;
}

TEST(Date, FormatsAndRoundTrips) {
  EXPECT_EQ(format_date(day(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(format_date(day(987, 11, 30)), "0987-11-30");
  // The short way for the common form prints what the pattern prints, odd dates too.
  for (int y : {-1, 0, 9, 999, 2024, 9999, 10000, -32767}) {
    // Months 0, 13, 99 and 200 and the out-of-range days are deliberate: a Date can hold them
    // without being a real date, and printing must still give the same text by both routes.
    for (unsigned m : {0u, 1u, 9u, 12u, 13u, 99u, 200u}) {
      for (unsigned d : {0u, 1u, 10u, 31u, 32u, 99u, 255u}) {
        const Date date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
        EXPECT_EQ(format_date(date), format_date(date, "%Y-%m-%d")) << y << " " << m << " " << d;
      }
    }
  }
  EXPECT_EQ(format_month(YearMonth{std::chrono::year{2024}, std::chrono::month{7}}), "2024-07");
  EXPECT_EQ(parse_month("2024-07"), (YearMonth{std::chrono::year{2024}, std::chrono::month{7}}));
  for (const char* bad : {"2024-13", "2024-00", "2024-7", "2024-07-01", "24-07"}) {
    EXPECT_FALSE(parse_month(bad).has_value()) << bad;
  }
  // The step is 7 * 53 = 371 days, a year and a few days, so the samples drift through the
  // seasons. They run from day -42400 to day 42188, about 116 years either side of 1970, which
  // covers negative day numbers too.
  for (std::int64_t n = -800; n < 800; n += 7) {
    Date d = from_days(n * 53);
    EXPECT_EQ(parse_date(format_date(d)), d) << n;
    EXPECT_EQ(to_days(d), n * 53);
  }
  EXPECT_FALSE(make_date(2023, 2, 29).has_value());
  EXPECT_FALSE(make_date(2024, 0, 1).has_value());
}

TEST(Date, FormatsStrftimeDirectives) {
  // An unknown directive such as `%Q` and a lone `%` at the end are copied as they stand; `%%`
  // prints one percent sign, and `%-d` drops the padding that `%d` adds.
  const std::pair<const char*, const char*> cases[] = {
      {"%d/%m/%Y", "05/03/2024"},
      {"%-d.%-m.%y", "5.3.24"},
      {"%e %b %Y", " 5 Mar 2024"},
      {"%A, %B %d", "Tuesday, March 05"},
      {"%a 100%%", "Tue 100%"},
      {"%Q and %", "%Q and %"},
  };
  for (auto [pattern, expected] : cases) EXPECT_EQ(format_date(day(2024, 3, 5), pattern), expected);
}

// The day is kept if the target month has it and otherwise becomes that month's last day. Thirteen
// months back from 2024-01-15 crosses two year ends and lands in December 2022.
TEST(Date, AddsMonthsClampingToTheMonthsEnd) {
  struct Case {
    Date from;
    std::int64_t months;
    Date expected;
  };
  const Case cases[] = {
      {day(2024, 1, 31), 1, day(2024, 2, 29)},
      {day(2023, 1, 31), 1, day(2023, 2, 28)},
      {day(2024, 3, 31), -1, day(2024, 2, 29)},
      {day(2024, 5, 31), 1, day(2024, 6, 30)},
      {day(2024, 1, 15), -13, day(2022, 12, 15)},
      {day(2024, 12, 1), 1, day(2025, 1, 1)},
      {day(2024, 2, 29), 12, day(2025, 2, 28)},
      {day(2024, 2, 29), 48, day(2028, 2, 29)},
      {day(2024, 8, 31), 0, day(2024, 8, 31)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_months(c.from, c.months), c.expected) << format_date(c.from) << " + " << c.months;
  }
}

TEST(Date, DayArithmeticAndWeeks) {
  EXPECT_EQ(add_days(day(2024, 2, 28), 1), day(2024, 2, 29));
  EXPECT_EQ(add_days(day(2024, 3, 1), -1), day(2024, 2, 29));
  EXPECT_EQ(add_days(day(2023, 12, 31), 1), day(2024, 1, 1));
  EXPECT_EQ(days_between(day(2024, 1, 1), day(2025, 1, 1)), 366);
  EXPECT_EQ(days_between(day(2025, 1, 1), day(2024, 1, 1)), -366);
  EXPECT_EQ(to_days(day(1970, 1, 1)), 0);
  EXPECT_EQ(from_days(-1), day(1969, 12, 31));

  // 2024-03-04 is a Monday.
  const std::pair<Date, Date> mondays[] = {
      {day(2024, 3, 4), day(2024, 3, 4)},  {day(2024, 3, 10), day(2024, 3, 4)},
      {day(2024, 3, 6), day(2024, 3, 4)},  {day(2024, 3, 3), day(2024, 2, 26)},
      {day(2025, 1, 1), day(2024, 12, 30)},
  };
  for (auto [day, monday] : mondays) EXPECT_EQ(week_monday(day), monday) << format_date(day);
  EXPECT_EQ(iso_weekday(day(2024, 3, 4)), 1);
  EXPECT_EQ(iso_weekday(day(2024, 3, 10)), 7);

  EXPECT_EQ(first_of_month(day(2024, 2, 17)), day(2024, 2, 1));
  EXPECT_EQ(last_of_month(day(2024, 2, 17)), day(2024, 2, 29));
  EXPECT_EQ(last_of_month(day(2100, 2, 1)), day(2100, 2, 28));
}

// An index is year * 12 + month - 1. For -13, floored division gives year -2 with 11 left over,
// which is December; C++ division truncates toward zero and would give year -1 with a remainder of
// -1, which is no month.
TEST(Date, MonthIndexesUseFlooredDivision) {
  using std::chrono::month;
  using std::chrono::year;
  const std::pair<std::int64_t, YearMonth> cases[] = {
      {2024 * 12 + 0, YearMonth{year{2024}, month{1}}},
      {2024 * 12 + 11, YearMonth{year{2024}, month{12}}},
      {0, YearMonth{year{0}, month{1}}},
      {-1, YearMonth{year{-1}, month{12}}},
      {-12, YearMonth{year{-1}, month{1}}},
      {-13, YearMonth{year{-2}, month{12}}},
  };
  for (auto [index, ym] : cases) {
    EXPECT_EQ(month_from_index(index), ym) << index;
    EXPECT_EQ(month_index(ym), index);
  }
  EXPECT_EQ(month_index(day(2024, 3, 31)), 2024 * 12 + 2);
}

// The fixed clock is read through the base reference, as code that takes a Clock would read it.
// The system clock's answer changes daily, so the test asks just that it is a real date.
TEST(Date, ClocksGiveADate) {
  FixedClock fixed(day(2024, 6, 1));
  const Clock& clock = fixed;
  EXPECT_EQ(clock.today(), day(2024, 6, 1));
  EXPECT_TRUE(SystemClock().today().ok());
}

}  // namespace
}  // namespace vault_core
