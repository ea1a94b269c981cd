// The JSON forms of the figures that look ahead: the next payday, the income baseline, the
// bills and safe to spend.
//
// Each result declares its fields once here, in the order they are listed, and the JSON layer
// writes it: json::to_value gives the run-time answer with its keys sorted. Every field is
// written, an absent figure as null, except a payday's `days_of_month` and safe to spend's
// `left_out`, which are left out when empty. Money is a string with the places it carries,
// a date "YYYY-MM-DD", a month "YYYY-MM"; a bill's change is [date, before, after], a bill
// due [label, date, amount] and a month of the baseline [month, amount or null].
#pragma once

#include "base/json.h"
#include "budget/bills.h"
#include "budget/income.h"
#include "budget/json_forms.h"
#include "budget/safe.h"

namespace vault_core::budget {

constexpr auto json_record(const Payday*) {
  using namespace json;
  return record<Payday>("Payday", field("date", &Payday::date), field("from", &Payday::from),
                        field("every_days", &Payday::every_days),
                        field("days_of_month", &Payday::days_of_month, omit_empty));
}

constexpr auto json_record(const IncomeBaseline*) {
  using namespace json;
  return record<IncomeBaseline>(
      "IncomeBaseline", field("mode", &IncomeBaseline::mode),
      field("months", &IncomeBaseline::months), field("baseline", &IncomeBaseline::baseline),
      field("limits_total", &IncomeBaseline::limits_total),
      field("after_limits", &IncomeBaseline::after_limits), field("note", &IncomeBaseline::note));
}

constexpr auto json_record(const Bill*) {
  using namespace json;
  return record<Bill>("Bill", field("merchant", &Bill::merchant),
                      field("category", &Bill::category), field("amount", &Bill::amount),
                      field("previous", &Bill::previous), field("changed", &Bill::changed),
                      field("count", &Bill::count), field("last", &Bill::last),
                      field("next", &Bill::next), field("account", &Bill::account));
}

constexpr auto json_record(const SafeToSpend*) {
  using namespace json;
  return record<SafeToSpend>(
      "SafeToSpend", field("as_of", &SafeToSpend::as_of), field("payday", &SafeToSpend::payday),
      field("money_left", &SafeToSpend::money_left),
      field("overspent", &SafeToSpend::overspent), field("stale", &SafeToSpend::stale),
      field("bills_due", &SafeToSpend::bills_due),
      field("bills_total", &SafeToSpend::bills_total), field("safe", &SafeToSpend::safe),
      field("note", &SafeToSpend::note), field("left_out", &SafeToSpend::left_out, omit_empty));
}

}  // namespace vault_core::budget
