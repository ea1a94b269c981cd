// Cost of the pairing passes and of recurring detection over a household's years of lines:
// two deposit accounts and two cards, monthly bills and subscriptions, card payments with their
// receipts, transfers between the accounts and everyday spending. Run with 10,000 and 100,000
// lines to see how the time grows.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "analyse/merchant_key.h"
#include "analyse/pairing.h"
#include "analyse/recurring.h"

namespace {

using vault_core::Date;
using vault_core::Decimal;
using vault_core::model::Kind;
using vault_core::model::Statement;
using vault_core::model::Transaction;

// Lines refer to their statements by number, not by position or pointer, so the two lists must
// come from the same household() call. That function adds whole months until there are enough
// lines, then trims to the exact count. Pairing is timed on fresh copies of the lines, while
// recurring detection is timed on lines that were paired once beforehand. The merchant key
// benchmark needs no household and times a single text.
struct Household {
  std::vector<Statement> statements;
  std::vector<Transaction> lines;
};

Transaction make(std::int64_t statement, Decimal amount, Date date, const char* kind,
                 const char* category, std::string description) {
  Transaction t;
  t.statement_number = statement;
  t.amount = amount;
  t.date = date;
  t.kind = kind;
  t.category = category;
  t.description = std::move(description);
  return t;
}

// Classified lines as classification leaves them, one statement per account and month.
Household household(std::size_t target) {
  std::mt19937 rng(7);
  const char* shops[] = {"TESCO STORES", "CORNER CAFE", "CITY PARKING", "BOOK SHOP",
                         "PHARMACY PLUS", "HARDWARE DEPOT", "PIZZA PLACE", "FUEL STATION"};
  const char* bills[] = {"NETFLIX.COM", "SPOTIFY", "CITY POWER", "WATER BOARD", "GYM CLUB",
                         "PHONE CO", "HOME INSURANCE", "MORTGAGE LENDER"};
  Household h;
  const Date start = *vault_core::parse_date("2015-01-01");
  std::int64_t number = 0;
  // Carries each card's closing balance into the next month, where it becomes the opening one.
  Decimal card_balance[2] = {Decimal(), Decimal()};
  // The size is tested once a month, and a month adds 85 or 86 lines: 8 bills, 1 wage, 4 card
  // payment lines, 2 transfer lines, 70 purchases and sometimes a refund. 100,000 lines therefore
  // take more than 1,160 months.
  for (int month = 0; h.lines.size() < target; ++month) {
    const Date first = vault_core::add_months(start, month);
    const Date last = vault_core::last_of_month(first);
    // Four numbers are used each month, in the order the statements are pushed: month 0 has
    // checking 1, savings 2 and cards 3 and 4.
    const std::int64_t checking = ++number, savings = ++number;
    h.statements.push_back({});
    h.statements.back().number = checking;
    h.statements.push_back({});
    h.statements.back().number = savings;
    std::int64_t cards[2];
    for (int c = 0; c < 2; ++c) {
      Statement s;
      s.number = cards[c] = ++number;
      s.kind = Kind::card;
      s.period_start = first;
      s.period_end = last;
      s.opening = card_balance[c];
      // Drawn afresh from 300 to 999 after the old value was stored as the opening. It is not
      // worked out from the card's lines.
      card_balance[c] = Decimal::from_int(static_cast<std::int64_t>(300 + rng() % 700));
      s.closing = card_balance[c];
      h.statements.push_back(s);
    }
    // Turns a day offset into a date. The remainder by 28 keeps it between the 1st and the 28th,
    // so a line never slips into the next month.
    auto on = [&](int d) { return vault_core::add_days(first, d % 28); };
    // Bill b costs 20 + 15 * b each month, from 20 to 125, on day 3 * b + 2. The month number at
    // the end makes the description differ every time, so repeats do not have identical text.
    for (int b = 0; b < 8; ++b)
      h.lines.push_back(make(checking, Decimal::from_int(-(20 + b * 15)), on(b * 3 + 1), "spend",
                             b == 2 || b == 3 ? "Utilities" : "Uncategorized",
                             std::string(bills[b]) + " " + std::to_string(month)));
    h.lines.push_back(make(checking, Decimal::from_int(3200), on(25), "income", "Wages",
                           "EMPLOYER PAYROLL"));
    for (int c = 0; c < 2; ++c) {
      // One draw serves both sides, so the amounts match exactly. Card 0 is paid on the 13th and
      // receives on the 15th, card 1 a day later on each side. "PAYMENT TO CARD" does not say
      // which card, so amount and date have to tell them apart.
      const Decimal paid = Decimal::from_int(static_cast<std::int64_t>(200 + rng() % 500));
      h.lines.push_back(
          make(checking, -paid, on(12 + c), "card_payment", "", "PAYMENT TO CARD"));
      h.lines.push_back(make(cards[c], paid, on(14 + c), "card_payment_received", "",
                             "PAYMENT THANK YOU"));
    }
    // The two sides are equal, one day apart, and labelled as ordinary spend and income, so
    // nothing in their kind marks them as a transfer.
    const Decimal moved = Decimal::from_int(static_cast<std::int64_t>(50 + rng() % 400));
    h.lines.push_back(make(checking, -moved, on(20), "spend", "Uncategorized", "TO SAVINGS"));
    h.lines.push_back(make(savings, moved, on(21), "income", "Other", "FROM CHECKING"));
    // Everyday spending: most of the lines.
    for (int k = 0; k < 70; ++k) {
      // 0 and 1 pick a card and 2 the checking account, so about two purchases in three are on
      // cards.
      const int c = static_cast<int>(rng() % 3);
      // Cents from 100 to 15,099, so 1.00 to 150.99.
      const Decimal amount = *Decimal::from_parts(100 + rng() % 15000, true, 2);
      const std::string shop = std::string(shops[rng() % 8]) + " #" + std::to_string(rng() % 90);
      h.lines.push_back(make(c == 2 ? checking : cards[c], amount,
                             on(static_cast<int>(rng() % 28)), "spend", "Uncategorized", shop));
    }
    // About one month in four has a refund, always 40 to the first card.
    if (rng() % 4 == 0)
      h.lines.push_back(make(cards[0], Decimal::from_int(40), on(9), "refund", "Uncategorized",
                             "BOOK SHOP"));
  }
  // The last month can overshoot by up to 85 lines. Cutting back makes the line count equal the
  // benchmark's argument, which the items-processed figure relies on.
  h.lines.resize(target);
  return h;
}

void BM_PairLines(benchmark::State& state) {
  const Household h = household(static_cast<std::size_t>(state.range(0)));
  // Copying the lines in and freeing them afterwards is left out of the time.
  for (auto _ : state) {
    state.PauseTiming();
    // Pairing works on the lines in place, so without a new copy every pass after the first would
    // start from lines already paired.
    std::vector<Transaction> lines = h.lines;
    state.ResumeTiming();
    vault_core::analyse::pair_lines(h.statements, lines);
    benchmark::DoNotOptimize(lines.data());
    state.PauseTiming();
    lines = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PairLines)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Recurring(benchmark::State& state) {
  Household h = household(static_cast<std::size_t>(state.range(0)));
  // Has to come before the loop, so that recurring() sees the lines as pairing leaves them and the
  // pairing is not timed.
  vault_core::analyse::pair_lines(h.statements, h.lines);
  for (auto _ : state) benchmark::DoNotOptimize(vault_core::analyse::recurring(h.lines));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Recurring)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_MerchantKey(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(vault_core::analyse::merchant_key("AMAZON MKTP US*2X4AB1 SEATTLE WA"));
}
BENCHMARK(BM_MerchantKey);

}  // namespace
