// Reading a date at the start of a text, in the forms statements print.
#include <array>
#include <charconv>
#include <cstdint>

#include "base/text.h"
#include "model/model.h"

namespace vault_core::model {

namespace {

constexpr std::string_view DATE_PREFIX_PAT =
    R"(^(?:(\d{1,2})[/-](\d{1,2})(?:[/-](\d{2,4}))?|(\d{4})-(\d{2})-(\d{2})|([A-Za-z]{3})[a-z]*\.?\s+(\d{1,2})(?:,?\s+(\d{4}))?|(\d{1,2})\s+([A-Za-z]{3})[a-z]*\.?(?:\s+(\d{4}))?))";

// A group's digits as a number; empty when absent or when a digit is not ASCII (\d also
// matches the digits of other scripts).
std::optional<std::int32_t> read_number(const Match& m, std::size_t group) {
  auto text = m.group(group);
  if (!text || text->empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// The numeric forms exports write ("1/5/2024", "01-05-24", "2024-01-05"), read without the
// pattern engine; nothing for any other text, which the pattern then decides. Only texts whose
// first bytes are ASCII are read here, so that a digit is an ASCII digit and the match ends
// where the pattern's would.
std::optional<DatePrefix> numeric_date(std::string_view t,
                                       std::optional<std::int32_t> default_year) {
  constexpr std::size_t kLongest = 10;  // "12/31/2024" and "2024-12-31"
  for (std::size_t i = 0; i < t.size() && i <= kLongest; ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80) return std::nullopt;
  auto digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
  auto separator = [&](std::size_t at) { return at < t.size() && (t[at] == '/' || t[at] == '-'); };
  auto number = [&](std::size_t at, std::size_t count) {
    std::int32_t v = 0;
    for (std::size_t k = 0; k < count; ++k) v = v * 10 + (t[at + k] - '0');
    return v;
  };
  auto run = [&](std::size_t at, std::size_t most) {
    std::size_t n = 0;
    while (n < most && digit(at + n)) ++n;
    return n;
  };

  std::size_t first = run(0, 2);
  if (first > 0 && separator(first)) {
    // Month, day and an optional year of two to four digits, each run as long as it can be.
    const std::size_t day_at = first + 1;
    const std::size_t day = run(day_at, 2);
    if (day == 0) return std::nullopt;
    std::size_t end = day_at + day;
    std::optional<std::int32_t> year;
    if (separator(end) && run(end + 1, 4) >= 2) {
      const std::size_t digits = run(end + 1, 4);
      year = number(end + 1, digits);
      if (*year < 100) *year += 2000;
      end += 1 + digits;
    }
    bool year_given = year.has_value();
    if (!year) {
      if (!default_year) return std::nullopt;
      year = default_year;
    }
    if (*year < -32767 || *year > 32767) return std::nullopt;
    auto date = make_date(*year, number(0, first), number(day_at, day));
    if (!date) return std::nullopt;
    return DatePrefix{end, *date, year_given};
  }
  if (run(0, 4) == 4 && t.size() >= kLongest && t[4] == '-' && digit(5) && digit(6) &&
      t[7] == '-' && digit(8) && digit(9)) {
    auto date = make_date(number(0, 4), number(5, 2), number(8, 2));
    if (!date) return std::nullopt;
    return DatePrefix{kLongest, *date, true};
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> month_number(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text.size() > 64) return std::nullopt;  // no month name is long; spare the case mapping
  std::string lower = to_lower(text);
  if (lower.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (lower == kMonths[i]) return static_cast<int>(i) + 1;
  return std::nullopt;
}

std::optional<DatePrefix> parse_date_prefix(std::string_view text,
                                            std::optional<std::int32_t> default_year) {
  if (auto numeric = numeric_date(py_strip(text), default_year)) return numeric;
  return parse_date_prefix_by_pattern(text, default_year);
}

std::optional<DatePrefix> parse_date_prefix_by_pattern(std::string_view text,
                                                       std::optional<std::int32_t> default_year) {
  std::string_view trimmed = py_strip(text);
  static PatternCell cell;
  auto m = rx(cell, DATE_PREFIX_PAT).find(trimmed);
  if (!m || m->begin() != 0) return std::nullopt;

  std::optional<std::int32_t> month, day, year;
  std::size_t year_group = 0;
  if (m->has(1)) {
    month = read_number(*m, 1);
    day = read_number(*m, 2);
    year_group = 3;
  } else if (m->has(4)) {
    year = read_number(*m, 4);
    month = read_number(*m, 5);
    day = read_number(*m, 6);
    if (!year) return std::nullopt;
  } else if (m->has(7)) {
    auto name = month_number(*m->group(7));
    if (name) month = *name;
    day = read_number(*m, 8);
    year_group = 9;
  } else {
    day = read_number(*m, 10);
    auto name = month_number(*m->group(11));
    if (name) month = *name;
    year_group = 12;
  }
  if (!month || !day) return std::nullopt;

  bool year_given = true;
  if (year_group != 0) {
    year = read_number(*m, year_group);
    if (year) {
      if (*year < 100) *year += 2000;
    } else if (default_year) {
      year = default_year;
      year_given = false;
    } else {
      return std::nullopt;
    }
  }
  // Beyond the calendar's range there is no date to build.
  if (*year < -32767 || *year > 32767) return std::nullopt;
  auto date = make_date(*year, *month, *day);
  if (!date) return std::nullopt;
  return DatePrefix{char_index(trimmed, m->end()), *date, year_given};
}

}  // namespace vault_core::model
