// The statement model: the vocabulary every reader produces and everything after them reads.
//
// A Transaction is one statement line, a Statement one account's statement for a period.
// Amounts follow one sign convention everywhere: money in positive, money out negative.
// Builders start from the empty line (texts empty, amount 0, date 1970-01-01, flags false)
// and set what they know. Neither record is stored as it is: the statement library keeps
// its own row record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/pattern.h"
#include "model/kind.h"

namespace vault_core::model {

struct Transaction {
  std::string description;
  // PDF only: the section heading with " (money in)" or " (money out)", or "none".
  std::string section;
  // CSV only: the export's category column.
  std::string bank_category;
  // Classification results; empty until classification sets them.
  std::string kind;
  std::string category;
  std::string label;
  std::string basis;
  // "{statement id}:{row index}" when the library loads stored statements; empty otherwise.
  std::string row_id;
  Decimal amount;
  std::int64_t statement_number = 0;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  bool is_check = false;
  bool paired = false;
  bool by_rule = false;
};

// The result of the balance check: balanced exactly when difference is zero.
struct Reconciliation {
  bool balanced = false;
  Decimal difference;  // closing - expected closing
};

struct Statement {
  std::vector<Transaction> transactions;
  std::vector<std::string> warnings;
  // "A", "B", ... for a PDF file with several account sections; empty otherwise.
  std::string account;
  std::string format;  // "pdf", "csv" or "ofx"
  std::int64_t number = 0;
  std::int64_t file_number = 0;
  std::optional<Decimal> opening;
  std::optional<Decimal> closing;
  std::optional<Decimal> interest_charged;
  std::optional<Decimal> fees_charged;
  std::optional<Decimal> purchase_apr;
  std::optional<Date> period_start;
  std::optional<Date> period_end;
  Kind kind = Kind::deposit;

  // Whether the lines lead from the opening to the closing balance; absent without both.
  std::optional<Reconciliation> reconcile() const;
};

// The sign cue found beside an amount.
enum class Mark { Minus, Cr, Dr };

// Magnitude (two places, never negative) and the sign cue, or nothing for a non-amount.
std::optional<std::pair<Decimal, std::optional<Mark>>> parse_amount(std::string_view text);
// parse_amount by its pattern alone, without the short way for plain amounts: the reference
// that the short way is tested against.
std::optional<std::pair<Decimal, std::optional<Mark>>> parse_amount_by_pattern(
    std::string_view text);

struct DatePrefix {
  std::size_t count = 0;  // characters (not bytes) the date takes after py_strip
  Date date;
  bool year_given = false;
};
std::optional<DatePrefix> parse_date_prefix(std::string_view text,
                                            std::optional<std::int32_t> default_year);
// parse_date_prefix by its pattern alone, the reference for its short way.
std::optional<DatePrefix> parse_date_prefix_by_pattern(std::string_view text,
                                                       std::optional<std::int32_t> default_year);
std::optional<int> month_number(std::string_view text);

inline constexpr std::string_view AMOUNT_IN_TEXT_PAT =
    R"((?<![\w.,/])(?:[-+] )?\(?-?\$?-?(?:\d{1,3}(?:,\d{3})+|\d+)\.\d{2}\)?-?(?:\s?(?:CR|DR|Cr|Dr))?(?![\w.,/%]))";
const Pattern& amount_in_text();
const Pattern& percent();

// The pattern cells live in base; the model names them for its readers.
using vault_core::matches_at_start;
using vault_core::rx;
using vault_core::search;

}  // namespace vault_core::model
