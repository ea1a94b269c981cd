// The CSV reader: a bank's or card issuer's CSV export becomes rows, the kind of account and
// the reader's warnings.
//
// Exports differ in delimiter, column names and order, sign conventions and whether they have
// a header row, so the reader votes on the delimiter, recognises columns by name (or from the
// data), skips pending and unreadable rows, and turns signs around until money in is positive
// and money out negative. An export carries no account, period or balances.
//
// A successful read has at least one row. The first warning is always that the file cannot be
// reconciled; a second one counts the rows dropped because a date or an amount was written in
// a way the reader does not understand, so that such a loss is never silent.
// Any bytes read without crashing: invalid UTF-8 is replaced, not refused.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "readers/csv/row.h"

namespace vault_core::readers::csv {

using model::Kind;

struct ImportError {
  enum Code { NoHeaderRow, NoTransactions };
  Code code;

  std::string_view text() const {
    return code == NoHeaderRow
               ? "no header row with a date column and an amount, debit or credit column"
               : "no transactions found";
  }
};

struct CsvImport {
  std::vector<Row> rows;
  std::vector<std::string> warnings;
  Kind kind = Kind::deposit;
};

inline constexpr std::string_view CSV_WARNING =
    "CSV exports carry no statement totals, so this file cannot be reconciled against its own "
    "balances";

std::expected<CsvImport, ImportError> parse_csv(std::string_view bytes);

// The export as the one statement it holds: its rows as lines, with their category column
// (readers/csv/row.h says how rows become a statement).
std::expected<std::vector<model::Statement>, ImportError> read_csv(std::string_view bytes);

}  // namespace vault_core::readers::csv
