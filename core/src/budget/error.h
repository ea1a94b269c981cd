// BudgetError: the error value of the budget figures, one sentence the user reads as it is.
//
// The budget records' saves are refused with a sentence that lists every problem the checks
// found; `not_saved` and `not_split` build those refusals so every caller words them alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vault_core::budget {

struct BudgetError {
  std::string message;

  const std::string& text() const { return message; }
  friend bool operator==(const BudgetError&, const BudgetError&) = default;
};

// "not saved: {problems joined with "; "}", or nothing when there are no problems.
std::optional<BudgetError> not_saved(const std::vector<std::string>& problems);
// "not split: {problems joined with "; "}", or nothing when there are no problems.
std::optional<BudgetError> not_split(const std::vector<std::string>& problems);

}  // namespace vault_core::budget
