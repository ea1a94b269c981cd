// Calendar dates without time or zone, on std::chrono::year_month_day, and months.
//
// Text forms are exact: a date is "%Y-%m-%d" (four-digit year, two-digit month and day), a
// month "%Y-%m". A month index is year*12 + (month-1); converting back uses floored division
// so that negative indexes stay correct. "Today" comes from a Clock so tests can fix it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vault_core {

using Date = std::chrono::year_month_day;
using YearMonth = std::chrono::year_month;

// A real date from its numbers; empty when it does not exist (2/30, 29 February off a leap year).
std::optional<Date> make_date(int year, int month, int day);
// Exactly "YYYY-MM-DD" with ASCII digits and a real date; anything else is empty.
std::optional<Date> parse_date(std::string_view text);
std::string format_date(Date d);
// Exactly "YYYY-MM" with a month 1..12.
std::optional<YearMonth> parse_month(std::string_view text);
std::string format_month(YearMonth m);

Date add_days(Date d, std::int64_t days);
// Adds calendar months; a day past the new month's end becomes its last day (Jan 31 + 1 = Feb 28/29).
Date add_months(Date d, std::int64_t months);
// b - a in days.
std::int64_t days_between(Date a, Date b);
// The Monday on or before d.
Date week_monday(Date d);
// ISO weekday: Monday 1 ... Sunday 7.
int iso_weekday(Date d);
Date first_of_month(Date d);
Date last_of_month(Date d);
std::int64_t month_index(YearMonth m);
std::int64_t month_index(Date d);
YearMonth month_from_index(std::int64_t index);
std::int64_t to_days(Date d);      // days since 1970-01-01
Date from_days(std::int64_t days);  // inverse of to_days

// strftime-style formatting for the handful of directives the program prints:
// %Y %m %d %e %-d %-m %b %B %a %A %y %%. Unknown directives are copied as they stand.
std::string format_date(Date d, std::string_view pattern);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
};

// Today's date in the local time zone.
class SystemClock final : public Clock {
 public:
  Date today() const override;
};

// A clock that always says the same day (tests).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Date d) : day_(d) {}
  Date today() const override { return day_; }

 private:
  Date day_;
};

}  // namespace vault_core
