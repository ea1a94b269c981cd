/*
 * Tests text byte for byte against the shared category list, and blankness by trimming, so empty
 * text is blank.
 */
#include "budget/categories.h"

#include <algorithm>

#include "base/text.h"
#include "rules/categories.h"

namespace vault_core::budget {

bool is_budget_category(std::string_view text) {
  return std::ranges::find(rules::BUDGET_CATEGORIES, text) != rules::BUDGET_CATEGORIES.end();
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace vault_core::budget
