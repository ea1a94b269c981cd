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

#include "base/decimal.h"
#include "base/pattern.h"

namespace vault_core::rules {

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

  // Whether the pattern is found anywhere in text; false for a check rule and for a search
  // that gives up.
  bool finds(std::string_view text) const;

  // Whether the rule matches a line with this text, amount (negative for money out) and
  // cheque flag. A check rule compares the amount by value, sign ignored; a pattern rule
  // searches the text as given (the pattern ignores case itself).
  bool matches(std::string_view text, const Decimal& amount, bool is_check) const;
};

}  // namespace vault_core::rules
