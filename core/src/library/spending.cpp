#include "library/spending.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "budget/error.h"
#include "budget/json_forms.h"
#include "library/budget_inputs.h"
#include "library/splits.h"
#include "library/statements.h"
#include "model/categories.h"

namespace vault_core::library {

namespace {

namespace line_kind = model::line_kind;

bool is_spending(const model::CountedRow& t) {
  return t.kind == line_kind::spend || t.kind == line_kind::refund;
}

// The whole row's amount from its parts, signed as the line. The parts of a stored split were
// checked to add up to the line, so a sum that does not fit can only come from a record that
// was changed; the line's own amount is then the sounder answer than a fault.
Decimal split_amount(const model::CountedRow& line, const std::vector<budget::SplitPart>& parts) {
  Decimal sum;
  for (const budget::SplitPart& part : parts) {
    auto next = sum.checked_add(part.amount);
    if (!next) return line.amount;
    sum = *next;
  }
  return line.amount.is_negative() ? -sum : sum;
}

json::Value row_object(const model::CountedRow& t, const budget::SplitMap& by_row) {
  json::Value row = json::Value::object();
  std::string row_id = t.row_id();
  auto split = by_row.find(row_id);
  if (split != by_row.end()) {
    row["amount"] = split_amount(t, split->second).to_string();
    row["parts"] = json::to_value(split->second);
  } else {
    row["amount"] = t.amount.to_string();
    row["parts"] = nullptr;
  }
  row["category"] = std::string(t.category);
  row["date"] = format_date(t.date);
  row["description"] = std::string(t.description);
  row["label"] = std::string(t.label);
  row["row_id"] = std::move(row_id);
  return row;
}

// The line of `row_id` among the budget inputs built with `by_row` less the row's own split.
std::expected<model::Transaction, LibraryError> line_of(Reading from,
                                                        const std::string& row_id,
                                                        budget::SplitMap by_row) {
  const std::size_t colon = row_id.rfind(':');
  if (colon == std::string::npos) return std::unexpected(LibraryError::refused("not a row"));
  const std::string_view statement_id = std::string_view(row_id).substr(0, colon);
  auto statement = load(from.vault, statement_id);
  if (!statement) return std::unexpected(statement.error());
  by_row.erase(row_id);
  auto inputs = budget_inputs_with(from, by_row);
  if (!inputs) return std::unexpected(inputs.error());
  for (const model::CountedRow& t : (*inputs)->transactions)
    if (t.statement_id == statement_id && is_spending(t) && t.row_id() == row_id)
      return model::to_transaction(t);
  return std::unexpected(LibraryError::refused("only a spending or refund line can be split"));
}

}  // namespace

std::expected<std::vector<json::Value>, LibraryError> spending_rows(Reading from,
                                                                    Date first, Date last) {
  // The inputs are built with the stored splits, which are the ones read here.
  auto record = splits(from);
  if (!record) return std::unexpected(record.error());
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();

  // A split row comes as one transaction per part, in a run; its first part stands for it.
  std::vector<const model::CountedRow*> kept;
  std::unordered_set<std::string> seen;
  for (const model::CountedRow& t : inputs->transactions) {
    if (!is_spending(t) || t.date < first || last < t.date) continue;
    if (!seen.insert(t.row_id()).second) continue;
    kept.push_back(&t);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const model::CountedRow* a, const model::CountedRow* b) {
                     return b->date < a->date;
                   });
  std::vector<json::Value> rows;
  rows.reserve(kept.size());
  for (const model::CountedRow* t : kept) rows.push_back(row_object(*t, record->by_row));
  return rows;
}

std::expected<model::Transaction, LibraryError> spending_row(Reading from,
                                                             const std::string& row_id) {
  auto record = splits(from);
  if (!record) return std::unexpected(record.error());
  return line_of(from, row_id, std::move(record->by_row));
}

std::expected<budget::Splits, LibraryError> set_split(vault::Vault& vault,
                                                      const std::string& row_id,
                                                      std::vector<budget::SplitPart> parts) {
  auto record = splits(vault);
  if (!record) return std::unexpected(record.error());
  if (!parts.empty()) {
    // The record just read is what a second read would give, so the line is found with it.
    auto line = line_of(vault, row_id, record->by_row);
    if (!line) return std::unexpected(line.error());
    if (auto refused = budget::not_split(budget::split_problems(line->amount, parts)))
      return std::unexpected(LibraryError::refused(refused->text()));
  }
  record->set(row_id, std::move(parts));
  if (auto stored = store_splits(vault, *record); !stored) return std::unexpected(stored.error());
  return std::move(*record);
}

}  // namespace vault_core::library
