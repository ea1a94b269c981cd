/*
 * Swaps the merchant rule list in use while keeping earlier lists for undo, and checks a proposed
 * list for problems. The two parts are independent: replacing does not run the check, so a caller
 * has to do that first.
 */
#include "budget/merchant_rules.h"

#include <utility>

#include "base/strings.h"
#include "base/text.h"
#include "budget/history.h"
#include "model/categories.h"

namespace vault_core::budget {

void MerchantRules::replace(std::vector<MerchantRule> next) {
  remember(history, std::move(rules));
  rules = std::move(next);
}

bool MerchantRules::undo() {
  auto earlier = take_newest(history);
  if (!earlier) return false;
  rules = std::move(*earlier);
  return true;
}

namespace {

constexpr std::size_t kMinMatchChars = 3;
constexpr std::size_t kMaxNameChars = 60;

}  // namespace

std::vector<std::string> merchant_rule_problems(const std::vector<MerchantRule>& rules) {
  std::vector<std::string> out;
  std::size_t number = 0;
  for (const MerchantRule& rule : rules) {
    ++number;
    auto problem = [&](std::string_view text) { out.push_back(cat("rule ", number, ": ", text)); };
    // Length and line breaks are tested on the trimmed text, so "  ab " counts as 2 characters and
    // is refused. The name is tested as given, blanks included.
    std::string_view match = trim_white_space(rule.match);
    if (char_count(match) < kMinMatchChars) problem("what to look for needs at least 3 characters");
    // Only a line feed breaks a line here; a carriage return alone is kept as it is.
    if (match.find('\n') != std::string_view::npos || rule.name.find('\n') != std::string::npos)
      problem("one line only");
    // A category is looked up only when one is present, so a rule that only renames passes.
    if (trim_white_space(rule.name).empty() && rule.category.empty())
      problem("give a new name, a category, or both");
    else if (!rule.category.empty() && !model::is_budget_category(rule.category))
      problem(fill("'{}' is not a budget category", {rule.category}));
    if (char_count(rule.name) > kMaxNameChars) problem("the name is longer than 60 characters");
  }
  return out;
}

}  // namespace vault_core::budget
