// The page's only road to the budget: plan, figures, splits and merchant rules. Each command
// makes one request of its own name; the service checks and answers everything.
#include "commands.h"

namespace vault_shell {

namespace {

using enum Type;
// With this route pass_through hands the request straight to the service.
constexpr auto S = Route::service;
// With this route it goes through Backend::call, which may add to an answer or refuse a request
// before the service sees it.
constexpr auto B = Route::backend;

constexpr Param kPlan[] = {{"plan", any}};
constexpr Param kWeek[] = {{"as_of", opt_text}};
constexpr Param kTrends[] = {{"months", number}};
// Values are read in array order, so when both are bad the error answered is the one for debts.
constexpr Param kPayoff[] = {{"debts", any}, {"monthly", text}};
constexpr Param kSpending[] = {{"from", text}, {"to", text}};
constexpr Param kSplit[] = {{"row_id", text}, {"parts", any}};
constexpr Param kRules[] = {{"rules", any}};

// A row with {} for its parameters sends an empty object, whatever the payload holds. Names must
// be 4 to 20 bytes long or find_command never returns them, and unique across the families,
// because the lookup keeps the first of two equal names.
constexpr Command kBudget[] = {
    {"budget_plan", Kind::ordinary, pass_through, {S, {}}},
    {"save_budget_plan", Kind::ordinary, pass_through, {S, kPlan}},
    {"budget_week", Kind::ordinary, pass_through, {S, kWeek}},
    {"budget_bills", Kind::ordinary, pass_through, {B, {}}},
    {"budget_odd", Kind::ordinary, pass_through, {S, {}}},
    {"budget_safe", Kind::ordinary, pass_through, {S, {}}},
    {"budget_income", Kind::ordinary, pass_through, {S, {}}},
    {"budget_goals", Kind::ordinary, pass_through, {B, {}}},
    {"goal_accounts", Kind::ordinary, pass_through, {S, {}}},
    {"debt_suggestions", Kind::ordinary, pass_through, {S, {}}},
    {"budget_trends", Kind::ordinary, pass_through, {S, kTrends}},
    {"budget_payoff", Kind::ordinary, pass_through, {S, kPayoff}},
    {"spending_rows", Kind::ordinary, pass_through, {S, kSpending}},
    {"set_split", Kind::ordinary, pass_through, {S, kSplit}},
    {"undo_splits", Kind::ordinary, pass_through, {S, {}}},
    {"merchant_rules", Kind::ordinary, pass_through, {S, {}}},
    {"save_merchant_rules", Kind::ordinary, pass_through, {S, kRules}},
    {"undo_merchant_rules", Kind::ordinary, pass_through, {S, {}}},
};

}  // namespace

// The lookup in commands.cpp keeps pointers into this table, so it must have static storage.
std::span<const Command> budget_commands() { return kBudget; }

}  // namespace vault_shell
