// The Budget tab's answers, as the requests that give them (requests_budget.h) and the work
// ahead (service.h) both make and keep them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "answer.h"
#include "base/date.h"
#include "library/reading.h"

namespace vault_service {

// A read request's answer as it is kept: the key the request files it under, and how the
// request works it out (from the records and what is kept of them).
struct KeptAnswer {
  std::string key;
  std::function<Answer(vault_core::library::Reading)> make;
  // Made ahead beside the others, on a second lane: it reads the budget inputs and records the
  // work ahead has kept before the answers, and nothing another answer makes and keeps (as the
  // bills are), so the two lanes share only values that no longer change.
  bool beside = false;
};
// What the Budget tab asks for when it opens, for `today`, in the order it asks, but the
// spending rows: those depend on the week's answer (budget_tab_spending, or none when the week
// has no end).
std::vector<KeptAnswer> budget_tab_answers(vault_core::Date today);
std::optional<KeptAnswer> budget_tab_spending(const Json& week);

}  // namespace vault_service
