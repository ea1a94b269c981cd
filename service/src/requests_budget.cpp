#include "requests_budget.h"

#include "requests.h"

namespace vault_service {

namespace budget = vault_core::budget;

Answer budget_plan(Service& service) { return not_built_on_records(service, "budget_plan"); }
Answer save_budget_plan(Service& service, const budget::Plan&) {
  return not_built_on_records(service, "save_budget_plan");
}
Answer budget_week(Service& service, std::optional<Date>, Date) {
  return not_built_on_records(service, "budget_week");
}
Answer budget_bills(Service& service) { return not_built_on_records(service, "budget_bills"); }
Answer budget_odd(Service& service, Date) { return not_built_on_records(service, "budget_odd"); }
Answer budget_safe(Service& service, Date) { return not_built_on_records(service, "budget_safe"); }
Answer spending_rows(Service& service, Date, Date) {
  return not_built_on_records(service, "spending_rows");
}
Answer set_split(Service& service, const std::string&, const std::vector<budget::SplitPart>&) {
  return not_built_on_records(service, "set_split");
}
Answer undo_splits(Service& service) { return not_built_on_records(service, "undo_splits"); }
Answer budget_income(Service& service, Date) {
  return not_built_on_records(service, "budget_income");
}
Answer goal_accounts(Service& service) { return not_built_on_records(service, "goal_accounts"); }
Answer budget_goals(Service& service, Date) { return not_built_on_records(service, "budget_goals"); }
Answer debt_suggestions(Service& service) {
  return not_built_on_records(service, "debt_suggestions");
}
Answer budget_payoff(Service&, const std::vector<budget::Debt>&, const std::string&, Date) {
  return not_built("budget_payoff");
}
Answer merchant_rules(Service& service) { return not_built_on_records(service, "merchant_rules"); }
Answer save_merchant_rules(Service& service, const std::vector<budget::MerchantRule>&) {
  return not_built_on_records(service, "save_merchant_rules");
}
Answer undo_merchant_rules(Service& service) {
  return not_built_on_records(service, "undo_merchant_rules");
}
Answer budget_trends(Service& service, std::uint32_t, Date) {
  return not_built_on_records(service, "budget_trends");
}

}  // namespace vault_service
