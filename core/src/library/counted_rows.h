// The values the budget inputs are made of (budget_inputs.h makes them): the statements and
// classified rows every budget figure is computed from, and the rows counted once that they
// start from. Kept between requests as they are (kept.h).
//
// The rows hold no texts of their own (model/counted_row.h): their descriptions and statement
// ids point into the stored statements, their kinds, categories and labels into texts kept once.
// The inputs hold what their rows point at, and wipe their amounts and texts when they go.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/kept_texts.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::library {

struct BudgetInputs {
  // Numbered 1.. in id order; their rows are in `transactions`, not here.
  std::vector<model::Statement> statements;
  std::vector<model::CountedRow> transactions;
  // What the rows point into besides `texts`: the stored statements the rows were counted
  // from, or the counted rows these inputs were corrected from.
  std::shared_ptr<const void> rests_on;
  // The texts of the rows' own: kinds, categories and labels.
  KeptTexts texts;

  BudgetInputs() = default;
  BudgetInputs(BudgetInputs&&) = default;
  BudgetInputs& operator=(BudgetInputs&&) = delete;
  ~BudgetInputs();
};

// The first part of the inputs, which the user's corrections do not touch: every stored row
// counted once and classified, before the merchant rules, the splits and the leaving out of
// someone else's money. It rests on the statements and on the profiles document (which
// assigns statements to accounts).
struct CountedRows {
  std::vector<std::string> ids;  // statement n's id is ids[n - 1]
  BudgetInputs rows;

  CountedRows() = default;
  CountedRows(CountedRows&&) = default;
  CountedRows& operator=(CountedRows&&) = delete;
  ~CountedRows();
};

}  // namespace vault_core::library
