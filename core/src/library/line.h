// Line: one classified row of a stored statement, as the exports, the report and the hand-off
// summary read it. Built afresh from the records on every call, held in memory only: it has no
// stored or JSON form.
//
// Every row gives one line; a split spending or refund row gives one line per part, the parts
// differing only in category and amount (which carries the row's sign). All lines of one
// statement share statement_id, file_name, account, profile, statement_kind and check: those
// are kept once, in a LineStatement the lines point at.
//
// A line holds no text of its own: its texts are views of texts kept once elsewhere (the stored
// statements' ids, file names and rows, and a LineTexts for the names, kinds, categories and
// notes), and its owner and purpose are one of a few fixed words, so that ten years of lines
// cost little more than their amounts and dates. Whoever hands lines out keeps what they point
// at alive for as long as the lines are held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/kept_texts.h"
#include "library/check.h"
#include "model/kind.h"
#include "profiles/kinds.h"

namespace vault_core::library {

// What every line of one statement shares.
struct LineStatement {
  // The vault object id of the stored statement.
  std::string_view statement_id;
  std::string_view file_name;
  // The name of the account the statement is assigned to; empty when there is none.
  std::string_view account;
  // The label of the profile that holds that account; empty when there is none.
  std::string_view profile;
  model::Kind statement_kind = model::Kind::deposit;
  Check check = Check::not_checkable;
};

// The statement of a line that was given none: every text empty.
inline constexpr LineStatement kNoLineStatement{};

struct Line {
  // The line's statement; never null.
  const LineStatement* statement = &kNoLineStatement;
  std::string_view description;
  // The classified kind: "spend", "income", "refund", "transfer", "card_payment", ...
  std::string_view kind;
  std::string_view category;
  // The note of the row's override; empty without one.
  std::string_view note;
  // Money out negative.
  Decimal amount;
  Date date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  // The row's index in the stored statement, counted from 0.
  std::uint32_t row = 0;
  // A CSV or OFX row that a PDF statement of the same kind also carries: shown, not counted.
  bool also_on_pdf = false;

  std::string_view statement_id() const { return statement->statement_id; }
  std::string_view file_name() const { return statement->file_name; }
  std::string_view account() const { return statement->account; }
  std::string_view profile() const { return statement->profile; }
  model::Kind statement_kind() const { return statement->statement_kind; }
  Check check() const { return statement->check; }

  // "mine", "joint" or "theirs"; empty when the tags give none.
  std::string_view owner() const {
    return owner_ == 0 ? std::string_view() : profiles::json_name(profiles::Ownership(owner_ - 1));
  }
  // "personal" or "business"; empty when the tags give none.
  std::string_view purpose() const {
    return purpose_ == 0 ? std::string_view() : profiles::json_name(profiles::Purpose(purpose_ - 1));
  }
  void set_owner(std::optional<profiles::Ownership> owner) {
    owner_ = owner ? static_cast<std::uint8_t>(static_cast<int>(*owner) + 1) : 0;
  }
  void set_purpose(std::optional<profiles::Purpose> purpose) {
    purpose_ = purpose ? static_cast<std::uint8_t>(static_cast<int>(*purpose) + 1) : 0;
  }

  // statement_id, ":" and row: the row's id in the records.
  std::string row_id() const;

 private:
  // 0 for none, else one more than the tag's value.
  std::uint8_t owner_ = 0;
  std::uint8_t purpose_ = 0;
};

// Texts that lines point at, each kept once (base/kept_texts.h).
using LineTexts = KeptTexts;

}  // namespace vault_core::library
