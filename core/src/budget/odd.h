// Unusual charges: spending rows that deserve a second look, each listed once with the
// reasons it was picked.
//
// A charge is flagged when its merchant has not been seen before (once the records go back
// far enough for that to mean something), when it is much larger than the usual charge of its
// category or, for a well-known merchant, of that merchant, or when the same merchant charged
// the same amount on the same account within the three days before. Every charge of the
// window is judged against the whole history given, so rows before the window still count.
//
// Candidates are the rows of kind "spend" with money going out, no cheque, and a merchant
// key. Nothing is written to the rows; the account lookup is called synchronously on the
// caller's thread. No state is kept between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/account_lookup.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

struct OddCharge {
  std::string row_id;
  Date date{};
  std::string merchant;  // the row's label, else the display form of its merchant key
  std::string category;  // as the row has it, possibly empty
  Decimal amount;        // the charge, positive, with the row's places
  std::vector<std::string> flags;  // why, at least one

  friend bool operator==(const OddCharge&, const OddCharge&) = default;
};

// The flagged candidates dated `first` to `last` (both included), newest first; charges of one
// day keep their row order.
std::vector<OddCharge> odd_charges_by_account(std::span<const model::CountedRow> rows,
                                              Date first, Date last,
                                              const AccountLookup& account_of);

// Every flag from the first of `day`'s month up to `day`, followed by the second charges of the
// 45 days before that month began; newest first.
std::vector<OddCharge> odd_charges_recent(std::span<const model::CountedRow> rows, Date day,
                                          const AccountLookup& account_of);

}  // namespace vault_core::budget
