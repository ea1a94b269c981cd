// STARTER_RULES: the rule text built into the program, and the only one it ever parses.
//
// Generic rules only (no one's bank or employer by name): own-account transfers, card payments
// made from the bank account, income, cash, then merchant names by group, and last plain words
// that give an unknown shop a category from its name. It always parses.
#pragma once

#include <string_view>

namespace vault_core::rules {

extern const std::string_view STARTER_RULES;

}  // namespace vault_core::rules
