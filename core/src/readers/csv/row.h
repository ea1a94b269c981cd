// Row: one transaction as a CSV export gives it (and an OFX download, whose reader shares it),
// before it becomes a statement line. Money in is positive and money out negative once a
// reader returns it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/model.h"

namespace vault_core::readers::csv {

struct Row {
  std::string description;
  std::string bank_category;  // the export's category column; empty when it has none
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  bool is_check = false;
};

// The statement a reader's rows make: one line per row in their order, with the warnings and
// the kind as read, numbered as the file's first statement; no account and no balances. The
// period runs from the rows' earliest date to their latest. `with_category` keeps the rows'
// category column on the lines.
model::Statement rows_statement(const std::vector<Row>& rows, std::vector<std::string> warnings,
                                model::Kind kind, bool with_category);

}  // namespace vault_core::readers::csv
