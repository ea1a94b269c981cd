// A rule list prepared for classifying many lines at once.
//
// Walking a list of a hundred rules runs a hundred searches a line. The index instead finds
// every plain-text rule of the list in one pass over the line's lower-cased text: one
// automaton holds the texts of all plain-text rules and the words that pattern rules need
// (see Rule::ascii_needs_one_of), so a pattern rule runs only when one of its words occurs, and
// no rule after the first plain-text rule found needs to run at all. Its answer is always the
// one that walking the list from first to last gives (first_match_walk).
//
// The automaton compares bytes. Under caseless matching an ASCII letter pairs with a non-ASCII
// character only for k (U+212A KELVIN SIGN) and s (U+017F LATIN SMALL LETTER LONG S), so a text
// with neither of those can be searched byte-wise after lower-casing A-Z alone; a text that has
// one is walked.
//
// The index refers to the list it was built from, which must outlive it and stay unchanged.
// It is only read after it is built, so several threads may use one index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "rules/rule.h"

namespace vault_core::rules {

class RuleIndex {
 public:
  explicit RuleIndex(const std::vector<Rule>& rules);

  // The first rule of the list that matches a line with this text, amount and cheque flag.
  const Rule* first_match(const SearchText& text, const Decimal& amount, bool is_check) const;
  // The first rule of the list, cheque rules left out, whose pattern finds the text.
  const Rule* first_finding(const SearchText& text) const;

 private:
  enum class Role : std::uint8_t { check, literal, needs_words, pattern };
  static constexpr std::uint32_t kNone = UINT32_MAX;

  const Rule* first(const SearchText& text, const Decimal* amount, bool is_check) const;

  const std::vector<Rule>* rules_;
  std::vector<Role> roles_;
  // For a rule with the needs_words role, its bit among those rules; and for each bit, its rule.
  std::vector<std::uint32_t> need_bit_;
  std::vector<std::uint32_t> need_rule_;
  // The rules that are tried whatever the text holds (check and pattern roles), in list order.
  std::vector<std::uint32_t> always_;
  std::size_t mask_words_ = 0;

  // The automaton: bytes fall into classes (one class for every byte no text holds); a full
  // transition table over states and classes; for each state, the first plain-text rule that
  // ends there or at one of its suffixes, and the pattern rules whose words do.
  std::uint8_t class_of_[256] = {};
  std::size_t classes_ = 1;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> first_literal_;
  std::vector<std::uint64_t> needs_;  // mask_words_ words per state
  std::vector<std::uint8_t> reports_;
};

// The first rule that matches, found by trying every rule in list order.
const Rule* first_match_walk(const std::vector<Rule>& rules, const SearchText& text,
                             const Decimal& amount, bool is_check);

}  // namespace vault_core::rules
