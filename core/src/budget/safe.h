// Safe to spend: how much of this month's limits the household can still spend until the next
// payday.
//
// The money left is what remains under every limit of the week view that is not yet used up;
// limits already overspent are listed apart and do not lower it. The bills expected strictly
// after the week view's last day and strictly before the payday are taken off it. Without a
// payday there is nothing to count to, so no bills are looked at and there is no safe figure.
// The answer also says when the rows it rests on are a week or more older than the day asked.
//
// A pure computation over its arguments: no errors, no state, safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "budget/bills.h"
#include "budget/income.h"
#include "budget/week.h"

namespace vault_core::budget {

// A bill falling due before the payday: its label (merchant, and account in parentheses when
// it has one), its next date and its amount.
using BillDue = std::tuple<std::string, Date, Decimal>;

struct SafeToSpend {
  Date as_of{};                  // the week view's last day
  std::optional<Payday> payday;  // as given
  Decimal money_left;            // the positive amounts left under the limits, added up
  std::vector<std::pair<std::string, Decimal>> overspent;  // limit name, amount over
  bool stale = false;  // the day asked is 8 or more days after as_of
  std::vector<BillDue> bills_due;
  Decimal bills_total;
  std::optional<Decimal> safe;  // money_left - bills_total; none without a payday
  std::string note;             // guidance; empty when there is none
  // The accounts the budget leaves out; the caller fills it in.
  std::vector<std::string> left_out;

  friend bool operator==(const SafeToSpend&, const SafeToSpend&) = default;
};

SafeToSpend safe_to_spend_on(const Week& week, std::span<const Bill> bills,
                             const std::optional<Payday>& payday, Date day);

}  // namespace vault_core::budget
