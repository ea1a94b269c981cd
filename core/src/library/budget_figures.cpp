/*
 * Gathers what each budget figure needs from the records and hands it to the budget functions that
 * do the arithmetic. Most figures start from the shared budget inputs, adding the plan, the
 * statements' accounts or the bills where needed, and take as_of_day as their last day unless the
 * caller names one. Deposit balances, goals and debt suggestions go through each_statement
 * instead. Reads run one after another, and the first that fails is returned as the result.
 */
#include "library/budget_figures.h"

#include <algorithm>
#include <map>
#include <utility>

#include "budget/payoff.h"
#include "library/budget_inputs.h"
#include "library/budget_records.h"
#include "library/kept.h"
#include "library/profiles.h"
#include "library/statements.h"

namespace vault_core::library {

namespace {

using Accounts = std::map<std::int64_t, std::string>;

// The returned function holds a reference to the map, so the map must outlive it. An unknown
// number gives an empty name.
budget::AccountLookup lookup_in(const Accounts& accounts) {
  return [&accounts](std::int64_t number) {
    auto it = accounts.find(number);
    return it == accounts.end() ? std::string() : it->second;
  };
}

// The bills over inputs already built, with account ids turned into names.
std::expected<std::vector<budget::Bill>, LibraryError> bills_of(Reading from,
                                                                const BudgetInputs& inputs) {
  auto accounts = statement_accounts(from, inputs.statements);
  if (!accounts) return std::unexpected(accounts.error());
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  std::vector<budget::Bill> bills = budget::bills_by_account(inputs.transactions, *accounts);
  // bills_by_account leaves an account id in each bill, and this loop replaces it with the name.
  // An id the profiles document doesn't have becomes an empty text, so no raw id gets out.
  for (budget::Bill& bill : bills) {
    const profiles::Account* account = doc->find_account(bill.account);
    bill.account = account ? account->name : std::string();
  }
  return bills;
}

// The bills over the shared inputs: worked out once when `from` has a Kept, as
// safe to spend and the bills list both read them.
std::expected<std::shared_ptr<const std::vector<budget::Bill>>, LibraryError> shared_bills(
    Reading from, const BudgetInputs& inputs) {
  // The work is passed as a function, so Kept can decide whether it has to run. Without a Kept the
  // bills are worked out on each call, and both ways give a shared pointer to a const list.
  if (from.kept) return from.kept->bills([&] { return bills_of(from, inputs); });
  auto made = bills_of(from, inputs);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::make_shared<const std::vector<budget::Bill>>(std::move(*made));
}

// The name a stored statement's balances are filed under.
std::string account_name(const profiles::Doc& doc, const Summary& statement) {
  // The file name stands in both when the statement has no account assigned and when the assigned
  // id matches no account.
  if (auto it = doc.statement_account.find(statement.id); it != doc.statement_account.end())
    if (const profiles::Account* account = doc.find_account(it->second)) return account->name;
  return statement.file_name;
}

// Visits every stored statement's summary in id order with the name its balances are filed
// under.
template <class Visit>
std::expected<void, LibraryError> each_statement(Reading from, Visit&& visit) {
  // Both reads finish before the first visit, so a visitor never sees part of the statements and
  // then an error.
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto all = summaries(from);
  if (!all) return std::unexpected(all.error());
  for (const Summary& statement : *all) visit(account_name(*doc, statement), statement);
  return {};
}

}  // namespace

// Finds the latest row date that isn't after today, in any row order. With rows on the 3rd, 9th
// and 20th and today the 12th it gives the 9th; with no row up to today it gives today. This keeps
// figures from running into days the records don't cover yet.
Date as_of_day(std::span<const model::CountedRow> rows, Date today) {
  std::optional<Date> latest;
  for (const model::CountedRow& t : rows)
    if (t.date <= today && (!latest || *latest < t.date)) latest = t.date;
  return latest.value_or(today);
}

std::expected<budget::Week, LibraryError> budget_week(Reading from,
                                                      std::optional<Date> day, Date today) {
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();
  // A day given by the caller is used as it is, even after today; only the default is held to
  // today. The week runs from that day's Monday to the day itself, so a Thursday gives Monday to
  // Thursday.
  const Date end = day.value_or(as_of_day(inputs->transactions, today));
  return budget::week_of_shared(inputs->statements, inputs->transactions, plan->limits,
                                week_monday(end), end, plan->separate_income);
}

// Combines the week so far, the bills and the next payday. All four reads come before any
// arithmetic, so a failure gives an error and not a figure built on part of the data.
std::expected<budget::SafeToSpend, LibraryError> budget_safe(Reading from,
                                                             Date today) {
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();
  auto bills = shared_bills(from, *inputs);
  if (!bills) return std::unexpected(bills.error());
  auto left_out = budget_theirs_left_out(from);
  if (!left_out) return std::unexpected(left_out.error());

  // The bills and the payday see the rows as read, without the week view's pending marks
  // (which it keeps in a copy of its own); its last day is the as-of day, never after today.
  const Date end = as_of_day(inputs->transactions, today);
  // The payday search starts from today even when the rows stop earlier: with rows up to the 9th
  // and today the 12th, it starts at the 12th, while the week below still ends on the 9th.
  const std::optional<budget::Payday> payday =
      budget::next_payday(inputs->transactions, plan->separate_income, std::max(end, today));
  const budget::Week week = budget::week_of_shared(inputs->statements, inputs->transactions,
                                                   plan->limits, week_monday(end), end,
                                                   plan->separate_income);
  budget::SafeToSpend safe = budget::safe_to_spend_on(week, **bills, payday, today);
  // safe_to_spend_on isn't given this value, so it is added to the finished result.
  safe.left_out = std::move(*left_out);
  return safe;
}

std::expected<std::vector<budget::Bill>, LibraryError> budget_bills(Reading from) {
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  auto bills = shared_bills(from, **shared);
  if (!bills) return std::unexpected(bills.error());
  // Returns a copy, because the list is const and may be shared with other readers through Kept.
  return **bills;
}

std::expected<std::vector<budget::OddCharge>, LibraryError> budget_odd(Reading from,
                                                                      Date today) {
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();
  auto accounts = statement_accounts(from, inputs->statements);
  if (!accounts) return std::unexpected(accounts.error());
  // The lookup refers to the local accounts map, which lives until this call returns.
  return budget::odd_charges_recent(inputs->transactions, as_of_day(inputs->transactions, today),
                                    lookup_in(*accounts));
}

std::expected<budget::IncomeBaseline, LibraryError> budget_income(Reading from,
                                                                  Date today) {
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();
  // Takes the whole plan, where the week view passes only its limits and separate income.
  return budget::income_baseline(inputs->statements, inputs->transactions, *plan,
                                 as_of_day(inputs->transactions, today));
}

std::expected<budget::Trend, LibraryError> budget_trends(Reading from,
                                                         std::uint32_t months,
                                                         std::optional<Date> day, Date today) {
  // Checked before any read, so a refused month count is reported even when the records can't be
  // read.
  if (auto refused = budget::check_trend_months(months))
    return std::unexpected(LibraryError::refused(refused->text()));
  auto shared = budget_inputs(from);
  if (!shared) return std::unexpected(shared.error());
  const BudgetInputs* inputs = shared->get();
  return budget::trends(inputs->statements, inputs->transactions, months,
                        day.value_or(as_of_day(inputs->transactions, today)));
}

std::expected<std::vector<budget::GoalProgress>, LibraryError> budget_goals(
    Reading from, Date today) {
  auto plan = budget_plan(from);
  if (!plan) return std::unexpected(plan.error());
  auto balances = deposit_balances(from);
  if (!balances) return std::unexpected(balances.error());
  // Sets the plan's goals against two things: the balance history of the deposit accounts, and the
  // debt-free result worked out from the same plan as of today.
  return budget::goal_progress(plan->goals, *balances, budget::plan_debt_free(*plan, today),
                               today);
}

std::expected<budget::BalanceMap, LibraryError> deposit_balances(Reading from) {
  budget::BalanceMap history;
  auto done = each_statement(from, [&](std::string name, const Summary& s) {
    if (s.kind == Kind::card) return;
    // The entry is made before the date and balance are tested, so an account whose statements
    // lack either still appears, with an empty history. goal_accounts depends on this to list it.
    auto& points = history[std::move(name)];
    // Statements filed under one name add to the same history in the order they are visited;
    // nothing is sorted by date here.
    if (s.period_end && s.closing) points.emplace_back(*s.period_end, *s.closing);
  });
  if (!done) return std::unexpected(done.error());
  return history;
}

// The names are the keys of the balance history, so an account with several statements is listed
// once and cards are left out.
std::expected<std::vector<std::string>, LibraryError> goal_accounts(Reading from) {
  auto history = deposit_balances(from);
  if (!history) return std::unexpected(history.error());
  std::vector<std::string> names;
  names.reserve(history->size());
  for (const auto& entry : *history) names.push_back(entry.first);
  return names;
}

std::expected<std::vector<budget::Debt>, LibraryError> debt_suggestions(Reading from) {
  std::vector<budget::CardBalance> cards;
  auto done = each_statement(from, [&](std::string name, const Summary& s) {
    // A card statement without an end date or closing balance is skipped entirely, unlike a
    // deposit account, which keeps its name in the history.
    if (s.kind != Kind::card || !s.period_end || !s.closing) return;
    // Each usable statement adds its own entry, so a card with three statements is passed to
    // suggest_debts three times, each with its own end date.
    cards.push_back({std::move(name), *s.period_end, *s.closing});
  });
  if (!done) return std::unexpected(done.error());
  return budget::suggest_debts(cards);
}

}  // namespace vault_core::library
