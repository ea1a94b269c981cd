// Reading a date at the start of a text, in the forms statements print.
#include <array>
#include <charconv>
#include <cstdint>

#include "base/text.h"
#include "model/model.h"
#include "pdftext/strip.h"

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
  std::string_view trimmed = pdftext::py_strip(text);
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
