/*
 * Folds a reader's rows into one statement in a single pass: each row becomes a line in input
 * order while the period widens to take in its date, so without rows the period stays unset.
 */
#include "readers/csv/row.h"

#include <utility>

namespace vault_core::readers::csv {

namespace {

model::Transaction transaction_of(const Row& row, bool with_category) {
  model::Transaction t;
  t.description = row.description;
  if (with_category) t.bank_category = row.bank_category;
  t.amount = row.amount;
  t.date = row.date;
  t.is_check = row.is_check;
  t.statement_number = 1;
  return t;
}

}  // namespace

model::Statement rows_statement(const std::vector<Row>& rows, std::vector<std::string> warnings,
                                model::Kind kind, bool with_category) {
  model::Statement s;
  s.transactions.reserve(rows.size());
  for (const Row& r : rows) {
    s.transactions.push_back(transaction_of(r, with_category));
    const Date d = r.date;
    // Rows need not arrive sorted by date, so both ends are tested for each row.
    if (!s.period_start || d < *s.period_start) s.period_start = d;
    if (!s.period_end || d > *s.period_end) s.period_end = d;
  }
  s.warnings = std::move(warnings);
  s.kind = kind;
  s.number = 1;
  return s;
}

}  // namespace vault_core::readers::csv
