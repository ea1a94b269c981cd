// Privacy checks: whether any line of a text that is about to leave the program could identify
// a person or an account.
//
// Each line is first cleaned of the amounts and months that de-identified texts are meant to
// carry (an optional minus, digits grouped by commas, two decimals; "YYYY-MM" and
// "YYYY-MM-DD"), then tried against fixed rules in order (digit runs, card- or account-shaped
// numbers, IBAN shapes, e-mail addresses, masked numbers); only a line that passes them all is
// tried, uncleaned, against the caller's deny-list, each term matched literally and ignoring
// case wherever no ASCII letter stands right before or after it. A line yields at most one
// finding: the first rule that matches.
//
// The checks fail closed: when the pattern engine gives up on a line (its step limit, or text
// it refuses), the rule it was trying counts as matched. Blanking that gives up leaves the line
// as it was, which can only find more.
//
// `problems` is a pure function of its arguments. The fixed patterns are compiled once per
// process and then only read, so any number of threads may check at once; a call compiles its
// deny-list patterns once, never per line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vault_core::redact {

// (line number counted from 1, reason)
using Finding = std::pair<std::uint64_t, std::string>;

inline constexpr std::string_view kDenyListReason = "a word or phrase from your deny-list";

// The findings in line order. Lines end at "\n" (a "\r" before it is not part of the line; a
// final "\n" starts no further line). A deny term shorter than two characters once trimmed,
// or one whose pattern cannot be compiled, is left out. `step_limit` caps the engine's work
// on one pattern and one line; none means the engine's own limit.
std::vector<Finding> problems(std::string_view text, const std::vector<std::string>& deny,
                              std::optional<std::uint32_t> step_limit = std::nullopt);

}  // namespace vault_core::redact
