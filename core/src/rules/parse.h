// The rule text and its parser.
//
// A rule text holds one rule a line, "what to look for => where it goes", with blank lines and
// "#" comments between them (a comment may also follow a rule after two blanks). parse_rules
// turns a whole text into rules, in line order, or reports the first bad line; it has no side
// effects and builds every pattern up front, so matching compiles nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule.h"

namespace vault_core::rules {

// Why a rule text was refused: the sentence the user reads, naming the line.
struct RulesError {
  std::string message;
  const std::string& text() const { return message; }
};

// The most steps of retrying alternatives one search of a written "re:" pattern may take.
inline constexpr std::uint32_t RULE_PATTERN_STEP_LIMIT = 10'000;

std::expected<std::vector<Rule>, RulesError> parse_rules(std::string_view text);

}  // namespace vault_core::rules
