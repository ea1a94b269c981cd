/*
 * Tests budget category membership by comparing the text with each list entry.
 */
#include "model/categories.h"

#include <algorithm>

namespace vault_core::model {

bool is_budget_category(std::string_view text) {
  return std::ranges::find(BUDGET_CATEGORIES, text) != BUDGET_CATEGORIES.end();
}

}  // namespace vault_core::model
