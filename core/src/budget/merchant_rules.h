// Merchant rules: the user's corrections that rename and recategorise a merchant.
//
// A MerchantRule names a text to look for in a row's description (trimmed, any case) and
// gives the spending and refund rows that contain it a display name, a budget category, or
// both. MerchantRules holds the rules in use, tried in order, with up to kMaxHistory earlier
// whole lists for undo. The rules change only by `replace` (which remembers the previous
// list, also when it is equal) and by `undo`; a new list is saved only when
// `merchant_rule_problems` finds nothing.
#pragma once

#include <string>
#include <vector>

namespace vault_core::budget {

struct MerchantRule {
  std::string match;     // what to look for; blanks at both ends and case do not count
  std::string name;      // the rows' new label, trimmed when applied; blank leaves it alone
  std::string category;  // the rows' new budget category; empty leaves it alone

  friend bool operator==(const MerchantRule&, const MerchantRule&) = default;
};

struct MerchantRules {
  std::vector<MerchantRule> rules;
  std::vector<std::vector<MerchantRule>> history;  // oldest first

  // Puts `next` in use and remembers the list it replaces.
  void replace(std::vector<MerchantRule> next);
  // Puts the newest remembered list back in use and forgets it; false (and no change) when
  // there is nothing to undo.
  bool undo();

  friend bool operator==(const MerchantRules&, const MerchantRules&) = default;
};

// Every problem of a list of rules, rule by rule ("rule {n}: ..." counting from 1); empty
// when the list may be saved.
std::vector<std::string> merchant_rule_problems(const std::vector<MerchantRule>& rules);

}  // namespace vault_core::budget
