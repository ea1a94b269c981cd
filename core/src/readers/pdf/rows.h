// Reading one account's rows and printed figures from the rebuilt lines of a PDF statement.
//
// `parse_rows` walks the lines once, top to bottom, as a state machine: table headers tell
// where the money columns stand, section headings whether the rows below are money in or out,
// and dated lines with amounts become rows whose sign comes, in turn, from their column, a
// printed sign, the printed running balance, the section, or a default. Printed opening and
// closing balances and a card's interest, fees and purchase rate are picked up on the way;
// section totals and the running balance are checked against the rows, and what disagrees is
// said in the statement's warnings. It never fails: a line it cannot read is passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/model.h"
#include "readers/pdf/lines.h"

namespace vault_core::readers::pdf {

using model::Mark;
using model::Statement;
using model::Transaction;

// A statement period, start not after end.
struct Period {
  Date start;
  Date end;
  bool operator==(const Period&) const = default;
};

// One amount found in a line: the left edge of its cell, its magnitude and its printed sign.
struct AmountCell {
  double x = 0;
  Decimal amount;
  std::optional<Mark> mark;
};

// Every amount in the cells, left to right (several in one cell share its x).
std::vector<AmountCell> amount_cells(const std::vector<Cell>& cells);

// "opening", "closing" or "" for a line that prints a balance.
std::string classify_line(std::string_view text);

// The text after its first n characters.
std::string_view skip_chars(std::string_view text, std::size_t n);
// The first 24 characters.
std::string_view take_chars(std::string_view text);

// Adds the rows, balances, card figures and warnings found in `lines` to `statement`. Dates
// printed without a year take it from `period`; without a period they are not read.
void parse_rows(std::span<const Line> lines, Statement& statement,
                const std::optional<Period>& period);

}  // namespace vault_core::readers::pdf
