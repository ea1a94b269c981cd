/*
 * Checks the reading of a date at the start of a text, and the two helpers month_number and
 * py_strip. Each row of the main table gives a text and an optional default year, and states the
 * date, the length read and whether the text itself held the year.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "model/model.h"

namespace vault_core::model {
namespace {

struct DateCase {
  std::string_view text;
  std::optional<std::int32_t> default_year;
  std::optional<std::string_view> date;  // absent: no date
  // Counted in characters from the start of the date, not of the text: "  3/4/2024" gives 8,
  // without its two leading blanks. Rows that expect no date leave this and year_given at their
  // defaults, which are not compared.
  std::size_t count = 0;
  bool year_given = false;
};

// A two-digit year is placed in the 2000s, so "1/2/99" is 2 January 2099. The default year is used
// only where the text gives none, and without either there is no date. Impossible days such as
// 2/30 are refused, not moved into the next month.
TEST(ParseDatePrefix, Forms) {
  const DateCase cases[] = {
      {"03/04/2024", std::nullopt, "2024-03-04", 10, true},
      {"3/4/24 COFFEE", std::nullopt, "2024-03-04", 6, true},
      {"3-4/2024", std::nullopt, "2024-03-04", 8, true},
      {"12/31", 2023, "2023-12-31", 5, false},
      {"12/31", std::nullopt, std::nullopt},
      {"2/30/2024", std::nullopt, std::nullopt},
      {"2/29/2023", std::nullopt, std::nullopt},
      {"2/29/2024", std::nullopt, "2024-02-29", 9, true},
      {"13/01/2024", std::nullopt, std::nullopt},  // month first, always
      {"1/2/99", std::nullopt, "2099-01-02", 6, true},
      {"1/2/202", std::nullopt, "0202-01-02", 7, true},  // three digits stay as they are
      {"2024-01-05 x", std::nullopt, "2024-01-05", 10, true},
      {"2024-13-05", std::nullopt, std::nullopt},
      {"Jan 5, 2024", std::nullopt, "2024-01-05", 11, true},
      {"Jan 5 2024", std::nullopt, "2024-01-05", 10, true},
      {"Sept. 5", 2024, "2024-09-05", 7, false},
      {"january 15 rent", 2022, "2022-01-15", 10, false},
      {"MARCH 5", 2024, std::nullopt},  // capitals past the third letter do not match
      {"Jan 5", std::nullopt, std::nullopt},
      {"5 Jan 2024", std::nullopt, "2024-01-05", 10, true},
      {"5 Jan", 2021, "2021-01-05", 5, false},
      {"5Jan 2024", std::nullopt, std::nullopt},  // day first needs white space
      {"Foo 5", 2024, std::nullopt},
      {"  3/4/2024", std::nullopt, "2024-03-04", 8, true},
      {"\xC2\xA0\x1f" "3/4/2024", std::nullopt, "2024-03-04", 8, true},
      {"COFFEE 3/4/2024", std::nullopt, std::nullopt},
      {"", 2024, std::nullopt},
      // Digits of another script in the year: treated as no year, so the default applies
      // (and the count is in characters: six, although the text is eight bytes).
      {"3/4/\xD9\xA2\xD9\xA2", 2020, "2020-03-04", 6, false},
      {"3/4/\xD9\xA2\xD9\xA2", std::nullopt, std::nullopt},
      // ...and in the day: no date.
      {"3/\xD9\xA4/2024", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto got = parse_date_prefix(c.text, c.default_year);
    if (!c.date) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->date, *parse_date(*c.date));
    EXPECT_EQ(got->count, c.count);
    EXPECT_EQ(got->year_given, c.year_given);
  }
}

// Both years fit in 32 bits, so the refusal has to come from the calendar's range and not from the
// parameter's type.
TEST(ParseDatePrefix, DefaultYearOutsideTheCalendarGivesNoDate) {
  EXPECT_FALSE(parse_date_prefix("1/2", 2'000'000'000).has_value());
  EXPECT_FALSE(parse_date_prefix("1/2", -2'000'000'000).has_value());
}

// Exactly three letters are taken: "Sept" is refused here, although the date forms above accept
// "Sept. 5".
TEST(MonthNumber, ThreeLetterNamesInAnyCase) {
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"Jan", 1}, {"JAN", 1}, {"jan", 1}, {"Sep", 9}, {"dEC", 12},
      {"Sept", std::nullopt}, {"ja", std::nullopt}, {"", std::nullopt}, {"foo", std::nullopt},
  };
  for (const auto& [text, month] : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(month_number(text), month);
  }
}

// The blanks include multi-byte ones, such as the no-break and ideographic spaces, and the
// separators 0x1c to 0x1f. Those between other characters stay, and a text of nothing but blanks
// becomes empty.
TEST(PyStrip, TrimsWhiteSpaceAndSeparatorsAtBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xC2\xA0" "a b\xC2\xA0", "a b"},
      {"\xE3\x80\x80x\xE3\x80\x80y\xE3\x80\x80", "x\xE3\x80\x80y"},
      {"\x1f" "a\x1f" "b\x1f", "a\x1f" "b"},
      {"\x1c\x1d\x1e \t\n", ""},
      {"\xC2\x85x\xE2\x80\xA9", "x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(py_strip(in), out);
  }
  std::string_view text = "  kept  ";
  EXPECT_EQ(py_strip(text).data(), text.data() + 2);  // a view, not a copy
}

}  // namespace
}  // namespace vault_core::model
