// Line: one classified row of a stored statement, as the exports, the report and the hand-off
// summary read it. Built afresh from the records on every call, held in memory only: it has no
// stored or JSON form.
//
// Every row gives one line; a split spending or refund row gives one line per part, the parts
// differing only in category and amount (which carries the row's sign). All lines of one
// statement share statement_id, file_name, account, profile, statement_kind and check.
#pragma once

#include <string>

#include "base/date.h"
#include "base/decimal.h"
#include "library/check.h"
#include "model/kind.h"

namespace vault_core::library {

struct Line {
  // The vault object id of the stored statement.
  std::string statement_id;
  // statement_id, ":" and the row's index in the stored statement counted from 0.
  std::string row_id;
  std::string file_name;
  // The name of the account the statement is assigned to; empty when there is none.
  std::string account;
  // The label of the profile the row's tags name; empty when there is none.
  std::string profile;
  std::string description;
  // The classified kind: "spend", "income", "refund", "transfer", "card_payment", ...
  std::string kind;
  std::string category;
  // "mine", "joint" or "theirs"; empty when the tags give none.
  std::string owner;
  // "personal" or "business"; empty when the tags give none.
  std::string purpose;
  // The note of the row's override; empty without one.
  std::string note;
  // Money out negative.
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  model::Kind statement_kind = model::Kind::deposit;
  // A CSV or OFX row that a PDF statement of the same kind also carries: shown, not counted.
  bool also_on_pdf = false;
  Check check = Check::not_checkable;
};

}  // namespace vault_core::library
