// Recurring charges: the commitments that come back about monthly among the money going out
// (subscriptions, bills, card payments, loan payments).
//
// recurring groups the outgoing lines of kind "spend", "card_payment" and "loan_payment" (no
// cheques) by merchant key and keeps a group of two lines or more when its amounts stay close
// to their median and its charges lie about one or two months apart; a group whose lines are
// all "Utilities" may vary in amount and has wider windows. The groups come out in the order of
// their earliest date, groups of one earliest date in the order their keys first appear.
// A pure function: it reads its input, changes nothing and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "model/model.h"

namespace vault_core::analyse {

struct Recurring {
  // The earliest line's category, else "Card payment" for a card payment, else "Loan payment".
  std::string category;
  // The earliest line's label, else "item N", N counted per category from 1 within one call.
  std::string label;
  std::string group_key;
  std::string frequency = "monthly";
  // The median of the amounts taken as positive: the element at n / 2 of them sorted, so the
  // larger middle one for an even count.
  Decimal amount;
  // The statement number of the group's latest line.
  std::int64_t statement = 0;
};

std::vector<Recurring> recurring(const std::vector<model::Transaction>& lines);

}  // namespace vault_core::analyse
