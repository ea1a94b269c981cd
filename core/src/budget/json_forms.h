// The JSON forms of the budget records: the plan, merchant rules and splits.
//
// Each record declares its fields here once, in the order its stored text lists them, and so
// gets both forms from the JSON layer: the compact stored text (json::to_text, read back with
// json::read_text, whose reasons end with the line and column of the fault and which refuses
// a key given twice in one record) and the run-time value of requests and answers
// (json::to_value with sorted keys, json::read_value). Every field is always written, also
// when none, empty or false. Records also read from an array of their fields in declared
// order; enumerations from their name or the one-key object {"name": null}; money from a JSON
// string keeping its places, or from a JSON number without passing through binary
// floating point for integers. Keys a record does not declare are read past and dropped.
// Inside `by_row` a row id given twice keeps its last parts.
//
// A record absent from an answer (an undo with nothing to undo, a row without a split) is
// written from an empty std::optional as null.
#pragma once

#include "base/json.h"
#include "budget/merchant_rules.h"
#include "budget/plan.h"
#include "budget/splits.h"

namespace vault_core::budget {

constexpr auto json_enum(const Strategy*) {
  return json::enumeration<Strategy>(
      "Strategy", {{Strategy::snowball, "snowball"}, {Strategy::avalanche, "avalanche"}});
}

constexpr auto json_enum(const IncomeMode*) {
  return json::enumeration<IncomeMode>("IncomeMode",
                                       {{IncomeMode::fixed, "fixed"},
                                        {IncomeMode::last_month, "last_month"},
                                        {IncomeMode::lowest_of_three, "lowest_of_three"}});
}

constexpr auto json_enum(const GoalKind*) {
  return json::enumeration<GoalKind>("GoalKind",
                                     {{GoalKind::savings, "savings"}, {GoalKind::debt, "debt"}});
}

constexpr auto json_record(const Limit*) {
  using namespace json;
  return record<Limit>("Limit", field("name", &Limit::name),
                       field("categories", &Limit::categories), field("monthly", &Limit::monthly),
                       field("rollover", &Limit::rollover, defaulted),
                       field("rollover_since", &Limit::rollover_since, defaulted));
}

constexpr auto json_record(const Debt*) {
  using namespace json;
  return record<Debt>("Debt", field("name", &Debt::name), field("balance", &Debt::balance),
                      field("apr", &Debt::apr), field("minimum", &Debt::minimum));
}

constexpr auto json_record(const Goal*) {
  using namespace json;
  return record<Goal>("Goal", field("name", &Goal::name), field("kind", &Goal::kind),
                      field("target", &Goal::target, defaulted), field("by", &Goal::by),
                      field("account", &Goal::account, defaulted));
}

constexpr auto json_record(const Plan*) {
  using namespace json;
  return record<Plan>("Plan", field("limits", &Plan::limits, defaulted),
                      field("separate_income", &Plan::separate_income, defaulted),
                      field("debts", &Plan::debts, defaulted),
                      field("debt_monthly", &Plan::debt_monthly, defaulted),
                      field("strategy", &Plan::strategy, defaulted),
                      field("goals", &Plan::goals, defaulted),
                      field("income_mode", &Plan::income_mode, defaulted),
                      field("income_fixed", &Plan::income_fixed, defaulted),
                      field("include_theirs", &Plan::include_theirs, defaulted));
}

constexpr auto json_record(const MerchantRule*) {
  using namespace json;
  return record<MerchantRule>("MerchantRule", field("match", &MerchantRule::match),
                              field("name", &MerchantRule::name, defaulted),
                              field("category", &MerchantRule::category, defaulted));
}

constexpr auto json_record(const MerchantRules*) {
  using namespace json;
  return record<MerchantRules>("MerchantRules", field("rules", &MerchantRules::rules, defaulted),
                               field("history", &MerchantRules::history, defaulted));
}

constexpr auto json_record(const SplitPart*) {
  using namespace json;
  return record<SplitPart>("SplitPart", field("category", &SplitPart::category),
                           field("amount", &SplitPart::amount));
}

constexpr auto json_record(const Splits*) {
  using namespace json;
  return record<Splits>("Splits", field("by_row", &Splits::by_row, defaulted),
                        field("history", &Splits::history, defaulted));
}

}  // namespace vault_core::budget
