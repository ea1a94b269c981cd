/*
 * Splits the week's limits by sign into money left and overspending, then, given a payday, totals
 * the bills before it and subtracts them. The note is chosen last.
 */
#include "budget/safe.h"

#include "base/strings.h"

namespace vault_core::budget {

SafeToSpend safe_to_spend_on(const Week& week, std::span<const Bill> bills,
                             const std::optional<Payday>& payday, Date day) {
  SafeToSpend out;
  out.as_of = week.end;
  out.payday = payday;
  for (const LimitRow& row : week.limits) {
    if (row.left_this_month.is_positive()) out.money_left += row.left_this_month;
    if (row.left_this_month.is_negative()) out.overspent.emplace_back(row.name, -row.left_this_month);
  }
  out.stale = days_between(week.end, day) >= 8;

  if (payday) {
    for (const Bill& bill : bills) {
      // Both ends are excluded: with a week ending on the 7th and a payday on the 15th, bills from
      // the 8th to the 14th count.
      if (!(bill.next > week.end && bill.next < payday->date)) continue;
      std::string label = bill.account.empty() ? bill.merchant
                                               : fill("{} ({})", {bill.merchant, bill.account});
      out.bills_due.emplace_back(std::move(label), bill.next, bill.amount);
      out.bills_total += bill.amount;
    }
    // Not held at zero, so bills above the money left give a negative figure.
    out.safe = out.money_left - out.bills_total;
  }

  if (week.limits.empty())
    out.note = "Set some limits first.";
  else if (!payday)
    out.note = "No regular income found yet, so there's no payday to count to.";
  return out;
}

}  // namespace vault_core::budget
