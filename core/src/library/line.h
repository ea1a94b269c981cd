// Line: one classified row of a stored statement, as the exports, the report and the hand-off
// summary read it. Built afresh from the records on every call, held in memory only: it has no
// stored or JSON form.
//
// Every row gives one line; a split spending or refund row gives one line per part, the parts
// differing only in category and amount (which carries the row's sign). All lines of one
// statement share statement_id, file_name, account, profile, statement_kind and check.
//
// A line holds no text of its own: its texts are views of texts kept once elsewhere (the stored
// statements' ids, file names and rows, and a LineTexts for the names, kinds, categories and
// notes), so that ten years of lines cost little more than their amounts and dates. Whoever
// hands lines out keeps what they point at alive for as long as the lines are held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/kept_texts.h"
#include "library/check.h"
#include "model/kind.h"

namespace vault_core::library {

struct Line {
  // The vault object id of the stored statement.
  std::string_view statement_id;
  std::string_view file_name;
  // The name of the account the statement is assigned to; empty when there is none.
  std::string_view account;
  // The label of the profile the row's tags name; empty when there is none.
  std::string_view profile;
  std::string_view description;
  // The classified kind: "spend", "income", "refund", "transfer", "card_payment", ...
  std::string_view kind;
  std::string_view category;
  // "mine", "joint" or "theirs"; empty when the tags give none.
  std::string_view owner;
  // "personal" or "business"; empty when the tags give none.
  std::string_view purpose;
  // The note of the row's override; empty without one.
  std::string_view note;
  // Money out negative.
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  // The row's index in the stored statement, counted from 0.
  std::uint32_t row = 0;
  model::Kind statement_kind = model::Kind::deposit;
  // A CSV or OFX row that a PDF statement of the same kind also carries: shown, not counted.
  bool also_on_pdf = false;
  Check check = Check::not_checkable;

  // statement_id, ":" and row: the row's id in the records.
  std::string row_id() const;
};

// Texts that lines point at, each kept once (base/kept_texts.h).
using LineTexts = KeptTexts;

}  // namespace vault_core::library
