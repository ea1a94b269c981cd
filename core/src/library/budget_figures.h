// The budget figures over the records: what each budget request gathers from the vault, the day
// it works the figure out for, and what it adds to the budget's own answer.
//
// The figures themselves are the budget's; this file picks their inputs. A figure that looks
// at "now" is worked out for the as-of day: the latest date of a budget transaction that is on
// or before today, or today when none is. Rows dated after today stay in the inputs (a
// download may carry rows the bank has dated ahead); they only do not move the day.
//
// Statements and accounts: a statement's account, for the figures that group by account (bills,
// unusual charges), is the id of the account the profiles document assigns it to; for the
// balance history and the suggested debts it is that account's name, or the stored file's
// name when the statement is not assigned to an account that exists.
//
// Nothing is written. Each call takes the budget inputs (every statement, classified) once,
// also where it answers several figures from them (safe to spend rests on the week view, the
// payday and the bills): built afresh, or, when the read is handed a Kept (reading.h), the
// one value every figure shares until a write changes what it rests on (the bills too, which
// safe to spend and the bills list both read). The week view marks
// rows as pending in a working copy of its own, so the shared inputs never change. The goals
// and the balance histories read the statement summaries the index keeps, not the statements.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "budget/bills.h"
#include "budget/goals.h"
#include "budget/income.h"
#include "budget/odd.h"
#include "budget/plan.h"
#include "budget/safe.h"
#include "budget/trends.h"
#include "budget/week.h"
#include "library/error.h"
#include "library/reading.h"
#include "model/counted_row.h"
#include "model/model.h"
#include "vault/vault.h"

namespace vault_core::library {

// The latest date among `rows` that is not after `today`; `today` when there is none.
Date as_of_day(std::span<const model::CountedRow> rows, Date today);

// The week from the Monday of `day` (else of the as-of day) up to that day.
std::expected<budget::Week, LibraryError> budget_week(Reading from,
                                                      std::optional<Date> day, Date today);
// Safe to spend from the as-of day's week until the next payday after today, less the bills
// due before it; `left_out` names the accounts the budget leaves out as someone else's.
std::expected<budget::SafeToSpend, LibraryError> budget_safe(Reading from,
                                                             Date today);
// The recurring bills, each with the name of its statement's account (empty when the
// statement is not assigned to an account).
std::expected<std::vector<budget::Bill>, LibraryError> budget_bills(Reading from);
std::expected<std::vector<budget::OddCharge>, LibraryError> budget_odd(Reading from,
                                                                      Date today);
std::expected<budget::IncomeBaseline, LibraryError> budget_income(Reading from,
                                                                  Date today);
// Refuses a count other than 3, 6 or 12 before anything is read.
std::expected<budget::Trend, LibraryError> budget_trends(Reading from,
                                                         std::uint32_t months,
                                                         std::optional<Date> day, Date today);
// One progress per goal of the plan, in its order. Debt goals are measured against the plan's
// own payoff from the month after today's; a payoff the budget refuses gives no debt-free
// month, not an error.
std::expected<std::vector<budget::GoalProgress>, LibraryError> budget_goals(
    Reading from, Date today);

// Every deposit statement's closing balance at its period end, by account name (an entry for
// each name with deposit statements, possibly without points); points in the order the
// statements are stored.
std::expected<budget::BalanceMap, LibraryError> deposit_balances(Reading from);
// The names deposit_balances lists, in sorted order.
std::expected<std::vector<std::string>, LibraryError> goal_accounts(Reading from);
// One debt per card account whose latest closing balance (the first statement read wins a tie
// of period ends) is above zero, by name; rate and minimum 0 for the user to fill in.
std::expected<std::vector<budget::Debt>, LibraryError> debt_suggestions(Reading from);

}  // namespace vault_core::library
