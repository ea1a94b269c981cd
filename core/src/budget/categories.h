// The words the budget's checks accept: budget categories and blank texts.
//
// A budget category is one of the fifteen category texts exactly as written: case and
// white space count. A text is blank when nothing but Unicode White_Space is in it.
#pragma once

#include <string_view>

namespace vault_core::budget {

bool is_budget_category(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace vault_core::budget
