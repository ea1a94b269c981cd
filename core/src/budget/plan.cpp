/*
 * Gives the plan's enumerations their written texts; the return after each switch answers for a
 * value that is no enumerator, with the text of the setting used by default: avalanche, fixed or
 * savings.
 */
#include "budget/plan.h"

namespace vault_core::budget {

std::string_view name_of(Strategy s) {
  switch (s) {
    case Strategy::snowball:
      return "snowball";
    case Strategy::avalanche:
      return "avalanche";
  }
  return "avalanche";
}

std::string_view name_of(IncomeMode m) {
  switch (m) {
    case IncomeMode::fixed:
      return "fixed";
    case IncomeMode::last_month:
      return "last_month";
    case IncomeMode::lowest_of_three:
      return "lowest_of_three";
  }
  return "fixed";
}

std::string_view name_of(GoalKind k) {
  switch (k) {
    case GoalKind::savings:
      return "savings";
    case GoalKind::debt:
      return "debt";
  }
  return "savings";
}

}  // namespace vault_core::budget
