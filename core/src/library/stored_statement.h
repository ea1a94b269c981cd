// StoredStatement: one statement as the records keep it (a vault object of kind "statement"),
// and the Summary the page, the report and the exports see of it.
//
// The stored form is compact JSON with every key always written, in declared order; decimals
// keep their own number of places ("12.50" stays "12.50"), dates are "%Y-%m-%d", absent values
// null. Reading is strict: a missing required key, a key given twice, a value of the wrong type,
// a kind other than "card"/"deposit" or text after the object is refused with the JSON reader's
// reason. Only date, amount, description and cheque flag of a line are stored; classification,
// tags and a CSV export's category column are not.
//
// A Summary is computed from the stored record when the record is written, and kept in the
// record's index entry (member "summary", its JSON form without the id), so that listing the
// statements opens no object. Its sums and its verdict are exact decimal arithmetic.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json.h"
#include "library/check.h"
#include "model/kind_json.h"
#include "model/model.h"

namespace vault_core::library {

using model::Kind;

// One stored statement line.
struct Row {
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  Decimal amount;  // money out negative
  std::string description;
  bool is_check = false;

  bool operator==(const Row&) const = default;
};

struct Summary;

struct StoredStatement {
  std::string file_name;  // as the user gave it, extension included
  std::string format;     // "pdf", "csv" or "ofx"
  Kind kind = Kind::deposit;
  std::string account;  // the reader's account text; empty for CSV and OFX files
  std::optional<Date> period_start;
  std::optional<Date> period_end;
  std::optional<Decimal> opening;
  std::optional<Decimal> closing;
  bool balances_entered = false;  // the user typed the balances in
  std::vector<std::string> warnings;
  std::vector<Row> rows;

  bool operator==(const StoredStatement&) const = default;

  // The model statement: one transaction per row (amount, date, cheque flag; every text empty,
  // number 0), the stored balances and kind, format "stored", no account, warnings or period.
  model::Statement as_model() const;
  // One Row per transaction: its description, amount, date and cheque flag.
  static std::vector<Row> from_model(const std::vector<model::Transaction>& transactions);
  Summary summary(std::string_view id) const;

  // The stored bytes: compact JSON, keys in declared order.
  std::string to_text() const;
  // The JSON reader's reason when the text is not a stored statement.
  static std::expected<StoredStatement, json::Error> from_text(std::string_view text);
};

constexpr auto json_record(const Row*) {
  using namespace json;
  return record<Row>("Row", field("date", &Row::date), field("amount", &Row::amount),
                     field("description", &Row::description),
                     field("is_check", &Row::is_check));
}

constexpr auto json_record(const StoredStatement*) {
  using namespace json;
  using S = StoredStatement;
  return record<S>("StoredStatement", field("file_name", &S::file_name),
                   field("format", &S::format), field("kind", &S::kind),
                   field("account", &S::account),
                   field("period_start", &S::period_start, defaulted),
                   field("period_end", &S::period_end, defaulted),
                   field("opening", &S::opening, defaulted),
                   field("closing", &S::closing, defaulted),
                   field("balances_entered", &S::balances_entered),
                   field("warnings", &S::warnings), field("rows", &S::rows));
}

// A stored statement as it is listed. Its JSON form is built at run time (json::to_value), so
// its keys come out sorted.
struct Summary {
  std::string id;
  std::string file_name;
  std::string format;
  Kind kind = Kind::deposit;
  std::string account;
  std::optional<Date> period_start;
  std::optional<Date> period_end;
  std::optional<Decimal> opening;
  std::optional<Decimal> closing;
  bool balances_entered = false;
  Decimal money_in;   // sum of the amounts above zero
  Decimal money_out;  // sum of the amounts below zero (zero or negative)
  std::size_t rows = 0;
  Check check = Check::not_checkable;
  // closing minus the balance the rows lead to; absent unless both balances are known.
  std::optional<Decimal> difference;
  // the balance the rows lead to from the opening one; absent unless both are known.
  std::optional<Decimal> expected_closing;
  std::vector<std::string> warnings;

  bool operator==(const Summary&) const = default;
};

constexpr auto json_record(const Summary*) {
  using namespace json;
  using S = Summary;
  return record<S>("Summary", field("id", &S::id), field("file_name", &S::file_name),
                   field("format", &S::format), field("kind", &S::kind),
                   field("account", &S::account), field("period_start", &S::period_start),
                   field("period_end", &S::period_end), field("opening", &S::opening),
                   field("closing", &S::closing), field("balances_entered", &S::balances_entered),
                   field("money_in", &S::money_in), field("money_out", &S::money_out),
                   field("rows", &S::rows), field("check", &S::check),
                   field("difference", &S::difference),
                   field("expected_closing", &S::expected_closing),
                   field("warnings", &S::warnings));
}

// The index entry member that keeps a statement's summary.
inline constexpr std::string_view kSummaryMeta = "summary";

// The metadata a statement's index entry gets with its record: {"summary": …}, the summary's
// JSON form without its id (the entry's own id is the statement's).
json::Value summary_meta(const Summary& summary);
// The summary an index entry keeps, with the entry's id; none when the entry has none or one
// that does not read as a summary (an entry written before summaries were kept).
std::optional<Summary> summary_of_entry(const json::Value& entry, std::string_view id);

}  // namespace vault_core::library
