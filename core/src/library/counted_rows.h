// The values the budget inputs are made of (budget_inputs.h makes them): the statements and
// classified transactions every budget figure is computed from, and the rows counted once that
// they start from. Kept between requests as they are (kept.h).
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace vault_core::library {

struct BudgetInputs {
  // Numbered 1.. in id order; their rows are in `transactions`, not here.
  std::vector<model::Statement> statements;
  std::vector<model::Transaction> transactions;
};

// The first part of the inputs, which the user's corrections do not touch: every stored row
// counted once and classified, before the merchant rules, the splits and the leaving out of
// someone else's money. It rests on the statements and on the profiles document (which
// assigns statements to accounts).
struct CountedRows {
  std::vector<std::string> ids;  // statement n's id is ids[n - 1]
  BudgetInputs rows;
};

}  // namespace vault_core::library
