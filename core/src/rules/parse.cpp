#include "rules/parse.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/strings.h"
#include "base/text.h"
#include "model/categories.h"
#include "model/model.h"

namespace vault_core::rules {
namespace {

constexpr std::string_view NO_ARROW = "rules line {}: expected 'what to look for => where it goes'";
constexpr std::string_view BAD_PATTERN = "rules line {}: the regular expression does not compile";
constexpr std::string_view NOTHING_TO_FIND = "rules line {}: nothing to look for";
constexpr std::string_view BAD_INCOME = "rules line {}: income type must be one of {}";
constexpr std::string_view NO_PAYMENT_LABEL =
    "rules line {}: give the payment a generic label, e.g. 'card payment: Card A'";
constexpr std::string_view NOT_A_CATEGORY = "rules line {}: '{}' is not a category; use one of {}";

// Other words accepted for a list entry, as (word, entry).
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> INCOME_WORDS = {{
    {"payroll", "Wages"},
    {"dua", "Benefits"},
    {"unemployment", "Benefits"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> CATEGORY_WORDS = {{
    {"atm", "Cash/ATM"},
    {"cash", "Cash/ATM"},
    {"fees", "Card interest and fees"},
    {"interest", "Card interest and fees"},
    {"interest and fees", "Card interest and fees"},
    {"education", "Education/childcare"},
    {"childcare", "Education/childcare"},
}};

template <std::size_t N>
std::string join_list(const std::array<std::string_view, N>& list) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ", ";
    out += list[i];
  }
  return out;
}

// The entry of `list` whose lower-cased form equals `low`, else the entry an extra word names.
template <std::size_t N, std::size_t M>
std::optional<std::string_view> recognise(
    std::string_view low, const std::array<std::string_view, N>& list,
    const std::array<std::pair<std::string_view, std::string_view>, M>& words) {
  for (std::string_view entry : list)
    if (to_lower(entry) == low) return entry;
  for (const auto& [word, entry] : words)
    if (word == low) return entry;
  return std::nullopt;
}

std::unexpected<RulesError> fail(std::string_view message, std::size_t line,
                                 std::string_view a = {}, std::string_view b = {}) {
  return std::unexpected(RulesError{fill(message, {line, a, b})});
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether a "|" stands outside every group and class, so the pattern is an alternation. Quoting
// (\Q...\E), comments and inline options can hide what a "(" or "|" means; a pattern with any of
// them counts as an alternation, which only costs the shortcut.
bool may_alternate(std::string_view pattern) {
  if (pattern.find("\\Q") != pattern.npos || pattern.find('#') != pattern.npos ||
      pattern.find("(*") != pattern.npos)
    return true;
  for (std::size_t at = pattern.find("(?"); at != pattern.npos; at = pattern.find("(?", at + 1)) {
    const std::string_view construct = pattern.substr(at + 2, 2);
    if (!construct.starts_with(':') && !construct.starts_with('=') && !construct.starts_with('!') &&
        construct != "<=" && construct != "<!")
      return true;
  }
  int depth = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;  // a leading "]" is literal
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth <= 0) {
      return true;
    }
  }
  return false;
}

// Texts of which every match of a written pattern holds one, for the shapes the rule texts
// use: a word boundary and a word ("\bRENT\b", "\bGROCER(Y|S)?\b"), a word boundary around a
// group of plain words ("\b(DENTAL|CLINIC)\b"), and a start anchor and a word ("^AMZN"). Any
// other shape gives no texts, and the engine decides every line. Under "(?i)" an ASCII letter
// matches only itself in either case when the line is ASCII, so the lower-cased words are safe
// to look for.
std::vector<std::string> needed_words(std::string_view pattern) {
  const bool anchored = pattern.starts_with("^");
  if (!anchored && !pattern.starts_with("\\b")) return {};
  std::string_view rest = pattern.substr(anchored ? 1 : 2);

  for (std::string_view open : {"(?:", "("}) {
    if (anchored) break;
    if (!rest.starts_with(open) || !rest.ends_with(")\\b")) continue;
    if (open == "(" && rest.starts_with("(?")) continue;
    const std::string_view body = rest.substr(open.size(), rest.size() - open.size() - 3);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
      const std::size_t bar = body.find('|', start);
      const std::string_view word = body.substr(start, bar == body.npos ? body.npos : bar - start);
      if (word.empty() || !std::all_of(word.begin(), word.end(), is_ascii_alnum)) return {};
      words.push_back(ascii_lower(word));
      if (bar == body.npos) return words;
      start = bar + 1;
    }
  }

  if (may_alternate(pattern)) return {};
  std::size_t n = 0;
  while (n < rest.size() && is_ascii_alnum(rest[n])) ++n;
  // A quantifier after the run applies to its last character only.
  if (n < rest.size() && std::string_view("?*+{").find(rest[n]) != std::string_view::npos) --n;
  if (n == 0) return {};
  return {ascii_lower(rest.substr(0, n))};
}

// The words of a pattern that is exactly "\bWORD\b" or "\b(WORD|WORD...)\b" (or with "(?:"),
// every word made of ASCII letters and digits; otherwise none.
std::vector<std::string> whole_words(std::string_view pattern) {
  if (!pattern.starts_with("\\b") || !pattern.ends_with("\\b") || pattern.size() < 5) return {};
  std::string_view body = pattern.substr(2, pattern.size() - 4);
  if (body.starts_with("(?:") && body.ends_with(')')) {
    body = body.substr(3, body.size() - 4);
  } else if (body.starts_with('(') && !body.starts_with("(?") && body.ends_with(')')) {
    body = body.substr(1, body.size() - 2);
  } else if (!std::all_of(body.begin(), body.end(), is_ascii_alnum)) {
    return {};
  }
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = body.find('|', start);
    const std::string_view word = body.substr(start, bar == body.npos ? body.npos : bar - start);
    if (word.empty() || !std::all_of(word.begin(), word.end(), is_ascii_alnum)) return {};
    words.push_back(ascii_lower(word));
    if (bar == body.npos) return words;
    start = bar + 1;
  }
}

// Whether a plain text holds a character that only a character beyond ASCII matches, ignoring
// case: every one beyond ASCII but U+212A KELVIN SIGN (k) and U+017F LATIN SMALL LETTER LONG S (s).
bool only_beyond_ascii(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_char(text, pos);
    if (c >= 0x80 && c != 0x212A && c != 0x17F) return true;
  }
  return false;
}

bool starts_with_white_space(std::string_view text) {
  std::size_t pos = 0;
  return !text.empty() && is_white_space(next_char(text, pos));
}

// Builds what a rule looks for from its left side; the error names the reason only.
std::optional<std::string_view> build_matcher(std::string_view left, Rule& rule) {
  const std::string low = to_lower(left);
  const std::string_view low_view = low;

  if (low_view.size() > 5 && low_view.starts_with("check") &&
      starts_with_white_space(low_view.substr(5))) {
    if (auto amount = model::parse_amount(trim_white_space(low_view.substr(5)))) {
      rule.check_amount = amount->first;
      return std::nullopt;
    }
  }

  if (low_view.starts_with("re:")) {
    const std::string_view written = trim_white_space(char_slice(left, 3));
    auto pattern = Pattern::compile(cat("(?i)", written), Pattern::Dialect::text);
    if (!pattern) return BAD_PATTERN;
    rule.pattern = std::move(*pattern);
    rule.step_limit = RULE_PATTERN_STEP_LIMIT;
    rule.ascii_needs_one_of = needed_words(written);
    rule.ascii_whole_words = whole_words(written);
    return std::nullopt;
  }

  if (left.empty()) return NOTHING_TO_FIND;
  auto pattern = Pattern::compile(cat("(?i)", escape(left)), Pattern::Dialect::text);
  if (!pattern) return BAD_PATTERN;  // an escaped text always compiles
  rule.pattern = std::move(*pattern);
  if (std::all_of(left.begin(), left.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    rule.ascii_literal = std::string(low_view);
  else
    rule.needs_non_ascii = only_beyond_ascii(left);
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<Rule>, RulesError> parse_rules(std::string_view text) {
  std::vector<Rule> rules;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(start);
      start = text.size();
    } else {
      line = text.substr(start, end - start);
      start = end + 1;
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    ++number;

    if (std::size_t hash = line.find("  #"); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;

    const std::size_t arrow = line.find("=>");
    if (arrow == std::string_view::npos) return fail(NO_ARROW, number);
    const std::string_view left = trim_white_space(line.substr(0, arrow));
    const std::string_view right = trim_white_space(line.substr(arrow + 2));

    std::string_view target = right;
    std::string_view label;
    if (std::size_t bar = right.find('|'); bar != std::string_view::npos) {
      target = trim_white_space(right.substr(0, bar));
      label = trim_white_space(right.substr(bar + 1));
    }

    Rule rule;
    rule.line = number;
    if (auto reason = build_matcher(left, rule)) return fail(*reason, number);

    const std::string low_target = to_lower(target);
    const std::string_view low = low_target;
    if (low == "transfer") {
      rule.kind = "transfer";
      rule.label = label;
    } else if (low.starts_with("income:")) {
      const std::string type = to_lower(trim_white_space(target.substr(target.find(':') + 1)));
      auto income = recognise(type, model::INCOME_TYPES, INCOME_WORDS);
      if (!income) return fail(BAD_INCOME, number, join_list(model::INCOME_TYPES));
      rule.kind = "income";
      rule.category = *income;
      rule.label = label;
    } else if (low.starts_with("card payment:") || low.starts_with("loan payment:")) {
      const std::string_view payment_label = trim_white_space(target.substr(target.find(':') + 1));
      if (payment_label.empty()) return fail(NO_PAYMENT_LABEL, number);
      rule.kind = low.starts_with("card") ? "card_payment" : "loan_payment";
      rule.label = payment_label;
    } else {
      auto category = recognise(low, model::BUDGET_CATEGORIES, CATEGORY_WORDS);
      if (!category)
        return fail(NOT_A_CATEGORY, number, target, join_list(model::BUDGET_CATEGORIES));
      rule.kind = "spend";
      rule.category = *category;
      rule.label = label;
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace vault_core::rules
