// Classifying a large set of statement lines with the built-in rules.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analyse/classify.h"
#include "base/date.h"
#include "rules/parse.h"
#include "rules/starter_rules.h"

namespace {

using namespace vault_core;

// A mix of lines that stop at an early rule, a late rule, a fixed test or no rule at all, spread
// over ten years of days as a household's records are.
std::vector<model::Statement> make_statements(std::size_t count) {
  static const char* const DESCRIPTIONS[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA",
      "ONLINE TRANSFER TO SAVINGS XXXXXX1234",
      "ACME CORP PAYROLL PPD ID: 9876543210",
      "SQ *CORNER BISTRO SOMERVILLE MA",
      "DEBIT CARD PURCHASE HARDWARE DEPOT 1188",
      "CHECK 1043",
      "PAYMENT - THANK YOU",
      "LATE FEE",
      "BALANCE TRANSFER FROM CARD 77",
      "ZXQ VENDOR 42 UNKNOWN PLACE",
      "RETURN ZXQ VENDOR 42",
      "NETFLIX.COM 866-579-7172 CA",
      "GYM MEMBERSHIP MONTHLY",
      "Caf\xc3\xa9 M\xc3\xbcller Stra\xc3\x9f" "e 12",
  };
  static const char* const AMOUNTS[] = {"-54.20", "120.00", "-7.99", "1500.00", "-120.00"};
  std::vector<model::Statement> statements(2);
  statements[0].number = 1;
  statements[0].kind = model::Kind::deposit;
  statements[1].number = 2;
  statements[1].kind = model::Kind::card;
  for (std::size_t i = 0; i < count; ++i) {
    model::Statement& s = statements[i % 2];
    model::Transaction t;
    t.description = DESCRIPTIONS[i % std::size(DESCRIPTIONS)];
    t.amount = *Decimal::parse(AMOUNTS[i % std::size(AMOUNTS)]);
    t.statement_number = s.number;
    t.date = add_days(*make_date(2015, 1, 1), static_cast<std::int64_t>(i % 3650));
    t.is_check = i % 7 == 0;
    if (i % 3 == 0) t.bank_category = "Food & Drink";
    s.transactions.push_back(std::move(t));
  }
  return statements;
}

void BM_ClassifyLines(benchmark::State& state) {
  const auto rules = *rules::parse_rules(rules::STARTER_RULES);
  const auto statements = make_statements(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto lines = analyse::classify(statements, rules);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClassifyLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A user's own rules after the built-in ones, as the rules document holds them.
constexpr std::string_view kUserRules =
    "TRADER JOE => Groceries\n"
    "re:\\bUBER\\b => Transport\n"
    "re:^AMZN => Shopping\n"
    "check 120.00 => Housing | Landlord\n"
    "Caf\xC3\xA9 M\xC3\xBCller => Dining\n"
    "re:\\b(NETFLIX|HULU|SPOTIFY)\\b => Subscriptions | Streaming\n"
    "CORNER BISTRO => Dining | Bistro\n"
    "SQ * => Dining\n"
    "re:\\bGAS\\b => Utilities\n"
    "KIOSK => Personal\n"
    "re:\\bPHARMA\\w* => Health\n"
    "ZXQ VENDOR => Shopping\n"
    "re:\\bZOO\\b => Personal\n"
    "check 1,500.00 => Housing\n"
    "re:\\bSCHOOL\\b => Education/childcare\n"
    "LIBRARY => Personal\n"
    "SUPPORT PAYMENT => Support\n"
    "re:\\bINSUR(ANCE|ER)\\b => Insurance\n"
    "HARDWARE DEPOT => Shopping | Hardware\n"
    "GYM MEMBERSHIP => Personal | Gym\n";

// The built-in rules and twenty of the user's, pairing included: what every budget and report
// request pays for ten years of records.
void BM_ClassifyWithUserRules(benchmark::State& state) {
  const auto rules = *rules::parse_rules(std::string(rules::STARTER_RULES) + std::string(kUserRules));
  const auto statements = make_statements(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto lines = analyse::classify(statements, rules);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClassifyWithUserRules)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ParseStarterRules(benchmark::State& state) {
  for (auto _ : state) {
    auto rules = rules::parse_rules(rules::STARTER_RULES);
    benchmark::DoNotOptimize(rules->data());
  }
}
BENCHMARK(BM_ParseStarterRules)->Unit(benchmark::kMicrosecond);

// What the fixed tests, the lower-casing and the copying cost without any rule.
void BM_ClassifyWithoutRules(benchmark::State& state) {
  const std::vector<rules::Rule> no_rules;
  const auto statements = make_statements(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto lines = analyse::classify(statements, no_rules);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ClassifyWithoutRules)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
