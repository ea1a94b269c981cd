// A classification rule: what to look for in a statement line, and what kind of money movement
// a line that has it is (with its category and label).
//
// A rule looks either for a pattern in the line's text (plain text and "re:" rules alike are
// compiled patterns that ignore case) or, as a check rule, for a cheque of one amount. A rule
// never changes once built; its compiled pattern is shared read-only, so copies of a rule and
// calls of matches from several threads are safe. A written pattern carries a step limit, and a
// search that reaches it counts as not found, so no rule can stall classification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/pattern.h"

namespace vault_core::rules {

// A text to search with many rules, prepared once: when the text is all ASCII it carries its
// lower-case form, so that plain-text rules can compare bytes instead of running the pattern
// engine (for ASCII text the two agree exactly).
class SearchText {
 public:
  explicit SearchText(std::string_view text);
  // `lower` must be to_lower(text); saves lower-casing again when the caller has it.
  SearchText(std::string_view text, std::string_view lower);
  // It may point into itself.
  SearchText(const SearchText&) = delete;
  SearchText& operator=(const SearchText&) = delete;
  std::string_view text() const { return text_; }
  // The lower-case form, present only for an all-ASCII text.
  const std::optional<std::string_view>& ascii_lower() const { return ascii_lower_; }

 private:
  std::string_view text_;
  std::string own_lower_;
  std::optional<std::string_view> ascii_lower_;
};

struct Rule {
  // Present for every rule but a check rule.
  std::shared_ptr<const Pattern> pattern;
  // Present only for a check rule; never negative.
  std::optional<Decimal> check_amount;
  // "transfer", "income", "card_payment", "loan_payment" or "spend".
  std::string kind;
  // The category of a "spend" rule, the income type of an "income" rule, else empty.
  std::string category;
  std::string label;
  // The rule's line in its text, counted from 1 over every line.
  std::size_t line = 0;
  // The most backtracking steps one search of the pattern may take (written patterns only);
  // a search that needs more gives up.
  std::optional<std::uint32_t> step_limit;
  // For a plain-text rule whose text is all ASCII: that text lower-cased.
  std::optional<std::string> ascii_literal;
  // For a pattern rule: lower-cased ASCII texts one of which every match must contain (empty
  // when the pattern's shape says nothing). An ASCII line with none of them cannot match, so
  // the engine need not run.
  std::vector<std::string> ascii_needs_one_of;
  // For a pattern that is one word or a group of words between word boundaries ("\bRENT\b",
  // "\b(DINER|CAFE)\b"): those words lower-cased. In an ASCII text the pattern finds exactly
  // where one of them stands with no letter, digit or "_" on either side.
  std::vector<std::string> ascii_whole_words;
  // For a plain-text rule holding a character that no ASCII character matches even ignoring
  // case (any beyond ASCII but the Kelvin sign and the long s): no ASCII text can hold it.
  bool needs_non_ascii = false;

  // Whether the pattern is found anywhere in text; false for a check rule and for a search
  // that gives up.
  bool finds(std::string_view text) const;
  bool finds(const SearchText& text) const;

  // Whether the rule matches a line with this text, amount (negative for money out) and
  // cheque flag. A check rule compares the amount by value, sign ignored; a pattern rule
  // searches the text as given (the pattern ignores case itself).
  bool matches(std::string_view text, const Decimal& amount, bool is_check) const;
  bool matches(const SearchText& text, const Decimal& amount, bool is_check) const;
};

}  // namespace vault_core::rules
