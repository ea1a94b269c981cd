// The JSON forms of the budget figures answered to the page: unusual charges, spending
// trends, the debt payoff plan and goal progress.
//
// Each result declares its fields once here, in the order they are listed, and the JSON layer
// writes it: json::to_value gives the run-time answer with its keys sorted. Every field is
// always written; an absent figure is null. Money is a string with the places it carries, a
// date "YYYY-MM-DD", counts are numbers, and a trend's categories are [name, [amounts...]]
// pairs.
#pragma once

#include "base/json.h"
#include "budget/goals.h"
#include "budget/json_forms.h"
#include "budget/odd.h"
#include "budget/payoff.h"
#include "budget/trends.h"

namespace vault_core::budget {

constexpr auto json_record(const OddCharge*) {
  using namespace json;
  return record<OddCharge>("OddCharge", field("row_id", &OddCharge::row_id),
                           field("date", &OddCharge::date), field("merchant", &OddCharge::merchant),
                           field("category", &OddCharge::category),
                           field("amount", &OddCharge::amount), field("flags", &OddCharge::flags));
}

constexpr auto json_record(const Trend*) {
  using namespace json;
  return record<Trend>("Trend", field("months", &Trend::months),
                       field("categories", &Trend::categories), field("totals", &Trend::totals),
                       field("missing", &Trend::missing));
}

constexpr auto json_record(const MonthRow*) {
  using namespace json;
  return record<MonthRow>("MonthRow", field("month", &MonthRow::month),
                          field("interest", &MonthRow::interest), field("paid", &MonthRow::paid),
                          field("balances", &MonthRow::balances));
}

constexpr auto json_record(const DebtResult*) {
  using namespace json;
  return record<DebtResult>("DebtResult", field("name", &DebtResult::name),
                            field("paid_off_after", &DebtResult::paid_off_after),
                            field("paid_off", &DebtResult::paid_off),
                            field("interest", &DebtResult::interest));
}

constexpr auto json_record(const Payoff*) {
  using namespace json;
  return record<Payoff>("Payoff", field("strategy", &Payoff::strategy),
                        field("months", &Payoff::months), field("debt_free", &Payoff::debt_free),
                        field("total_interest", &Payoff::total_interest),
                        field("total_paid", &Payoff::total_paid), field("debts", &Payoff::debts),
                        field("schedule", &Payoff::schedule));
}

constexpr auto json_record(const PayoffPair*) {
  using namespace json;
  return record<PayoffPair>("PayoffPair", field("snowball", &PayoffPair::snowball),
                            field("avalanche", &PayoffPair::avalanche));
}

constexpr auto json_record(const GoalProgress*) {
  using namespace json;
  return record<GoalProgress>(
      "GoalProgress", field("name", &GoalProgress::name), field("kind", &GoalProgress::kind),
      field("by", &GoalProgress::by), field("target", &GoalProgress::target),
      field("saved", &GoalProgress::saved), field("as_of", &GoalProgress::as_of),
      field("remaining", &GoalProgress::remaining),
      field("months_left", &GoalProgress::months_left),
      field("per_month_needed", &GoalProgress::per_month_needed),
      field("recent_per_month", &GoalProgress::recent_per_month),
      field("reached_at_pace", &GoalProgress::reached_at_pace),
      field("on_track", &GoalProgress::on_track), field("debt_free", &GoalProgress::debt_free),
      field("note", &GoalProgress::note));
}

}  // namespace vault_core::budget
