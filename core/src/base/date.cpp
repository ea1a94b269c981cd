/*
 * Converts dates and months to and from text and does calendar arithmetic on them. Parsing checks
 * the layout first, then the digits, and a full date must also pass make_date, so a day that does
 * not exist comes back empty. Day arithmetic goes through a serial day count and month arithmetic
 * through a single month number, which leaves year and month carries to one conversion back.
 * Formatting works from a pattern, with a shortcut for the plain date form.
 */
#include "base/date.h"

#include <ctime>

namespace vault_core {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
// Monday comes first so that iso_weekday(d) - 1 is the index.
constexpr const char* kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `width` ASCII digits at text[pos].
std::optional<int> read_digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Zero-padded decimal of at least `width` digits, with a minus sign in front when negative.
void append_padded(std::string& out, long long value, std::size_t width, char pad = '0') {
  bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the smallest long long well defined, where -value would
  // overflow.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  if (negative) out += '-';
  // The sign is not counted in the width: -5 at width 4 gives "-0005".
  if (digits.size() < width) out.append(width - digits.size(), pad);
  out += digits;
}

// Division rounding towards minus infinity, where C++ rounds towards zero: -1 / 12 is 0 with
// remainder -1, so the quotient is lowered to -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::optional<Date> make_date(int year_, int month_, int day_) {
  if (month_ < 1 || month_ > 12 || day_ < 1 || day_ > 31) return std::nullopt;
  // Checked before a year is built, because std::chrono::year holds an unspecified value when
  // given a number outside its range.
  if (year_ < static_cast<int>(year::min()) || year_ > static_cast<int>(year::max())) {
    return std::nullopt;
  }
  Date d{year{year_}, month{static_cast<unsigned>(month_)}, day{static_cast<unsigned>(day_)}};
  // The ranges above still let through days such as 30 February; ok() knows each month's length
  // and leap years.
  if (!d.ok()) return std::nullopt;
  return d;
}

std::optional<Date> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = read_digits(text, 0, 4);
  auto m = read_digits(text, 5, 2);
  auto d = read_digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  return make_date(*y, *m, *d);
}

std::string format_date(Date d) {
  const int y = static_cast<int>(d.year());
  const unsigned m = static_cast<unsigned>(d.month());
  const unsigned dd = static_cast<unsigned>(d.day());
  // Each field below has a fixed number of digit places, so a value that needs a sign or more
  // digits goes to the pattern version, which can widen.
  if (y < 0 || y > 9999 || m > 99 || dd > 99) return format_date(d, "%Y-%m-%d");
  // The common case written digit by digit: what the pattern gives, without its parsing.
  std::string out = "0000-00-00";
  out[0] = static_cast<char>('0' + y / 1000);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  out[2] = static_cast<char>('0' + y / 10 % 10);
  out[3] = static_cast<char>('0' + y % 10);
  out[5] = static_cast<char>('0' + m / 10);
  out[6] = static_cast<char>('0' + m % 10);
  out[8] = static_cast<char>('0' + dd / 10);
  out[9] = static_cast<char>('0' + dd % 10);
  return out;
}

std::optional<YearMonth> parse_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  auto y = read_digits(text, 0, 4);
  auto m = read_digits(text, 5, 2);
  if (!y || !m || *m < 1 || *m > 12) return std::nullopt;
  return YearMonth{year{*y}, month{static_cast<unsigned>(*m)}};
}

std::string format_month(YearMonth m) {
  std::string out;
  append_padded(out, static_cast<int>(m.year()), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(m.month()), 2);
  return out;
}

std::int64_t to_days(Date d) { return sys_days{d}.time_since_epoch().count(); }

Date from_days(std::int64_t n) { return Date{sys_days{days{n}}}; }

Date add_days(Date d, std::int64_t n) { return from_days(to_days(d) + n); }

Date add_months(Date d, std::int64_t months) {
  // Going through the index carries over year ends in both directions. For 2024-01-31 plus 1
  // month, 24288 + 1 = 24289 gives February 2024, whose last day, 29, then replaces 31.
  YearMonth target = month_from_index(month_index(d) + months);
  std::chrono::year_month_day_last last{target.year(), std::chrono::month_day_last{target.month()}};
  day dd = d.day() > last.day() ? last.day() : d.day();
  return Date{target.year(), target.month(), dd};
}

std::int64_t days_between(Date a, Date b) { return to_days(b) - to_days(a); }

int iso_weekday(Date d) { return static_cast<int>(std::chrono::weekday{sys_days{d}}.iso_encoding()); }

// Monday is 1 and moves back 0 days; Sunday is 7 and moves back 6.
Date week_monday(Date d) { return add_days(d, -(iso_weekday(d) - 1)); }

Date first_of_month(Date d) { return Date{d.year(), d.month(), day{1}}; }

Date last_of_month(Date d) {
  return Date{std::chrono::year_month_day_last{d.year(), std::chrono::month_day_last{d.month()}}};
}

std::int64_t month_index(YearMonth m) {
  return static_cast<std::int64_t>(static_cast<int>(m.year())) * 12 +
         (static_cast<unsigned>(m.month()) - 1);
}

std::int64_t month_index(Date d) { return month_index(YearMonth{d.year(), d.month()}); }

YearMonth month_from_index(std::int64_t index) {
  std::int64_t y = floor_div(index, 12);
  // Flooring keeps the remainder in 0..11, so the month is in 1..12 even below year 0: index -1
  // gives year -1 and month -1 + 12 + 1 = 12.
  std::int64_t m = index - y * 12 + 1;
  return YearMonth{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)}};
}

std::string format_date(Date d, std::string_view pattern) {
  std::string out;
  const int y = static_cast<int>(d.year());
  const unsigned m = static_cast<unsigned>(d.month());
  const unsigned dd = static_cast<unsigned>(d.day());
  const bool valid = d.ok();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A "%" that ends the pattern has no directive after it and is copied as plain text.
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    char spec = pattern[i + 1];
    std::size_t used = 2;
    switch (spec) {
      case 'Y': append_padded(out, y, 4); break;
      // The remainder of a negative year is negative in C++, so 100 is added and reduced again:
      // year -1 gives 99.
      case 'y': append_padded(out, ((y % 100) + 100) % 100, 2); break;
      case 'm': append_padded(out, m, 2); break;
      case 'd': append_padded(out, dd, 2); break;
      case 'e': append_padded(out, dd, 2, ' '); break;
      case 'b':
      case 'B':
        // A month outside 1..12 has no name and adds nothing, which also keeps the table index in
        // bounds.
        if (m >= 1 && m <= 12) {
          std::string_view name = kMonthNames[m - 1];
          out += spec == 'b' ? name.substr(0, 3) : name;
        }
        break;
      case 'a':
      case 'A':
        // A weekday exists only for a real date; for any other the directive adds nothing.
        if (valid) {
          std::string_view name = kDayNames[iso_weekday(d) - 1];
          out += spec == 'a' ? name.substr(0, 3) : name;
        }
        break;
      case '%': out += '%'; break;
      case '-':
        if (i + 2 < pattern.size() && (pattern[i + 2] == 'd' || pattern[i + 2] == 'm')) {
          append_padded(out, pattern[i + 2] == 'd' ? dd : m, 1);
          used = 3;
        } else {
          // Only "%-" is consumed here, so the character after it is handled by the next pass as
          // ordinary text.
          out += "%-";
        }
        break;
      default:
        out += c;
        out += spec;
        break;
    }
    // The loop's own ++i steps over the remaining character of the directive.
    i += used - 1;
  }
  return out;
}

Date SystemClock::today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  return Date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
              day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace vault_core
