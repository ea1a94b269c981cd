// The budget's requests. Those that depend on the day get today's date as read when the request
// started, before it waited for the mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "budget/json_forms.h"
#include "budget_tab.h"
#include "service.h"

namespace vault_service {

using vault_core::Date;

Answer budget_plan(Service& service);
Answer save_budget_plan(Service& service, const vault_core::budget::Plan& plan);
Answer budget_week(Service& service, std::optional<Date> as_of, Date today);
Answer budget_bills(Service& service);
Answer budget_odd(Service& service, Date today);
Answer budget_safe(Service& service, Date today);
Answer spending_rows(Service& service, Date from, Date to);
Answer set_split(Service& service, const std::string& row_id,
                 const std::vector<vault_core::budget::SplitPart>& parts);
Answer undo_splits(Service& service);
Answer budget_income(Service& service, Date today);
Answer goal_accounts(Service& service);
Answer budget_goals(Service& service, Date today);
Answer debt_suggestions(Service& service);
// `monthly` as the page sent it; the arm cleans and reads it.
Answer budget_payoff(Service& service, const std::vector<vault_core::budget::Debt>& debts,
                     const std::string& monthly, Date today);
Answer merchant_rules(Service& service);
Answer save_merchant_rules(Service& service,
                           const std::vector<vault_core::budget::MerchantRule>& rules);
Answer undo_merchant_rules(Service& service);
Answer budget_trends(Service& service, std::uint32_t months, Date today);

}  // namespace vault_service
