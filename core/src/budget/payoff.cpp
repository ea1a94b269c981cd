/*
 * Simulates paying debts off month by month. The inputs are checked first; the month loop then
 * works on one Owing per debt, held at the same index as its Debt, so balances change there while
 * rates and minimums are read from the input. Within a month the order matters: interest,
 * minimums, the remainder by strategy, then the totals and the schedule row. Money is added and
 * subtracted through checked helpers whose failure ends the run with a refusal. Separately, card
 * balances can be turned into a starting list of debts.
 */
#include "budget/payoff.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include "base/strings.h"

namespace vault_core::budget {

namespace {

const char* const kTooLarge = "these amounts are too large to plan; check the balances and rates";

BudgetError refuse(std::string text) { return BudgetError{std::move(text)}; }

// Division rounded down, where C++ rounds toward zero. For -1 and 12, q starts at 0 with remainder
// -1; the signs differ, so the result is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// One debt while the months run.
struct Owing {
  Decimal balance;
  Decimal interest;
  // Empty while the debt still owes; 0 from the start for a debt that owed nothing, otherwise the
  // month counted from 1.
  std::optional<std::uint32_t> paid_off_after;
};

// a + b, or false when the sum would not fit.
bool add_to(Decimal& a, const Decimal& b) {
  auto sum = a.checked_add(b);
  if (!sum) return false;
  a = *sum;
  return true;
}

// a - b, or false with `a` unchanged when the difference would not fit.
bool take_from(Decimal& a, const Decimal& b) {
  auto diff = a.checked_sub(b);
  if (!diff) return false;
  a = *diff;
  return true;
}

// A month's interest on `balance` at `apr` percent a year, to the cent, a midpoint away from
// zero; empty when the product does not fit.
std::optional<Decimal> month_interest(const Decimal& balance, const Decimal& apr) {
  // 12 months times 100 percent, so one division does both: 1000 at 18 gives 18000 / 1200 = 15.00,
  // and 10 at 0.6 gives 0.005, which rounds to 0.01.
  static const Decimal kTwelveHundred = Decimal::from_int(1200);
  auto product = balance.checked_mul(apr);
  if (!product) return std::nullopt;
  auto monthly = product->checked_div(kTwelveHundred);
  if (!monthly) return std::nullopt;
  return monthly->round(2, Rounding::half_away_zero);
}

// The refusals that need no simulation; nothing when the inputs may be simulated.
std::optional<BudgetError> check_inputs(std::span<const Debt> debts, const Decimal& monthly) {
  if (debts.empty()) return refuse("add at least one debt");
  if (debts.size() > kMaxPayoffDebts)
    return refuse(fill("a payoff plan takes at most {} debts", {kMaxPayoffDebts}));
  for (const Debt& d : debts) {
    if (d.balance.is_negative() || d.apr.is_negative() || d.minimum.is_negative())
      return refuse(fill("'{}': amounts can't be negative", {d.name}));
  }
  Decimal required;
  for (const Debt& d : debts) {
    // A debt at zero is never paid, so its minimum is not required. Negative minimums were refused
    // above and cannot lower this sum.
    if (d.balance.is_positive() && !add_to(required, d.minimum)) return refuse(kTooLarge);
  }
  if (monthly < required) {
    return refuse(fill("the monthly amount ({}) is less than the minimum payments ({})",
                       {monthly.to_string(), required.to_string()}));
  }
  return std::nullopt;
}

}  // namespace

std::string month_text(std::int64_t month_index) {
  const std::int64_t year = floor_div(month_index, 12);
  // Flooring keeps this between 1 and 12: index 24299 gives year 2024 and month 24299 - 24288 + 1
  // = 12, and index -1 gives year -1 and month 12, written "-0001-12".
  const std::int64_t month = month_index - year * 12 + 1;
  std::string out;
  // Negating as unsigned is defined for every value, while -year would overflow for the lowest
  // one.
  const std::uint64_t magnitude =
      year < 0 ? 0ULL - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
  std::string digits = std::to_string(magnitude);
  if (year < 0) out += '-';
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
  out += month < 10 ? "-0" : "-";
  out += std::to_string(month);
  return out;
}

std::expected<Payoff, BudgetError> payoff(std::span<const Debt> debts, const Decimal& monthly,
                                          Strategy strategy, Date start) {
  return payoff_from_month(debts, monthly, strategy, month_index(start));
}

std::expected<Payoff, BudgetError> payoff_from_month(std::span<const Debt> debts,
                                                     const Decimal& monthly, Strategy strategy,
                                                     std::int64_t first_month) {
  if (auto refused = check_inputs(debts, monthly)) return std::unexpected(*refused);

  std::vector<Owing> owing(debts.size());
  for (std::size_t k = 0; k < debts.size(); ++k) {
    owing[k].balance = debts[k].balance;
    // Set before the loop, or the first month would record this debt as paid off after month 1.
    if (!debts[k].balance.is_positive()) owing[k].paid_off_after = 0;
  }

  Payoff result;
  result.strategy = strategy;
  std::vector<std::size_t> order;
  order.reserve(debts.size());
  const auto too_large = [] { return std::unexpected(refuse(kTooLarge)); };

  for (std::uint32_t done = 0;; ++done) {
    const bool any_owing = std::any_of(owing.begin(), owing.end(),
                                       [](const Owing& o) { return o.balance.is_positive(); });
    if (!any_owing) break;
    // Tested after the check for owing debts, so a plan that clears them in exactly the last
    // allowed month still succeeds.
    if (done == kMaxPayoffMonths) {
      return std::unexpected(refuse(
          "these debts would take more than 50 years at this amount; raise the monthly amount"));
    }

    Decimal interest;
    for (std::size_t k = 0; k < owing.size(); ++k) {
      Owing& o = owing[k];
      if (!o.balance.is_positive()) continue;
      auto charged = month_interest(o.balance, debts[k].apr);
      // The same charge goes into the balance, the debt's own total and the month's total, which
      // keeps the three in step. A failure halfway leaves partial figures, but they are local and
      // dropped on return.
      if (!charged || !add_to(o.balance, *charged) || !add_to(o.interest, *charged) ||
          !add_to(interest, *charged))
        return too_large();
    }

    // The minimums of the owing debts never exceed the amount (checked above), and a debt
    // at zero is never charged again, so `left` cannot go below zero here.
    Decimal left = monthly;
    for (std::size_t k = 0; k < owing.size(); ++k) {
      Owing& o = owing[k];
      if (!o.balance.is_positive()) continue;
      // A debt owing 20 with a minimum of 25 pays 20, and the other 5 stays in `left` for the
      // strategy to hand out.
      const Decimal pay = std::min(debts[k].minimum, o.balance);
      if (!take_from(o.balance, pay) || !take_from(left, pay)) return too_large();
    }

    // Ranked anew each month after interest and minimums, so the balances compared are current and
    // debts just cleared drop out.
    order.clear();
    for (std::size_t k = 0; k < owing.size(); ++k)
      if (owing[k].balance.is_positive()) order.push_back(k);
    if (strategy == Strategy::snowball) {
      // The stable sort keeps debts with equal balances in input order, so the same input gives
      // the same schedule.
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return owing[a].balance < owing[b].balance;
      });
    } else {
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Equal rates go to the smaller balance first; a tie in both keeps input order.
        if (debts[a].apr != debts[b].apr) return debts[a].apr > debts[b].apr;
        return owing[a].balance < owing[b].balance;
      });
    }
    // With 150 left and balances of 100 and 400 in this order, the first is cleared and the second
    // gets 50.
    for (std::size_t k : order) {
      if (!left.is_positive()) break;
      Owing& o = owing[k];
      const Decimal pay = std::min(left, o.balance);
      if (!take_from(o.balance, pay) || !take_from(left, pay)) return too_large();
    }

    // The full amount until the debts run out; a last month that owes 30 against an amount of 100
    // records 30.
    Decimal paid = monthly;
    if (!take_from(paid, left)) return too_large();
    // At 24 percent, 1000 is charged 20, so an amount of 20 leaves it at 1000 for good. A first
    // month that clears everything pays the balances plus interest and never stops here. Later
    // months rely on the month limit instead.
    if (done == 0 && paid <= interest) {
      return std::unexpected(refuse(
          "the monthly amount doesn't cover the interest, so the debts would never be paid off"));
    }
    if (!add_to(result.total_interest, interest) || !add_to(result.total_paid, paid))
      return too_large();

    MonthRow row;
    row.month = month_text(first_month + done);
    row.interest = interest;
    row.paid = paid;
    row.balances.reserve(owing.size());
    for (Owing& o : owing) {
      // The empty test keeps the first month at zero, since a cleared debt stays at zero in every
      // later row.
      if (o.balance.is_zero() && !o.paid_off_after) o.paid_off_after = done + 1;
      row.balances.push_back(o.balance);
    }
    result.schedule.push_back(std::move(row));
  }

  result.months = static_cast<std::uint32_t>(result.schedule.size());
  // Row 1 is the start month itself, so the last row lies months - 1 after it; the zero case
  // avoids wrapping the unsigned subtraction.
  result.debt_free = month_text(first_month + (result.months == 0 ? 0 : result.months - 1));
  result.debts.reserve(debts.size());
  for (std::size_t k = 0; k < debts.size(); ++k) {
    const std::uint32_t after = owing[k].paid_off_after.value_or(0);
    result.debts.push_back(DebtResult{debts[k].name, after,
                                      month_text(first_month + (after == 0 ? 0 : after - 1)),
                                      owing[k].interest});
  }
  return result;
}

std::expected<PayoffPair, BudgetError> payoff_both(std::span<const Debt> debts,
                                                   const Decimal& monthly, Date start) {
  auto snowball = payoff(debts, monthly, Strategy::snowball, start);
  if (!snowball) return std::unexpected(snowball.error());
  auto avalanche = payoff(debts, monthly, Strategy::avalanche, start);
  if (!avalanche) return std::unexpected(avalanche.error());
  return PayoffPair{std::move(*snowball), std::move(*avalanche)};
}

std::vector<Debt> suggest_debts(std::span<const CardBalance> balances) {
  std::map<std::string, const CardBalance*> latest;
  for (const CardBalance& b : balances) {
    auto [at, inserted] = latest.try_emplace(b.name, &b);
    // The map points into `balances`, which outlives it. Only a strictly later period end replaces
    // the entry, so ties keep the first one seen.
    if (!inserted && b.period_end > at->second->period_end) at->second = &b;
  }
  std::vector<Debt> out;
  for (const auto& [name, b] : latest) {
    // Filtered after the latest is chosen, so a card whose newest statement closes at zero is not
    // suggested from an older one.
    if (b->closing.is_positive()) out.push_back(Debt{name, b->closing, Decimal(), Decimal()});
  }
  return out;
}

}  // namespace vault_core::budget
