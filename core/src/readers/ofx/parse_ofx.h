// The OFX reader: an OFX download (also named QFX or QBO), in the older SGML form or in XML,
// becomes statements: for each account, its rows, closing balance, period, kind and a warning.
//
// It builds no document tree. It searches a copy of the text with A-Z lower-cased (so byte
// positions agree with the text) for tags, and takes an element's value from the text itself:
// what follows the tag up to the end of its line or the next "<". That reads SGML leaves
// without end tags and XML elements alike.
//
// Banks bundle accounts in one download: each statement response ("<STMTRS>" for a bank
// account, "<CCSTMTRS>" for a card) is read on its own, from its opening tag to the next
// response's, so that rows, balance, period and kind never mix between accounts. A download
// with at most one response is read as a whole, as one statement.
//
// A successful read has at least one statement, each with at least one row and exactly one
// warning; a response without a readable row is left out. Money out is negative, as OFX
// writes it; the closing balance of a card account is turned into the amount owed.
// Any bytes read without crashing: invalid UTF-8 is replaced, not refused.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/model.h"
#include "readers/csv/row.h"

namespace vault_core::readers::ofx {

using model::Kind;
using csv::Row;

struct OfxError {
  std::string_view text() const { return "no transactions found in this OFX/QFX file"; }
};

// One account's statement from a download.
struct OfxImport {
  std::vector<Row> rows;
  std::vector<std::string> warnings;
  std::optional<Decimal> closing;
  std::optional<Date> period_start;
  std::optional<Date> period_end;
  Kind kind = Kind::deposit;
};

inline constexpr std::string_view OFX_WARNING =
    "OFX/QFX files carry a closing balance only, so this statement cannot be reconciled "
    "against its own totals";

// The download's statements in file order, never empty.
std::expected<std::vector<OfxImport>, OfxError> parse_ofx(std::string_view bytes);

// The download's statements in file order, one per statement response: its rows as lines
// (readers/csv/row.h says how), with the closing balance and the period the response states
// where it states them.
std::expected<std::vector<model::Statement>, OfxError> read_ofx(std::string_view bytes);

// The first position at or after `from` where `needle` (A-Z lower-cased first) occurs in the
// already lower-cased `text`. Nothing when `from` is past the end or inside a character.
std::optional<std::size_t> find_ci(std::string_view text, std::string_view needle,
                                   std::size_t from);
// The value of the first element `tag` in `text`, trimmed; it may be empty.
std::optional<std::string> value(std::string_view text, std::string_view tag);
// The calendar date of an OFX date value: its first eight characters as YYYYMMDD; whatever
// follows (a time, a zone such as "[-5:EST]") is ignored.
std::optional<Date> date(std::optional<std::string_view> value);

}  // namespace vault_core::readers::ofx
