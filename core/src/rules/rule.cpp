#include "rules/rule.h"

namespace vault_core::rules {

bool Rule::finds(std::string_view text) const {
  if (!pattern) return false;
  if (!step_limit) return search(*pattern, text);
  auto found = pattern->try_find(text, 0, step_limit);
  return found.has_value() && found->has_value();
}

bool Rule::matches(std::string_view text, const Decimal& amount, bool is_check) const {
  if (check_amount) return is_check && amount.abs() == *check_amount;
  return finds(text);
}

}  // namespace vault_core::rules
