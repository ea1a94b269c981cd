// Reading money amounts as statements print them, and the cached amount patterns.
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

}  // namespace

std::optional<std::pair<Decimal, std::optional<Mark>>> parse_amount(std::string_view text) {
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
