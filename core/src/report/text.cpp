/*
 * Turns the report's exact amounts and month texts into display strings, and reduces a list of
 * amounts to three summary figures. Rounding happens on local copies, so the caller's values stay
 * exact. Unreadable or missing input falls back to a fixed result instead of an error.
 */
#include "report/text.h"

#include <algorithm>

#include "base/strings.h"
#include "base/text.h"
#include "budget/arithmetic.h"

namespace vault_core::report {
namespace {

// Rust-style unsigned reading: an optional "+", then one or more ASCII digits, nothing else.
std::optional<unsigned> read_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The one caller passes a slice of at most two characters, so the value cannot overflow.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::string money(const Decimal& amount) {
  const Decimal rounded = amount.round(2, Rounding::half_even);
  const std::string digits = rounded.abs().to_string();
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  // Pads or supplies the cents: "5" becomes "50", and a whole amount with no point gets "00".
  fraction.resize(2, '0');
  std::string out = rounded.is_negative() ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: "1234567" gets one at i = 1 and
    // i = 4, giving "1,234,567".
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out + "." + fraction;
}

std::string opt_money(const std::optional<Decimal>& amount) {
  return amount ? money(*amount) : "\u2013";
}

std::string month_label(std::string_view month) {
  static constexpr std::string_view kNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
  unsigned number = read_unsigned(char_slice(month, 5, 2)).value_or(1);
  // Keeps the offset into kNames between 0 and 33; month 3 reads three letters from offset 6,
  // "Mar".
  number = std::clamp(number, 1u, 12u);
  return std::string(kNames.substr((number - 1) * 3, 3)) + " " +
         std::string(char_slice(month, 0, 4));
}

std::string title_case(std::string_view text) {
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(text)) words.push_back(budget::title(word));
  return join(words, " ");
}

std::array<Decimal, 3> avg_range(const std::vector<Decimal>& amounts) {
  if (amounts.empty()) return {};
  Decimal sum;
  for (const Decimal& a : amounts) add_to(sum, a);
  const auto count = static_cast<std::int64_t>(amounts.size());
  // Only the average is rounded: 1, 2 and 2 give 5 / 3, so 1.67. A failed division counts as zero.
  const Decimal average =
      sum.checked_div(Decimal::from_int(count)).value_or(Decimal()).round(2, Rounding::half_even);
  // The iterators can be dereferenced because an empty list has already returned.
  const auto [low, high] = std::minmax_element(amounts.begin(), amounts.end());
  return {average, *low, *high};
}

void add_to(Decimal& acc, const Decimal& amount) {
  if (auto sum = acc.checked_add(amount)) acc = *sum;
}

}  // namespace vault_core::report
