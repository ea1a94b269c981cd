/*
 * Checks integers and calendar dates as they come in from the reader. Integer reading starts from
 * a number the reader has already classified, tests it against the caller's bounds and returns it
 * in one of two outputs, chosen by sign. Date parsing works on text alone and returns a reason on
 * failure; the date codec feeds it the string it read and passes that reason on to the reader.
 */
#include "base/json_records.h"

#include "base/text.h"

namespace vault_core::json {

namespace detail {
// On success just one of u and i is written, and negative tells which. With lo 0 and hi 255, 300
// and -1 are invalid values, while 1.5 is an invalid type.
bool read_integer(Reader& r, std::int64_t lo, std::uint64_t hi, std::string_view name,
                  std::uint64_t& u, std::int64_t& i, bool& negative) {
  Number n;
  if (!r.read_number(n, name)) return false;
  switch (n.kind) {
    case Number::Kind::floating: return r.invalid_type(n.found(), name);
    case Number::Kind::unsigned_int:
      if (n.u > hi) return r.invalid_value(n.found(), name);
      u = n.u;
      negative = false;
      return true;
    case Number::Kind::signed_int:
      if (n.i < lo) return r.invalid_value(n.found(), name);
      i = n.i;
      negative = true;
      return true;
  }
  return false;
}
}  // namespace detail

// ---- dates --------------------------------------------------------------------------------------

std::expected<Date, std::string> parse_date_text(std::string_view text) {
  static const std::string kInvalid = "input contains invalid characters";
  static const std::string kShort = "premature end of input";
  static const std::string kLong = "trailing input";
  static const std::string kRange = "input is out of range";
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size()) {
      std::size_t next = pos;
      if (!is_white_space(next_char(text, next))) break;
      pos = next;
    }
  };
  // 1..max_digits digits; an error text when there are none.
  auto number = [&](std::size_t max_digits, std::int64_t& out) -> const std::string* {
    if (pos >= text.size()) return &kShort;
    std::size_t n = 0;
    out = 0;
    while (pos < text.size() && n < max_digits && is_ascii_digit(static_cast<unsigned char>(text[pos]))) {
      // Digits past this cap are consumed but no longer added, so a long year cannot overflow; it
      // stays at 1000000000 or more and fails the range check below.
      if (out < 1000000000) out = out * 10 + (text[pos] - '0');
      ++pos;
      ++n;
    }
    return n == 0 ? &kInvalid : nullptr;
  };
  auto dash = [&]() -> const std::string* {
    skip_blanks();
    if (pos >= text.size()) return &kShort;
    if (text[pos] != '-') return &kInvalid;
    ++pos;
    return nullptr;
  };
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  skip_blanks();
  bool negative = false;
  std::size_t year_digits = 4;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
    // Only a signed year may be longer than four digits: "+12024-01-01" is out of range, but
    // "12024-01-01" stops after 1202 and finds a 4 where the dash belongs.
    year_digits = 20;
  }
  if (auto e = number(year_digits, year)) return std::unexpected(*e);
  if (negative) year = -year;
  if (auto e = dash()) return std::unexpected(*e);
  skip_blanks();
  if (auto e = number(2, month)) return std::unexpected(*e);
  if (month < 1 || month > 12) return std::unexpected(kRange);
  if (auto e = dash()) return std::unexpected(*e);
  skip_blanks();
  if (auto e = number(2, day)) return std::unexpected(*e);
  if (day < 1 || day > 31) return std::unexpected(kRange);
  skip_blanks();
  if (pos < text.size()) return std::unexpected(kLong);
  // This must come before the casts to int, which a ten-digit year would not fit.
  if (year < -9999 || year > 9999) return std::unexpected(kRange);
  auto d = make_date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
  if (!d) return std::unexpected(kRange);
  return *d;
}

bool Codec<Date>::read(Reader& r, Date& out) {
  std::string s;
  if (!r.read_string(s, "a formatted date string")) return false;
  auto d = parse_date_text(s);
  if (!d) return r.fail(d.error());
  out = *d;
  return true;
}

}  // namespace vault_core::json
