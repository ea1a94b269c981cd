// The plain exports of every stored statement: a CSV file with one row per classified line,
// for a spreadsheet, and a PDF file with a table of the statements and a table of all their
// transactions, for reading or printing. Both read the records afresh through the library and
// write nothing to the vault.
//
// Amounts appear exactly as the decimal holds them (its own places, "-" for money out, no
// grouping, no currency sign); dates as "%Y-%m-%d".
//
// A CSV cell is quoted and, when a spreadsheet could take it for a formula, made inert with a
// leading apostrophe: a cell starting "+", "=" or "@", or starting "-" without being a number.
// Negative amounts therefore stay numbers.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "library/error.h"
#include "library/line.h"
#include "library/reading.h"
#include "library/stored_statement.h"
#include "vault/vault.h"

namespace vault_core::library {

// One data cell of the CSV export: apostrophe rule, doubled double quotes, enclosed in double
// quotes (an empty cell is "").
std::string csv_field(std::string_view text);

// The CSV export of these lines: its unquoted header, then one row per line, each ending in a
// line feed.
Bytes write_csv(std::span<const Line> lines);

// The PDF export: the title, a paragraph naming the day it was generated ("%Y-%m-%d"), a table
// of the statements (one row per summary, in the order given) and a table of every line (also
// those a PDF statement carries too).
Bytes write_pdf(std::span<const Summary> summaries, std::span<const Line> lines,
                std::string_view generated);

// The CSV export of every classified line in the records; a failing read of the lines is
// passed on and no file is made.
std::expected<Bytes, LibraryError> export_csv(Reading from);

// The PDF export of the records: every statement summary, then every classified line. The
// first failing read (the summaries, then the lines) is passed on and no file is made.
std::expected<Bytes, LibraryError> export_pdf(Reading from,
                                              std::string_view generated);

}  // namespace vault_core::library
