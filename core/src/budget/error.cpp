/*
 * Joins the problems the checks found into one refusal sentence; the two public functions differ
 * only in its opening words.
 */
#include "budget/error.h"

#include <utility>

#include "base/strings.h"

namespace vault_core::budget {

namespace {

std::optional<BudgetError> refusal(std::string_view lead,
                                   const std::vector<std::string>& problems) {
  // An empty list means nothing was refused, so callers need only test the optional.
  if (problems.empty()) return std::nullopt;
  std::string text(lead);
  text += join(problems, "; ");
  return BudgetError{std::move(text)};
}

}  // namespace

std::optional<BudgetError> not_saved(const std::vector<std::string>& problems) {
  return refusal("not saved: ", problems);
}

std::optional<BudgetError> not_split(const std::vector<std::string>& problems) {
  return refusal("not split: ", problems);
}

}  // namespace vault_core::budget
