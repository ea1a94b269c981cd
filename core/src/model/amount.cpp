// Reading money amounts as statements print them, and the cached amount patterns.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "model/model.h"

namespace vault_core::model {

namespace {

constexpr std::string_view AMOUNT_PAT =
    R"(^\(?-?\$?\s?-?(\d{1,3}(?:,\d{3})+|\d+)\.(\d{2})\)?-?(\s?(CR|DR|Cr|Dr|cr|dr))?$)";
constexpr std::string_view PERCENT_PAT = R"((?<![\d.])(\d{1,2}\.\d{2,3})\s?%)";

// U+2212 MINUS SIGN, which typeset statements use in place of "-".
constexpr std::string_view kMinusSign = "\xE2\x88\x92";

std::string replace_minus_signs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kMinusSign.size(), kMinusSign) == 0) {
      out += '-';
      i += kMinusSign.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The plain forms nearly every export writes ("12.34", "-1234.56", "$1,234.56", "-$5.00"),
// read without the pattern engine; nothing for any other text, which the pattern then decides.
// Every text read here is one the pattern reads the same way: ASCII only, an optional "-" and
// "$", digits in groups of three or not grouped at all, a point and exactly two digits.
std::optional<std::pair<Decimal, std::optional<Mark>>> plain_amount(std::string_view t) {
  std::size_t i = 0;
  const bool minus = i < t.size() && t[i] == '-';
  i += minus;
  i += i < t.size() && t[i] == '$';
  auto is_digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  auto take = [&](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) mantissa = mantissa * 10 + unsigned(t[i++] - '0');
    digits += count;
  };
  std::size_t lead = 0;
  while (is_digit(i + lead)) ++lead;
  if (lead == 0) return std::nullopt;
  if (i + lead < t.size() && t[i + lead] == ',') {
    if (lead > 3) return std::nullopt;
    take(lead);
    while (i < t.size() && t[i] == ',') {
      if (!(is_digit(i + 1) && is_digit(i + 2) && is_digit(i + 3)) || is_digit(i + 4))
        return std::nullopt;
      ++i;
      take(3);
    }
  } else {
    take(lead);
  }
  if (!(i + 3 == t.size() && t[i] == '.' && is_digit(i + 1) && is_digit(i + 2)))
    return std::nullopt;
  ++i;
  take(2);
  if (digits > 18) return std::nullopt;
  auto magnitude = Decimal::from_parts(mantissa, false, 2);
  if (!magnitude) return std::nullopt;
  return std::pair{*magnitude, minus ? std::optional<Mark>(Mark::Minus) : std::nullopt};
}

}  // namespace

std::optional<std::pair<Decimal, std::optional<Mark>>> parse_amount(std::string_view text) {
  if (auto plain = plain_amount(trim_white_space(text))) return plain;
  return parse_amount_by_pattern(text);
}

std::optional<std::pair<Decimal, std::optional<Mark>>> parse_amount_by_pattern(
    std::string_view text) {
  // The standard trim on purpose: the information separators U+001C..U+001F stay, so a
  // text that begins with one is not an amount.
  std::string prepared = replace_minus_signs(trim_white_space(text));
  if (prepared.starts_with("+ ")) {
    prepared.erase(0, 2);
  } else if (prepared.starts_with("- ")) {
    prepared.erase(1, 1);
  }

  static PatternCell cell;
  auto m = rx(cell, AMOUNT_PAT).find(prepared);
  if (!m) return std::nullopt;

  std::string digits;
  const std::string_view whole = *m->group(1);
  for (char c : whole)
    if (c != ',') digits += c;
  digits += '.';
  digits += *m->group(2);
  // The pattern's \d is any Unicode digit; only ASCII digits make a number.
  auto magnitude = Decimal::parse(digits);
  if (!magnitude) return std::nullopt;

  std::optional<Mark> mark;
  if (auto sign = m->group(4)) {
    mark = (*sign)[0] == 'C' || (*sign)[0] == 'c' ? Mark::Cr : Mark::Dr;
  } else if (prepared.starts_with('(') || prepared.find('-') != std::string::npos) {
    mark = Mark::Minus;
  }
  return std::pair{*magnitude, mark};
}

const Pattern& amount_in_text() {
  static PatternCell cell;
  return rx(cell, AMOUNT_IN_TEXT_PAT);
}

const Pattern& percent() {
  static PatternCell cell;
  return rx(cell, PERCENT_PAT);
}

}  // namespace vault_core::model
