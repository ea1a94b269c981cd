// CountedRow: one statement row as the budget counts it, classified, in little memory.
//
// The budget keeps every counted row of years of statements between requests, so a row holds
// no text of its own: its description and statement id are views of the stored statement it
// came from, and its kind, category and label views of texts kept once for all rows (a
// KeptTexts). Whoever hands counted rows out keeps what they point at alive as long as the rows
// are held. The fields mean what the Transaction fields of the same names mean.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/model.h"

namespace vault_core::model {

struct CountedRow {
  std::string_view description;
  // Classification results; a merchant rule or a split may have replaced category and label.
  std::string_view kind;
  std::string_view category;
  std::string_view label;
  // The vault object id of the statement the row was read from; empty for a row of none.
  std::string_view statement_id;
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  std::int32_t statement_number = 0;
  // The row's index in its stored statement, counted from 0.
  std::uint32_t row = 0;
  bool is_check = false;
  bool paired = false;
  bool by_rule = false;

  // "{statement id}:{row index}", the row's id in the records; empty without a statement id.
  std::string row_id() const;
};

// Counted rows that view the given transactions' texts (which must outlive them), the row id
// "{id}:{index}" read back into its parts; a row id of another form is taken whole as the
// statement id, row 0.
std::vector<CountedRow> rows_viewing(std::span<const Transaction> rows);

// The row as a transaction of its own, its texts copied and its row id formed.
Transaction to_transaction(const CountedRow& row);

}  // namespace vault_core::model
