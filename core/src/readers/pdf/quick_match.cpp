#include "readers/pdf/quick_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vault_core::readers::pdf {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) {
  return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool space(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

// The amount pattern, part by part:
//   (?<![\w.,/]) (?:[-+] )? \(? -? \$? -? (?:\d{1,3}(?:,\d{3})+|\d+) \.\d{2}
//   \)? -? (?:\s?(?:CR|DR|Cr|Dr))? (?![\w.,/%])
// Each optional part is tried present first and each repeat longest first, as the engine
// backtracks: the first way through that reaches the end is the match.
class AmountMatcher {
 public:
  explicit AmountMatcher(std::string_view text) : t_(text), n_(text.size()) {}

  // The end of the match that starts at `s`, if one does.
  std::optional<std::size_t> at(std::size_t s) const {
    if (s > 0 && (word(t_[s - 1]) || is(s - 1, ".,/"))) return std::nullopt;
    for (int sign : {1, 0}) {
      if (sign && !(is(s, "-+") && is(s + 1, " "))) continue;
      const std::size_t p0 = s + 2 * sign;
      for (int open : {1, 0}) {
        if (open && !is(p0, "(")) continue;
        const std::size_t p1 = p0 + open;
        for (int minus : {1, 0}) {
          if (minus && !is(p1, "-")) continue;
          const std::size_t p2 = p1 + minus;
          for (int dollar : {1, 0}) {
            if (dollar && !is(p2, "$")) continue;
            const std::size_t p3 = p2 + dollar;
            for (int minus2 : {1, 0}) {
              if (minus2 && !is(p3, "-")) continue;
              if (auto end = number(p3 + minus2)) return end;
            }
          }
        }
      }
    }
    return std::nullopt;
  }

 private:
  bool is(std::size_t i, const char* set) const {
    return i < n_ && t_[i] != '\0' && std::strchr(set, t_[i]) != nullptr;
  }
  bool digit_at(std::size_t i) const { return i < n_ && digit(t_[i]); }

  // The whole number from `p`: the grouped form first (one to three digits, then groups of a
  // comma and three digits), then plain digits.
  std::optional<std::size_t> number(std::size_t p) const {
    std::size_t run = 0;
    while (digit_at(p + run)) ++run;
    for (std::size_t lead = std::min<std::size_t>(run, 3); lead >= 1; --lead) {
      std::size_t groups = 0;
      while (is(p + lead + 4 * groups, ",") && digit_at(p + lead + 4 * groups + 1) &&
             digit_at(p + lead + 4 * groups + 2) && digit_at(p + lead + 4 * groups + 3)) {
        ++groups;
      }
      for (std::size_t g = groups; g >= 1; --g) {
        if (auto end = cents(p + lead + 4 * g)) return end;
      }
    }
    for (std::size_t k = run; k >= 1; --k) {
      if (auto end = cents(p + k)) return end;
    }
    return std::nullopt;
  }

  // A point and two digits at `e`, then the rest.
  std::optional<std::size_t> cents(std::size_t e) const {
    if (!(is(e, ".") && digit_at(e + 1) && digit_at(e + 2))) return std::nullopt;
    return tail(e + 3);
  }

  std::optional<std::size_t> tail(std::size_t q) const {
    for (int close : {1, 0}) {
      if (close && !is(q, ")")) continue;
      const std::size_t a = q + close;
      for (int minus : {1, 0}) {
        if (minus && !is(a, "-")) continue;
        const std::size_t b = a + minus;
        for (int blank : {1, 0}) {
          if (blank && !(b < n_ && space(t_[b]))) continue;
          const std::size_t c = b + blank;
          if (is(c, "CD") && (is(c + 1, "R") || is(c + 1, "r")) && ends(c + 2)) return c + 2;
        }
        if (ends(b)) return b;
      }
    }
    return std::nullopt;
  }

  bool ends(std::size_t e) const { return e >= n_ || !(word(t_[e]) || is(e, ".,/%")); }

  std::string_view t_;
  std::size_t n_;
};

}  // namespace

bool is_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

std::optional<std::pair<std::size_t, std::size_t>> find_amount(std::string_view text,
                                                               std::size_t from) {
  // Every amount has a point.
  if (text.find('.', from) == std::string_view::npos) return std::nullopt;
  const AmountMatcher matcher(text);
  for (std::size_t s = from; s < text.size(); ++s) {
    const char c = text[s];
    // The first byte of a match is a sign, a parenthesis, a dollar or a digit.
    if (!(digit(c) || c == '-' || c == '+' || c == '(' || c == '$')) continue;
    if (auto end = matcher.at(s)) return std::pair{s, *end};
  }
  return std::nullopt;
}

bool is_plain_amount(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '$') ++i;
  std::size_t lead = 0;
  while (i + lead < text.size() && digit(text[i + lead])) ++lead;
  if (lead == 0) return false;
  i += lead;
  if (i < text.size() && text[i] == ',') {
    if (lead > 3) return false;
    while (i < text.size() && text[i] == ',') {
      if (!(i + 3 < text.size() && digit(text[i + 1]) && digit(text[i + 2]) &&
            digit(text[i + 3]))) {
        return false;
      }
      i += 4;
    }
  }
  return i + 3 == text.size() && text[i] == '.' && digit(text[i + 1]) && digit(text[i + 2]);
}

std::string drop_amounts(std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  while (auto match = find_amount(text, kept)) {
    out.append(text.substr(kept, match->first - kept));
    kept = match->second;
  }
  out.append(text.substr(kept));
  return out;
}

std::string drop_references(std::string_view text) {
  const auto touches = [](char c) { return word(c) || c == '.' || c == ','; };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of digits starts a match only when nothing it touches comes before it; the run is
    // then taken whole or not at all.
    if (digit(text[i]) && (i == 0 || !touches(text[i - 1]))) {
      std::size_t j = i;
      while (j < text.size() && digit(text[j])) ++j;
      if (!(j - i >= 4 && (j == text.size() || !touches(text[j])))) out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string squeeze_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && space(text[j])) ++j;
    if (j - i >= 2) {
      out += ' ';
    } else if (j > i) {
      out += text[i];
    } else {
      out += text[j++];
    }
    i = j;
  }
  return out;
}

}  // namespace vault_core::readers::pdf
