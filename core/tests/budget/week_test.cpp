/*
 * Checks the weekly budget summary and the limit arithmetic beneath it. Small builders make
 * transactions, statements and limits; run hands a working copy of the rows to week and writes the
 * kinds back, so a test can see which rows became pending. Figures are mostly compared as text,
 * which pins their decimal places as well as their value. The rollover carry is checked first on
 * hand-worked months, then against a plain month-by-month walk over generated tables.
 */
#include "budget/week.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "budget/arithmetic.h"
#include "test_helpers.h"

namespace vault_core::budget {
namespace {

using testing::day;
using testing::dec;
using testing::lean;

using model::Kind;
using model::Statement;
using model::Transaction;

// The default statement number is 1, the number of the one statement in kBank, so a row belongs to
// a bank statement unless a test says otherwise.
Transaction row(Date date, std::string kind, std::string_view amount,
                std::string category = "", std::string description = "",
                std::int64_t statement = 1) {
  Transaction t;
  t.date = date;
  t.kind = std::move(kind);
  t.amount = dec(amount);
  t.category = std::move(category);
  t.description = std::move(description);
  t.statement_number = statement;
  return t;
}

// Either date may be absent, which the coverage and completeness tests rely on. The default kind,
// deposit, makes it a bank statement, whose debits can be held back as pending.
Statement statement(std::int64_t number, std::optional<Date> from, std::optional<Date> to,
                    Kind kind = Kind::deposit) {
  Statement s;
  s.number = number;
  s.period_start = from;
  s.period_end = to;
  s.kind = kind;
  return s;
}

// Passing a since month also switches rollover on, and leaving it out switches it off. Tests that
// need the two to disagree set the rollover flag afterwards.
Limit limit(std::string name, std::vector<std::string> categories, std::string_view monthly,
            std::optional<std::string> since = std::nullopt) {
  return Limit{std::move(name), std::move(categories), dec(monthly), since.has_value(),
               std::move(since)};
}

// Turns amounts into text so that a comparison also sees the decimal places: "21" and "21.00"
// would not match.
std::vector<std::pair<std::string, std::string>> texts(
    const std::vector<std::pair<std::string, Decimal>>& entries) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : entries) out.emplace_back(k, v.to_string());
  return out;
}

using Texts = std::vector<std::pair<std::string, std::string>>;

// The week of Monday 3 March 2025 to Sunday 9 March 2025, one bank statement over it.
const Date kStart = day(2025, 3, 3);
const Date kEnd = day(2025, 3, 9);
const std::vector<Statement> kBank = {statement(1, day(2025, 2, 1), day(2025, 3, 31))};

// Takes the rows by reference and changes them: after the call a row's kind may read "pending". A
// test that wants the same input twice has to copy or rebuild its rows.
Week run(std::vector<Transaction>& rows, const std::vector<Limit>& limits = {},
         const std::vector<Statement>& statements = kBank, Date start = kStart,
         Date end = kEnd, const std::vector<std::string>& apart = {}) {
  // The week marks pending rows in the working copy it is handed; they are read back here.
  std::vector<model::CountedRow> working = lean(rows);
  Week w = week(statements, working, limits, start, end, apart);
  // Pairs by position, so it relies on lean giving one working row per transaction in the same
  // order.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].kind = std::string(working[i].kind);
  return w;
}

// Letter case doesn't matter, as "Credit Card Pmt" shows. A word search that stopped at its first
// hit would fail on "xfer2 xfer", where a digit spoils the first one.
TEST(ReadsPending, WholeWordsOnAnAsciiBoundaryOrPhrasesAnywhere) {
  const std::pair<const char*, bool> cases[] = {
      {"ONLINE TRANSFER TO SAVINGS", true},
      {"XFER123", false},          // a digit follows
      {"E-PAY", false},            // no pending word at all
      {"AUTOPAY", true},
      {"Credit Card Pmt", true},
      {"PAYMENT - THANK YOU", true},  // a phrase
      {"xfer2 xfer", true},           // the second occurrence stands alone
      {"TRANSFER_FEE", false},        // "_" is a word character
      {"MYTRANSFER", false},
      {"TRANSFER.", true},
      {"caf\xc3\xa9" "xfer", true},   // a letter outside ASCII is a boundary
      {"EPAYMENT", false},
      {"CHASE EPAY", true},
      {"CRCARDPMT 1234", true},
      {"THANK YOU FOR YOUR PAYMENT", true},
      {"PAYMENT, THANK YOU", true},
      {"PAYMENTTHANK YOU", false},
      {"MOBILE PAYMENTS LTD", true},  // phrases need no boundary
      {"GROCERY STORE", false},
      {"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(reads_pending(text), want) << text;
}

// A held-back row changes kind and moves to a left-out group with its amount made positive. It
// must then be missing from every spending figure, or the money would be counted in both places.
TEST(Week, HoldsBackABankDebitThatReadsLikeAnUnmatchedTransfer) {
  std::vector<Transaction> rows = {row(day(2025, 3, 5), "spend", "-100", "Uncategorized",
                                       "ONLINE TRANSFER TO SAVINGS")};
  const Week w = run(rows, {limit("All", {"Uncategorized"}, "400")});
  EXPECT_EQ(rows[0].kind, "pending");
  EXPECT_EQ(w.pending, 1u);
  ASSERT_EQ(w.left_out.size(), 1u);
  EXPECT_EQ(w.left_out[0], (LeftOut{std::string(PENDING_GROUP), 1, dec("100")}));
  EXPECT_EQ(w.left_out[0].amount.to_string(), "100");
  EXPECT_TRUE(w.spend.empty());
  EXPECT_EQ(w.total.to_string(), "0");
  // The row's category is Uncategorized, yet once pending it no longer adds to this count or its
  // amount.
  EXPECT_EQ(w.uncategorized, 0u);
  EXPECT_EQ(w.uncategorized_amount.to_string(), "0");
  EXPECT_EQ(w.limits[0].week.to_string(), "0");
  EXPECT_EQ(w.limits[0].month_to_date.to_string(), "0");
  // The row still counts as one of the week's rows.
  EXPECT_EQ(w.rows, 1u);
}

// Each variant departs from the held-back row in one respect, and that alone must keep it out of
// pending. The month-to-date figure of a limit on Uncategorized then shows whether the row counts
// as spending.
TEST(Week, LeavesOtherDebitsToSpending) {
  struct Case {
    const char* what;
    Transaction row;
    std::vector<Statement> statements;
    std::string month_to_date;
  };
  const auto base = row(day(2025, 3, 5), "spend", "-100", "Uncategorized",
                        "ONLINE TRANSFER TO SAVINGS");
  auto by_rule = base;
  by_rule.by_rule = true;
  auto groceries = base;
  // The limit covers Uncategorized alone, so this row is expected to add 0 to it.
  groceries.category = "Groceries";
  auto day_before = base;
  day_before.date = day(2025, 3, 2);
  auto refund = base;
  // The amount stays at -100, so the refund raises spending by 100: the sign of the amount
  // decides, not the kind.
  refund.kind = "refund";
  auto money_in = base;
  // A positive amount on a spend row lowers spending, which gives the -100 month to date.
  money_in.amount = dec("100");
  const std::vector<Statement> card = {statement(1, day(2025, 2, 1), day(2025, 3, 31), Kind::card)};
  // The last of the statements sharing an id decides.
  const std::vector<Statement> card_last = {kBank[0], card[0]};
  // Both statements carry number 1, so only their order differs from card_last. Here the bank
  // statement comes last and the row is held back again.
  const std::vector<Statement> bank_last = {card[0], kBank[0]};
  const Case cases[] = {
      {"on a card statement", base, card, "100"},
      {"the last statement of the id is a card", base, card_last, "100"},
      {"set by a rule", by_rule, kBank, "100"},
      {"a real category", groceries, kBank, "0"},
      // Spending of the month before the week still counts towards the month.
      {"the day before the week", day_before, kBank, "100"},
      {"a refund", refund, kBank, "100"},
      {"money in", money_in, kBank, "-100"},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> rows = {c.row};
    const Week w = run(rows, {limit("All", {"Uncategorized"}, "400")}, c.statements);
    EXPECT_EQ(rows[0].kind, c.row.kind) << c.what;
    EXPECT_EQ(w.pending, 0u) << c.what;
    EXPECT_TRUE(w.left_out.empty()) << c.what;
    EXPECT_EQ(w.limits[0].month_to_date.to_string(), c.month_to_date) << c.what;
  }
  std::vector<Transaction> rows = {base};
  EXPECT_EQ(run(rows, {}, bank_last).pending, 1u);
  // A row whose statement is not listed counts as a bank row.
  rows = {base};
  // The row was rebuilt from base first, because the run before it left its kind as "pending".
  rows[0].statement_number = 99;
  EXPECT_EQ(run(rows, {}, card).pending, 1u);
}

// The weekly share is the monthly amount times 7 over the days in the month; the pace is the
// amount times the day's number over the same length. For 200 on 15 February 2024 that is 200 * 7
// / 29 = 48.28 and 200 * 15 / 29 = 103.45. Exact results keep the places of the input, so 310
// gives "70" and 300.00 gives "70.00", while others are rounded to two places.
TEST(LimitFigures, SpreadAnAmountOverTheMonthOfTheDay) {
  struct Case {
    const char* amount;
    Date day;
    const char* weekly;
    const char* pace;
    std::uint32_t t, d;
  };
  const Case cases[] = {
      {"310", day(2025, 3, 10), "70", "100", 10, 31},
      {"200", day(2024, 2, 15), "48.28", "103.45", 15, 29},
      {"200", day(2025, 2, 15), "50", "107.14", 15, 28},
      {"300.00", day(2025, 4, 30), "70.00", "300.00", 30, 30},
      {"0.01", day(2025, 4, 15), "0.00", "0.01", 15, 30},  // 0.005 rounds away from zero
  };
  for (const auto& c : cases) {
    const LimitFigures f = limit_figures(dec(c.amount), c.day);
    EXPECT_EQ(f.weekly.to_string(), c.weekly) << c.amount;
    EXPECT_EQ(f.pace.to_string(), c.pace) << c.amount;
    EXPECT_EQ(f.t, c.t);
    EXPECT_EQ(f.d, c.d);
  }
}

TEST(Week, LimitRowAgainstTheWeeklyShareAndAnEvenPace) {
  // Monday 10 March 2025 is its own week; the month so far holds 45.5 of dining.
  std::vector<Transaction> rows = {row(day(2025, 3, 4), "spend", "-40", "Dining"),
                                   row(day(2025, 3, 10), "spend", "-5.5", "Dining")};
  // With start and end on the same day, the -40 of 4 March lies before the week but inside the
  // month. It reaches the month-to-date figure, 45.5, and not the week's 5.5.
  const Week w = run(rows, {limit("Eating out", {"Dining"}, "310")}, kBank, day(2025, 3, 10),
                     day(2025, 3, 10));
  ASSERT_EQ(w.limits.size(), 1u);
  const LimitRow& r = w.limits[0];
  EXPECT_EQ(r.name, "Eating out");
  EXPECT_EQ(r.monthly.to_string(), "310");
  EXPECT_EQ(r.weekly_limit.to_string(), "70");
  EXPECT_EQ(r.pace.to_string(), "100");
  // The limit was built without a since month, so nothing rolls over and the month limit stays at
  // the monthly 310.
  EXPECT_EQ(r.carried_in.to_string(), "0");
  EXPECT_EQ(r.month_limit.to_string(), "310");
  EXPECT_EQ(r.week.to_string(), "5.5");
  EXPECT_EQ(r.month_to_date.to_string(), "45.5");
  // What is left is written with two places, 310 - 45.5 = 264.50, while the spending sums keep the
  // places of their rows.
  EXPECT_EQ(r.left_this_month.to_string(), "264.50");
  EXPECT_FALSE(r.over_pace);
  EXPECT_FALSE(r.over_week);
}

// The lines are the rounded figures. Unrounded, 200 * 7 / 29 is a little under 48.28, so a week of
// exactly 48.28 would already be over; the first case expects it not to be. The same holds for the
// pace: 48.28 + 55.17 = 103.45 sits on the line, and one cent more crosses both.
TEST(Week, OverTheWeekAndThePaceOnlyWhenStrictlyAbove) {
  const Date end = day(2024, 2, 15);  // Thursday; the week began on 12 February
  struct Case {
    const char* week_spend;
    const char* earlier;
    bool over_week, over_pace;
    const char* left;
  };
  const Case cases[] = {
      {"-48.28", "-55.17", false, false, "96.55"},  // both exactly at the line
      {"-48.29", "-55.17", true, true, "96.54"},
      {"-10", "-100", false, true, "90.00"},
      {"-0.001", "0", false, false, "200.00"},  // 199.999 rounds away from zero
      {"-300", "0", true, true, "-100.00"},
  };
  for (const auto& c : cases) {
    // One row falls inside the week and one before it, so the week and the month can pass their
    // lines separately: 10 in the week is under 48.28, while 110 in the month is over 103.45.
    std::vector<Transaction> rows = {row(day(2024, 2, 13), "spend", c.week_spend, "Dining"),
                                     row(day(2024, 2, 2), "spend", c.earlier, "Groceries")};
    // The limit names both categories, so the two rows add up under it.
    const Week w = run(rows, {limit("Food", {"Groceries", "Dining"}, "200")},
                       {statement(1, day(2024, 1, 1), day(2024, 2, 29))}, day(2024, 2, 12), end);
    const LimitRow& r = w.limits[0];
    EXPECT_EQ(r.weekly_limit.to_string(), "48.28");
    EXPECT_EQ(r.pace.to_string(), "103.45");
    EXPECT_EQ(r.over_week, c.over_week) << c.week_spend;
    EXPECT_EQ(r.over_pace, c.over_pace) << c.week_spend;
    EXPECT_EQ(r.left_this_month.to_string(), c.left) << c.week_spend;
  }
}

// The rollover example: monthly 100 since January 2025, a week in April 2025, spending 80 in
// January, 150 in February and nothing in March.
std::vector<Transaction> rollover_rows() {
  return {row(day(2025, 1, 10), "spend", "-80", "Dining"),
          row(day(2025, 2, 10), "spend", "-100", "Dining"),
          row(day(2025, 2, 20), "spend", "-50", "Groceries"),
          row(day(2025, 2, 21), "spend", "-999", "Shopping"),  // not under the limit
          row(day(2025, 4, 2), "spend", "-10", "Dining")};
}

// Makes one statement per calendar month of 2025, numbered by the month. The default skip of 0
// matches no month, so nothing is left out unless asked for.
std::vector<Statement> monthly_statements(int first_month, int last_month, int skip = 0) {
  std::vector<Statement> out;
  for (int m = first_month; m <= last_month; ++m) {
    if (m == skip) continue;
    // Months are counted as year * 12 + month - 1, so 24300 is January 2025 and April is 24303.
    const auto [from, to] = month_bounds(24300 + m - 1);
    out.push_back(statement(m, from, to));
  }
  return out;
}

TEST(Week, CarriesWhatIsLeftOrOverspentFromCoveredMonths) {
  const Limit food = limit("Food", {"Dining", "Groceries"}, "100", "2025-01");
  const auto rows = rollover_rows();
  struct Case {
    const char* what;
    std::vector<Statement> statements;
    std::vector<const char*> carries;  // into February, March, April
  };
  // The carry adds the monthly 100 and takes off the spending: 100 - 80 = 20 into February, 20 +
  // 100 - 150 = -30 into March, -30 + 100 - 0 = 70 into April. A month that no single statement
  // spans sets it back to 0, so without February the walk starts afresh in March and reaches 100.
  const Case cases[] = {
      {"every month covered", monthly_statements(1, 4), {"20", "-30", "70"}},
      {"February not spanned", monthly_statements(1, 4, 2), {"20", "0", "100"}},
      {"one statement over all", {statement(1, day(2024, 12, 15), day(2025, 4, 30))},
       {"20", "-30", "70"}},
      // Two statements that together span February do not count.
      {"February in two halves",
       [] {
         auto s = monthly_statements(1, 4, 2);
         s.push_back(statement(20, day(2025, 2, 1), day(2025, 2, 14)));
         s.push_back(statement(21, day(2025, 2, 15), day(2025, 2, 28)));
         return s;
       }(),
       {"20", "0", "100"}},
      {"no periods", {statement(1, std::nullopt, day(2025, 4, 30))}, {"0", "0", "0"}},
  };
  for (const auto& c : cases) {
    // The index names the month the carry goes into, whose own spending isn't part of it. The
    // first turn gives 24301, February.
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(rollover_carry(food, c.statements, lean(rows), 24302 + m - 1).to_string(),
                c.carries[m])
          << c.what << " into month " << m + 2;
  }
  auto week_rows = rows;
  // The week runs from 31 March to 6 April, and its month figures go by the last day, April. That
  // is why the carry is 70 and the month to date holds just the 10 spent on 2 April.
  const Week w = run(week_rows, {food}, monthly_statements(1, 4), day(2025, 3, 31),
                     day(2025, 4, 6));
  const LimitRow& r = w.limits[0];
  EXPECT_EQ(r.carried_in.to_string(), "70");
  // The carry raises the month's limit, 100 + 70 = 170, and what is left is measured from there:
  // 170 - 10 = 160.00.
  EXPECT_EQ(r.month_limit.to_string(), "170");
  EXPECT_EQ(r.weekly_limit.to_string(), "23.33");  // from monthly alone
  EXPECT_EQ(r.pace.to_string(), "34");             // 170 * 6 / 30, carry included
  EXPECT_EQ(r.month_to_date.to_string(), "10");
  EXPECT_EQ(r.left_this_month.to_string(), "160.00");
}

TEST(Week, NoCarryWithoutAnEarlierReadableMonth) {
  const auto rows = rollover_rows();
  const auto statements = monthly_statements(1, 4);
  // The carry is asked for into April 2025. The first two start in that month or after it, which
  // leaves no month to walk; the other texts don't read as a month.
  const std::optional<std::string> cases[] = {"2025-04", "2025-05", "2025-13", "April",
                                              "2025-01-01", "", std::nullopt};
  for (const auto& since : cases) {
    Limit l = limit("Food", {"Dining", "Groceries"}, "100", since);
    // The builder leaves rollover off when there is no since month. Forcing it on makes the last
    // case test the absent month and not the switch.
    l.rollover = true;
    EXPECT_EQ(rollover_carry(l, statements, lean(rows), 24303).to_string(), "0")
        << since.value_or("-");
  }
  Limit off = limit("Food", {"Dining", "Groceries"}, "100", "2025-01");
  // The same limit with rollover on would carry 70, so the 0 comes from the switch alone.
  off.rollover = false;
  EXPECT_EQ(rollover_carry(off, statements, lean(rows), 24303).to_string(), "0");
}

// The carry walked month by month, exactly as described, to check the quick walk against.
Decimal carry_month_by_month(const Limit& l, const std::vector<Statement>& statements,
                             const std::vector<Transaction>& rows, std::int32_t month) {
  const auto since = parse_month(l.rollover_since.value_or(""));
  if (!l.rollover || !since) return Decimal();
  Decimal carry;
  // Stops before the month asked for: its own spending doesn't belong in the carry into it.
  for (auto m = static_cast<std::int32_t>(month_index(*since)); m < month; ++m) {
    const auto [first, last] = month_bounds(m);
    bool covered = false;
    // One statement has to span the month from its first to its last day; the parts of several are
    // not joined.
    for (const auto& s : statements)
      covered = covered || (s.period_start && s.period_end && *s.period_start <= first &&
                            *s.period_end >= last);
    // An uncovered month wipes the carry, debts included, and the walk goes on from zero with the
    // next month.
    if (!covered) {
      carry = Decimal();
      continue;
    }
    const SpendMap map = spend_by_category(lean(rows), first, last);
    Decimal spent;
    for (const auto& c : l.categories)
      if (auto it = map.find(c); it != map.end()) spent += it->second;
    const Decimal next = carry + l.monthly - spent;
    // The carry is capped at one month's amount but has no floor, so overspending builds up. With
    // 100 a month, 70 + 100 - 0 = 170 is cut to 100. On a tie next is kept, which matters because
    // the results are compared as text.
    carry = l.monthly < next ? l.monthly : next;
  }
  return carry;
}

TEST(Week, QuickCarryAgreesWithAWalkOfEveryMonth) {
  // A fixed seed and a generator of its own let a failing trial be run again with the same tables.
  std::uint32_t seed = 7;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a short cycle, so they are shifted out
    // before the remainder is taken.
    return (seed >> 8) % n;
  };
  const char* const amounts[] = {"-12.50", "-40", "-0.01", "25", "-99.999", "-60.00", "-150"};
  // The empty category counts as Uncategorized, which is under the limit; Groceries and Shopping
  // are not and must leave the carry alone.
  const char* const categories[] = {"Dining", "Groceries", "", "Shopping"};
  const char* const monthlies[] = {"100", "75.50", "40"};
  int carrying = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<Statement> statements;
    const std::size_t statement_count = next(6);
    for (std::size_t i = 0; i < statement_count; ++i) {
      // Periods start within 800 days of January 2023 and run on for 20 to 619 days, so some span
      // no whole month, some span many, and they may overlap or leave gaps.
      const Date from = add_days(day(2023, 1, 1), next(800));
      statements.push_back(statement(static_cast<std::int64_t>(i + 1), from,
                                     add_days(from, 20 + next(600))));
    }
    std::vector<Transaction> rows;
    const std::size_t row_count = next(40);
    for (std::size_t i = 0; i < row_count; ++i)
      rows.push_back(row(add_days(day(2023, 1, 1), next(900)), next(5) == 0 ? "refund" : "spend",
                         amounts[next(7)], categories[next(4)]));
    const Limit l = limit("L", {"Dining", "Uncategorized"}, monthlies[next(3)],
                          format_month(month_from_index(24276 + next(30))));
    // Index 24276 is January 2023. The since month is drawn up to 29 months later and the asked
    // month up to 33, so since can also come after it, where both walks give 0.
    const auto month = static_cast<std::int32_t>(24276 + next(34));
    const Decimal expected = carry_month_by_month(l, statements, rows, month);
    EXPECT_EQ(rollover_carry(l, statements, lean(rows), month).to_string(), expected.to_string())
        << "trial " << trial;
    if (!expected.is_zero()) ++carrying;
  }
  EXPECT_GE(carrying, 40);  // the table reaches past the trivial zero carry
}

// The month 0001-01 lies long before any statement, so the months up to 1950 have nothing to
// carry. The jumps in the expected figures come from the cap, the gap in February 2025 and the two
// overspent months.
TEST(Week, ARolloverFromLongAgoWalksOnlyTheSpannedMonths) {
  const Limit l = limit("Food", {"Dining"}, "100.00", "0001-01");
  const std::vector<Transaction> rows = {row(day(1950, 6, 3), "spend", "-250", "Dining"),
                                         row(day(2025, 3, 3), "spend", "-130.25", "Dining")};
  // A statement that claims to span seventy-five years, and one for last month.
  const std::vector<Statement> statements = {statement(1, day(1950, 1, 1), day(2025, 1, 31)),
                                             statement(2, day(2025, 3, 1), day(2025, 3, 31))};
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           24301).to_string(), "100.00");  // into February
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           24302).to_string(), "0");  // February not spanned
  // February's gap clears the carry, so March starts from nothing: 0 + 100.00 - 130.25 = -30.25.
  EXPECT_EQ(rollover_carry(l, statements, lean(rows), 24303).to_string(), "-30.25");  // into April
  // In 1950 the walk starts with the long statement: full in May, overspent in June.
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           month_of(day(1950, 6, 1))).to_string(), "100.00");
  // The cap holds the carry into June at 100.00, so June ends at 100.00 + 100.00 - 250 = -50.00.
  // July brings it to 50.00, and August would make 150.00 but is cut to 100.00.
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           month_of(day(1950, 7, 1))).to_string(), "-50.00");
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           month_of(day(1950, 8, 1))).to_string(), "50.00");
  EXPECT_EQ(rollover_carry(l, statements, lean(rows),
                           month_of(day(1950, 9, 1))).to_string(), "100.00");
  EXPECT_EQ(carry_month_by_month(l, statements, rows, month_of(day(1951, 1, 1))).to_string(),
            rollover_carry(l, statements, lean(rows), month_of(day(1951, 1, 1))).to_string());
}

TEST(Week, IncomeListedApartByCategoryOrLabelIgnoringAsciiCase) {
  std::vector<Transaction> rows = {
      row(day(2025, 3, 3), "income", "200.00", "CHILD SUPPORT"),
      row(day(2025, 3, 4), "income", "50", "Benefits"),
      row(day(2025, 3, 5), "income", "1500.00", "Wages"),
      row(day(2025, 3, 6), "income", "20", ""),         // counts as "Other"
      row(day(2025, 3, 7), "income", "1", "Other"),
      row(day(2025, 3, 8), "income", "999", "Wages"),  // a week later
  };
  // This row's category is Benefits, so it can be set apart through its label alone.
  rows[1].label = "child support";
  rows[5].date = day(2025, 3, 10);
  const Week w = run(rows, {}, kBank, kStart, kEnd, {"Child support", "other", "Child Support"});
  // The two spellings of "Child support" give one entry under the spelling listed first, so
  // nothing is counted twice: 200.00 by category and 50 by label make 250.00. "other" collects 20
  // + 1 = 21.
  EXPECT_EQ(texts(w.separate_income), (Texts{{"Child support", "250.00"}, {"other", "21"}}));
  EXPECT_EQ(w.budget_income.to_string(), "1500.00");

  auto again = rows;
  const Week none = run(again, {}, kBank, kStart, kEnd, {});
  EXPECT_TRUE(none.separate_income.empty());
  // With nothing set apart, all five income rows of the week count: 200.00 + 50 + 1500.00 + 20 +
  // 1. The row moved to 10 March stays out.
  EXPECT_EQ(none.budget_income.to_string(), "1771.00");
  // Non-ASCII letters compare exactly, and nothing is trimmed.
  again = {row(day(2025, 3, 3), "income", "5", "\xc3\x89LAN"),
           row(day(2025, 3, 3), "income", "7", "Wages ")};
  const Week exact = run(again, {}, kBank, kStart, kEnd, {"\xc3\xa9lan", "wages"});
  EXPECT_TRUE(exact.separate_income.empty());
  EXPECT_EQ(exact.budget_income.to_string(), "12");
}

TEST(Week, SpendListsBudgetCategoriesInOrderAndTotalCountsEveryCategory) {
  std::vector<Transaction> rows = {
      row(day(2025, 3, 3), "spend", "-10.00", "Shopping"),
      row(day(2025, 3, 3), "spend", "-5", "Dining"),
      row(day(2025, 3, 4), "spend", "-7", "Pets"),  // outside the budget list
      row(day(2025, 3, 4), "spend", "-9", "Groceries"),
      row(day(2025, 3, 5), "refund", "9", "Groceries"),  // cancels out
      row(day(2025, 3, 5), "spend", "-3", "Housing"),
      row(day(2025, 3, 6), "spend", "-2.5", ""),
      row(day(2025, 3, 6), "spend", "-1", "Uncategorized"),
  };
  // Pets is missing from the spend list but still has to count towards its own limit and the
  // total. Groceries comes to 9 - 9 = 0 and is dropped from the list.
  const Week w = run(rows, {limit("Pets", {"Pets"}, "40")});
  EXPECT_EQ(texts(w.spend), (Texts{{"Housing", "3"},
                                   {"Dining", "5"},
                                   {"Shopping", "10.00"},
                                   {"Uncategorized", "3.5"}}));
  // The listed categories make 21.50, and the 7 for Pets brings the total to 28.50.
  EXPECT_EQ(w.total.to_string(), "28.50");
  EXPECT_EQ(w.limits[0].week.to_string(), "7");
  // Counts rows: the one with an empty category and the one named Uncategorized.
  EXPECT_EQ(w.uncategorized, 2u);
  EXPECT_EQ(w.uncategorized_amount.to_string(), "3.5");
}

TEST(Week, LeftOutGroupsInNameOrderAndCardReceiptsInNone) {
  std::vector<Transaction> rows = {
      row(day(2025, 3, 3), "transfer", "-500", ""),
      row(day(2025, 3, 3), "transfer", "500.00", ""),
      row(day(2025, 3, 4), "card_payment", "-300", ""),
      row(day(2025, 3, 4), "card_payment_received", "300", ""),
      row(day(2025, 3, 5), "loan_payment", "-250", ""),
      row(day(2025, 3, 6), "debt_transfer", "-1000", ""),
      row(day(2025, 3, 7), "spend", "-40", "Uncategorized", "AUTOPAY"),
      row(day(2025, 3, 12), "transfer", "-1", ""),  // after the week
  };
  const Week w = run(rows);
  std::vector<std::tuple<std::string, std::uint64_t, std::string>> got;
  for (const auto& g : w.left_out) got.emplace_back(g.name, g.count, g.amount.to_string());
  // Amounts are added without their sign, so the transfers of -500 and 500.00 make 1000.00 instead
  // of cancelling out. The pending group takes its place by name like the others.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::uint64_t, std::string>>{
                     {"Balance transfers and cash advances", 1, "1000"},
                     {"Card payments from the bank", 1, "300"},
                     {"Loan payments", 1, "250"},
                     {std::string(PENDING_GROUP), 1, "40"},
                     {"Transfers between your own accounts", 2, "1000.00"},
                 }));
  // The received card payment is in no group but is still one of the week's rows; the transfer of
  // 12 March is not.
  EXPECT_EQ(w.rows, 7u);
  EXPECT_EQ(w.pending, 1u);
  EXPECT_EQ(w.total.to_string(), "0");
}

TEST(Week, CompletenessFlags) {
  const std::vector<Transaction> one = {row(kStart, "spend", "-1", "Dining")};
  struct Case {
    const char* what;
    std::vector<Transaction> rows;
    std::vector<Statement> statements;
    bool month_complete, no_data;
    std::optional<std::pair<Date, Date>> partial;
  };
  // partial runs from the earliest known start to the latest known end, and is set when the week
  // has rows but that stretch doesn't span it. month_complete asks whether the statements reach
  // back to the first of the month: true for 1 March, false for 4 March. An end without any start
  // is not enough for either.
  const Case cases[] = {
      {"no row, statements ending early", {}, {statement(1, day(2025, 1, 1), day(2025, 3, 8))},
       true, true, std::nullopt},
      {"ends before the week does", one, {statement(1, day(2025, 1, 1), day(2025, 3, 8))}, true,
       false, std::pair(day(2025, 1, 1), day(2025, 3, 8))},
      {"spans the week", one, {statement(1, day(2025, 1, 1), day(2025, 3, 9))}, true, false,
       std::nullopt},
      {"starts after the week does", one,
       {statement(1, day(2025, 3, 4), day(2025, 3, 31), Kind::card),
        statement(2, std::nullopt, day(2025, 4, 2))},
       false, false, std::pair(day(2025, 3, 4), day(2025, 4, 2))},
      {"starts on the first of the month", one, {statement(1, day(2025, 3, 1), day(2025, 3, 31))},
       true, false, std::nullopt},
      {"no statement start", one, {statement(1, std::nullopt, day(2025, 3, 1))}, false, false,
       std::nullopt},
      {"no statements", one, {}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // run needs rows it can change, and the cases are const.
    auto rows = c.rows;
    const Week w = run(rows, {}, c.statements);
    EXPECT_EQ(w.month_complete, c.month_complete) << c.what;
    EXPECT_EQ(w.no_data, c.no_data) << c.what;
    EXPECT_EQ(w.partial, c.partial) << c.what;
  }
}

TEST(Week, JsonFormHasEveryFieldWithSortedKeys) {
  std::vector<Transaction> rows = {
      row(day(2025, 3, 3), "spend", "-12.50", "Dining"),
      row(day(2025, 3, 4), "income", "100", "Benefits"),
      row(day(2025, 3, 5), "transfer", "-20", ""),
  };
  // The statement ends on 8 March, a day short of the week, so partial appears as a pair of dates.
  // Setting Benefits apart leaves budget_income at 0, and the pace is 310 * 9 / 31 = 90.
  const Week w = run(rows, {limit("Eating out", {"Dining"}, "310")},
                     {statement(1, day(2025, 3, 1), day(2025, 3, 8))}, kStart, kEnd, {"Benefits"});
  EXPECT_EQ(json::dump(json::to_value(w)),
            R"({"budget_income":"0","end":"2025-03-09","left_out":[{"amount":"20","count":1,)"
            R"("name":"Transfers between your own accounts"}],"limits":[{"carried_in":"0",)"
            R"("left_this_month":"297.50","month_limit":"310","month_to_date":"12.50",)"
            R"("monthly":"310","name":"Eating out","over_pace":false,"over_week":false,)"
            R"("pace":"90","week":"12.50","weekly_limit":"70"}],"month_complete":true,)"
            R"("no_data":false,"partial":["2025-03-01","2025-03-08"],"pending":0,"rows":3,)"
            R"("separate_income":[["Benefits","100"]],"spend":[["Dining","12.50"]],)"
            R"("start":"2025-03-03","total":"12.50","uncategorized":0,)"
            R"("uncategorized_amount":"0"})");
  const Week empty = run(rows = {}, {}, {});
  // Without a partial stretch the value is null.
  EXPECT_EQ(json::to_value(empty)["partial"], json::Value(nullptr));
}

}  // namespace
}  // namespace vault_core::budget
