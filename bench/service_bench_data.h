// Shared by the service benchmarks: a service over records filled by fill_statements, and a
// budget plan that gives every budget figure work to do.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/date.h"
#include "library_bench_data.h"
#include "service.h"

namespace vault_core::bench {

// A service over the folder with `vault` (its records) open, whose today is the last day of
// the records fill_statements makes.
inline std::unique_ptr<vault_service::Service> service_over(const std::filesystem::path& folder,
                                                            vault::Vault vault) {
  vault_service::Environment env;
  env.calendar = std::make_shared<const FixedClock>(*make_date(2026, 8, 31));
  auto service = std::make_unique<vault_service::Service>(
      vault_service::Config{folder, {}, std::chrono::seconds(3600)}, std::move(env));
  service->opened(std::move(vault));
  return service;
}

// save_budget_plan's arguments: a plan with limits, goals and debts.
inline constexpr const char* kBudgetPlanArgs = R"({"plan":{
    "limits":[{"name":"Food","categories":["Groceries","Dining"],"monthly":"600"},
              {"name":"Bills","categories":["Utilities","Subscriptions"],"monthly":"200","rollover":true,"rollover_since":"2015-01"}],
    "debts":[{"name":"Visa","balance":"3000","apr":"19.99","minimum":"60"}],
    "debt_monthly":"400",
    "goals":[{"name":"Cushion","kind":"savings","target":"9000","by":"2027-06-30","account":"statement-0.pdf"},
             {"name":"Debt free","kind":"debt","by":"2027-12-31"}]}})";

}  // namespace vault_core::bench
