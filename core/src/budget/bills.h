// Bills: the household's recurring monthly charges, found per account and merchant.
//
// A bill is a run of at least three spending charges of one merchant on one account, about a
// month apart (a month without a charge is allowed), on a steady day of the month, of a steady
// amount unless its category is one whose amount is expected to move (housing, support,
// utilities, insurance, subscriptions, education/childcare), and whose newest charge is no
// more than 45 days older than the account's newest row. Each bill gives its latest amount,
// the one before, its latest single change of amount, and the day the next charge is expected:
// one calendar month after the last, on the same day or the month's last day.
//
// Charges are grouped by merchant key, where a key of two or more words also takes the keys
// that continue it with further words ("netflix com premium" joins "netflix com"). The
// result is sorted by next date, then by merchant byte by byte, stably.
//
// Rows are only read; the account lookup is called on the caller's thread, once for every
// row and again for every charge with a merchant key, in row order. No state is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/account_lookup.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

// The date of the first charge at the new amount, the amount before and the amount after.
using AmountChange = std::tuple<Date, Decimal, Decimal>;

struct Bill {
  std::string merchant;  // the newest charge's label, else the bill key in display form
  std::string category;  // the newest charge's category, else "Uncategorized"
  Decimal amount;        // the newest charge, positive, with the row's places
  std::optional<Decimal> previous;      // the charge before it
  std::optional<AmountChange> changed;  // the latest change when it stands alone
  std::uint64_t count = 0;              // charges in the run
  Date last{};
  Date next{};
  std::string account;  // as the lookup answered

  friend bool operator==(const Bill&, const Bill&) = default;
};

// The key each charge is grouped under, given the merchant keys of all charges in row order
// (one entry per charge, empty keys included): the shortest key among them that has a blank and
// that equals the charge's key or is followed in it by a blank; else the charge's own key. An
// empty key stays empty. Works from the distinct keys, so the cost grows with the number of
// charges times the words of a key, not with the square of the charges.
std::vector<std::string> bill_keys(std::span<const std::string> merchant_keys);

std::vector<Bill> bills_by_account(std::span<const model::CountedRow> rows,
                                   const AccountLookup& account_of);
// The same with each statement's account read from a table (a statement it lacks is on the
// account of the empty text), once for each run of one statement's rows rather than once for
// every row: the bills are those of a lookup that answers as the table does.
std::vector<Bill> bills_by_account(std::span<const model::CountedRow> rows,
                                   const StatementAccounts& accounts);

}  // namespace vault_core::budget
