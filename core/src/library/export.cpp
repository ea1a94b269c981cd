#include "library/export.h"

#include <array>
#include <cstddef>

#include "base/date.h"
#include "base/strings.h"

namespace vault_core::library {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole text reads as a floating-point number: an optional sign, then digits with
// at most one point and at least one digit, then an optional exponent ("e" or "E", optional
// sign, digits); or the words inf, infinity and nan in any case. No blanks, no hexadecimal,
// no digit grouping: "-1,234.50" is text.
bool reads_as_number(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (equal_ascii_nocase(s, "inf") || equal_ascii_nocase(s, "infinity") ||
      equal_ascii_nocase(s, "nan"))
    return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

std::string_view check_text(Check c) {
  switch (c) {
    case Check::reconciles:
      return "checked";
    case Check::gap:
      return "gap";
    case Check::not_checkable:
      return "no balances";
  }
  return {};
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out = "\"";
  if (!text.empty() && (text[0] == '+' || text[0] == '=' || text[0] == '@' ||
                        (text[0] == '-' && !reads_as_number(text))))
    out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Bytes write_csv(std::span<const Line> lines) {
  std::string out =
      "statement_file,account,profile,date,description,amount,kind,category,owner,use,note,"
      "counted,statement_check\n";
  for (const Line& line : lines) {
    const std::array<std::string, 13> cells = {
        line.file_name,
        line.account,
        line.profile,
        format_date(line.date, "%Y-%m-%d"),
        line.description,
        line.amount.to_string(),
        line.kind,
        line.category,
        line.owner,
        line.purpose,
        line.note,
        line.also_on_pdf ? "no (also on a PDF statement)" : "yes",
        std::string(check_text(line.check)),
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += csv_field(cells[i]);
    }
    out += '\n';
  }
  return to_bytes(out);
}

}  // namespace vault_core::library
