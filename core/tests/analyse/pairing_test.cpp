/*
 * Checks pair_lines, which matches the two sides of money moved between accounts and rewrites the
 * kind, category, label and paired flag of the lines in place. The passes run in a fixed order,
 * transfers, then card payments, then debt transfers, and each sees what the one before it
 * changed. Table tests fix the windows, thresholds and tie-breaks, as well as card_series, which
 * groups card statements, and card_label, which names the groups. At the end, the ref_ functions
 * restate the passes as plain scans, and random input is run through both and compared line by
 * line.
 */
#include "analyse/pairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analyse/merchant_key.h"
#include "base/text.h"
#include "test_helpers.h"

namespace vault_core::analyse {
namespace {

using testing::day;

using model::Kind;
using model::Statement;
using model::Transaction;

// Dereferences the parse result unchecked, so the text must be a valid amount.
Decimal money(const char* text) { return *Decimal::parse(text); }

Statement statement(std::int64_t number, Kind kind) {
  Statement s;
  s.number = number;
  s.kind = kind;
  return s;
}

// A null argument leaves that optional field empty, which is how the tests describe a statement
// whose period or balance is unknown.
Statement card(std::int64_t number, const char* start, const char* end, const char* opening,
               const char* closing) {
  Statement s = statement(number, Kind::card);
  if (start) s.period_start = day(start);
  if (end) s.period_end = day(end);
  if (opening) s.opening = money(opening);
  if (closing) s.closing = money(closing);
  return s;
}

// Leaves paired and by_rule at their defaults; a test that needs one of them sets it on the
// finished line.
Transaction line(std::int64_t statement, const char* amount, const char* date, std::string kind,
                 std::string category = "", std::string description = "LINE",
                 std::string label = "") {
  Transaction t;
  t.statement_number = statement;
  t.amount = money(amount);
  t.date = day(date);
  t.kind = std::move(kind);
  t.category = std::move(category);
  t.description = std::move(description);
  t.label = std::move(label);
  return t;
}

// Two deposit accounts (1, 2) and one card (3).
std::vector<Statement> household() {
  // With a single card statement there is a single series, number 0, so payments matched through
  // this household are labelled "Card A".
  return {statement(1, Kind::deposit), statement(2, Kind::deposit),
          card(3, "2023-01-01", "2023-01-31", "0.00", "500.00")};
}

// The window is four days either way, both ends included: 25 February to 1 March is four days and
// pairs, 1 to 6 March is five and does not. The two lines must come from different statements,
// neither of them a card. A statement number that was not passed in counts as not being a card, so
// number 9 pairs.
TEST(PairTransfers, WindowAndStatements) {
  const struct {
    const char* name;
    std::int64_t in_statement;
    const char* in_date;
    bool pairs;
  } cases[] = {
      {"two days later", 2, "2023-03-03", true},
      {"four days later", 2, "2023-03-05", true},
      {"four days earlier", 2, "2023-02-25", true},
      {"five days later", 2, "2023-03-06", false},
      {"same statement", 1, "2023-03-03", false},
      {"statement not passed in", 9, "2023-03-03", true},
      {"card statement", 3, "2023-03-03", false},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> lines = {
        line(1, "-200.00", "2023-03-01", "spend", "Uncategorized"),
        line(c.in_statement, "200", "2023-03-01", "income", "Other"),
    };
    // Replaces the placeholder date given above with the one from the case.
    lines[1].date = day(c.in_date);
    pair_lines(household(), lines);
    for (const Transaction& t : lines) {
      EXPECT_EQ(t.kind == "transfer", c.pairs) << c.name;
      EXPECT_EQ(t.category.empty(), c.pairs) << c.name;
      // The paired flag belongs to card payments; a matched transfer is marked by its kind and
      // emptied category alone.
      EXPECT_FALSE(t.paired) << c.name;
    }
  }
}

TEST(PairTransfers, FirstWithFirstAndCategoriesThatBlock) {
  std::vector<Transaction> lines = {
      line(1, "-50.00", "2023-03-01", "spend", "Groceries"),
      line(1, "-50.00", "2023-03-02", "spend", "Uncategorized"),
      line(1, "-50.00", "2023-03-01", "transfer", ""),
      line(2, "50.00", "2023-03-04", "income", "Other"),
      line(2, "50.00", "2023-03-01", "income", "Wages"),
      line(2, "50.00", "2023-03-02", "transfer", ""),
  };
  pair_lines(household(), lines);
  EXPECT_EQ(lines[0].kind, "spend");
  EXPECT_EQ(lines[0].category, "Groceries");
  EXPECT_EQ(lines[1].kind, "transfer");
  EXPECT_EQ(lines[2].kind, "transfer");
  EXPECT_EQ(lines[3].kind, "transfer");
  EXPECT_EQ(lines[4].kind, "income");
  EXPECT_EQ(lines[4].category, "Wages");
  EXPECT_EQ(lines[5].kind, "transfer");

  // Lines 1 and 3 were taken first; the second outgoing line takes the next incoming one.
  std::vector<Transaction> equal = {
      line(1, "-80.00", "2023-03-05", "spend"),
      line(1, "-80.00", "2023-03-01", "spend"),
      line(2, "80.00", "2023-03-04", "income", "Other", "A"),
      line(2, "80.00", "2023-03-02", "income", "Other", "B"),
  };
  // Calls the transfer pass on its own, which needs only the kind of each statement number, not
  // the statements.
  const StatementKinds kinds = {{1, Kind::deposit}, {2, Kind::deposit}};
  pair_transfers(equal, kinds);
  for (const Transaction& t : equal) EXPECT_EQ(t.kind, "transfer");
}

// A statement continues a series when its opening balance equals the last closing balance by value
// and it starts from three days before to seven days after the last period end. From 31 January,
// 28 January and 7 February are the outermost starts that still fit. If either balance or either
// date is missing, a new series begins.
TEST(CardSeries, NextStatementOfOneCard) {
  const struct {
    const char* name;
    const char* start;
    const char* opening;
    const char* end;
    const char* closing;
    bool same_series;
  } cases[] = {
      {"next day, same balance", "2023-02-01", "500.00", "2023-01-31", "500.00", true},
      {"balance written differently", "2023-02-01", "500", "2023-01-31", "500.00", true},
      {"seven days later", "2023-02-07", "500.00", "2023-01-31", "500.00", true},
      {"eight days later", "2023-02-08", "500.00", "2023-01-31", "500.00", false},
      {"three days of overlap", "2023-01-28", "500.00", "2023-01-31", "500.00", true},
      {"four days of overlap", "2023-01-27", "500.00", "2023-01-31", "500.00", false},
      {"another opening balance", "2023-02-01", "500.01", "2023-01-31", "500.00", false},
      {"no opening balance", "2023-02-01", nullptr, "2023-01-31", "500.00", false},
      {"no period start", nullptr, "500.00", "2023-01-31", "500.00", false},
      {"previous without closing", "2023-02-01", "500.00", "2023-01-31", nullptr, false},
  };
  for (const auto& c : cases) {
    // The later statement is listed first, so the expected numbers come out only if the walk sorts
    // by period end and does not follow the input order.
    const std::vector<Statement> statements = {
        card(2, c.start, "2023-02-28", c.opening, "90.00"),
        card(1, "2023-01-01", c.end, "0.00", c.closing),
        statement(3, Kind::deposit),
    };
    const CardSeries series = card_series(statements);
    // Two entries for three statements: the deposit statement gets no series.
    ASSERT_EQ(series.size(), 2u) << c.name;
    EXPECT_EQ(series.at(1), 0) << c.name;
    EXPECT_EQ(series.at(2), c.same_series ? 0 : 1) << c.name;
  }
}

TEST(CardSeries, WalkOrderAndFirstSeriesWins) {
  // Walked by period end, then number; without a period end last. Where two series could take
  // a statement, the one started first does.
  const std::vector<Statement> statements = {
      card(24, "2023-03-02", nullptr, "5.00", nullptr),
      card(23, "2023-02-02", "2023-03-01", "100.00", "5.00"),
      card(22, "2023-02-01", "2023-02-28", "100.00", "5.00"),
      card(21, "2023-01-01", "2023-01-31", "0.00", "100.00"),
      card(20, "2023-01-01", "2023-01-31", "0.00", "100.00"),
  };
  // Statements 20 and 21 tie on period end, so number 20 opens series 0; 21 opens at 0.00, not
  // 100.00, and starts series 1. Statement 22 fits both and joins 0, which then closes at 5.00, so
  // 23, opening at 100.00, fits only series 1. Statement 24 again fits both and joins 0, although
  // series 1 ended a day later.
  const CardSeries series = card_series(statements);
  EXPECT_EQ(series.at(20), 0);
  EXPECT_EQ(series.at(21), 1);
  EXPECT_EQ(series.at(22), 0);
  EXPECT_EQ(series.at(23), 1);
  EXPECT_EQ(series.at(24), 0);
}

// Labels count like spreadsheet columns, with no zero digit: 26 one-letter labels are numbers 0 to
// 25, the 676 two-letter ones run from 26 to 701, and 702 is the first with three letters.
TEST(CardSeries, LabelsStayReadableText) {
  const struct {
    std::int64_t series;
    const char* label;
  } cases[] = {{0, "Card A"},   {1, "Card B"},   {25, "Card Z"},    {26, "Card AA"},
               {27, "Card AB"}, {51, "Card AZ"}, {52, "Card BA"}, {701, "Card ZZ"},
               {702, "Card AAA"}};
  for (const auto& c : cases) EXPECT_EQ(card_label(c.series), c.label);
  for (std::int64_t n = 0; n < 2000; ++n) {
    const std::string label = card_label(n);
    ASSERT_TRUE(is_valid_utf8(label)) << n;
    // The offset of 5 skips "Card ", so only the letters after it are checked.
    ASSERT_TRUE(std::all_of(label.begin() + 5, label.end(), [](char c) {
      return c >= 'A' && c <= 'Z';
    })) << n;
  }
  EXPECT_NE(card_label(26), card_label(0));
}

// An empty label and the plain "Card" count as not naming a card and are replaced by the label of
// the series; a more specific one such as "Visa" is kept. The lines are six days apart, inside the
// ten-day window for card payments.
TEST(PairCardPayments, PaymentReceivedTakesTheDepositPayment) {
  const struct {
    const char* label;
    const char* expected;
  } cases[] = {{"Card", "Card A"}, {"", "Card A"}, {"Visa", "Visa"}};
  for (const auto& c : cases) {
    std::vector<Transaction> lines = {
        line(1, "-500.00", "2023-01-10", "card_payment", "", "ONLINE PAYMENT TO CARD", c.label),
        line(3, "500.00", "2023-01-16", "card_payment_received", "", "PAYMENT THANK YOU"),
    };
    pair_lines(household(), lines);
    EXPECT_EQ(lines[0].label, c.expected) << c.label;
    EXPECT_TRUE(lines[0].paired);
    EXPECT_TRUE(lines[1].paired);
    EXPECT_EQ(lines[1].kind, "card_payment_received");
  }
}

TEST(PairCardPayments, PartnerChoice) {
  // A card payment nine days away beats a spend one day away.
  std::vector<Transaction> lines = {
      line(1, "-120.00", "2023-01-19", "spend", "Uncategorized"),
      line(1, "-120.00", "2023-01-01", "card_payment", "", "PAY CARD"),
      line(3, "120.00", "2023-01-10", "card_payment_received"),
  };
  pair_lines(household(), lines);
  // Both candidates lie nine days from the received line and the spend comes first in line order,
  // so it is the preference for a card_payment that decides here.
  EXPECT_TRUE(lines[1].paired);
  EXPECT_FALSE(lines[0].paired);
  EXPECT_EQ(lines[0].kind, "spend");

  // Two spends three days away: the first in line order.
  std::vector<Transaction> spends = {
      line(1, "-120.00", "2023-01-13", "spend", "", "SHOP ONE"),
      line(2, "-120.00", "2023-01-07", "spend", "Uncategorized", "SHOP TWO"),
      line(2, "-120.00", "2023-01-12", "spend", "Groceries", "SHOP THREE"),  // not a candidate
      line(3, "120.00", "2023-01-10", "card_payment_received"),
  };
  // The first two spends are three days away, one after and one before, so line order decides.
  // SHOP THREE is nearer, at two days, but its category rules it out.
  pair_lines(household(), spends);
  EXPECT_EQ(spends[0].kind, "card_payment");
  EXPECT_EQ(spends[0].label, "Card A");
  EXPECT_TRUE(spends[0].paired);
  EXPECT_EQ(spends[1].kind, "spend");
  EXPECT_EQ(spends[2].kind, "spend");

  // Eleven days is outside the window; an already paired line is never taken again.
  std::vector<Transaction> far = {
      line(1, "-120.00", "2023-01-21", "card_payment"),
      line(3, "120.00", "2023-01-10", "card_payment_received"),
      line(1, "-60.00", "2023-01-10", "card_payment"),
      line(3, "60.00", "2023-01-10", "card_payment_received"),
      line(3, "60.00", "2023-01-11", "card_payment_received"),
  };
  // The payment of 21 January is eleven days from the 10th. The one payment of 60.00 goes to the
  // first received line, which leaves the second without a partner although it is just a day off.
  pair_lines(household(), far);
  EXPECT_FALSE(far[0].paired);
  EXPECT_FALSE(far[1].paired);
  EXPECT_TRUE(far[3].paired);
  EXPECT_FALSE(far[4].paired);
}

// A refund on a card may really be a payment to it. Against a spend this needs at least 25.00,
// that amount included; against a line already known as a card payment any of these amounts will
// do. A return word in the description blocks the change, but only at the start or after a blank,
// which is why "ACMEREFUND" passes. "return" on its own also needs a blank after it, so "RETURNED
// ITEM" passes too.
TEST(PairCardPayments, CardRefundsThatArePayments) {
  const struct {
    const char* name;
    const char* amount;
    const char* deposit_kind;
    const char* description;
    bool becomes_payment;
  } cases[] = {
      {"30.00 against a spend", "30.00", "spend", "ACME STORE", true},
      {"20.00 against a spend", "20.00", "spend", "ACME STORE", false},
      {"25.00 against a spend", "25.00", "spend", "ACME STORE", true},
      {"20.00 against a card payment", "20.00", "card_payment", "ACME STORE", true},
      {"returned is no return word", "30.00", "spend", "RETURNED ITEM", true},
      {"merchandise return", "30.00", "spend", "ACME MERCHANDISE RETURN", false},
      {"begins with refund", "30.00", "spend", "REFUND ACME", false},
      {"return after a blank", "30.00", "spend", "ACME RETURN 22", false},
      {"credit return", "30.00", "spend", "ACME CREDIT RETURN", false},
      {"refund glued to a word", "30.00", "spend", "ACMEREFUND", true},
  };
  for (const auto& c : cases) {
    // Held in a named string because line() takes a C string, and the pointer must stay valid
    // until the call has parsed it.
    const std::string negated = std::string("-") + c.amount;
    std::vector<Transaction> lines = {
        line(3, c.amount, "2023-01-10", "refund", "Shopping", c.description, "Online"),
        line(1, negated.c_str(), "2023-01-15", c.deposit_kind,
             std::string(c.deposit_kind) == "spend" ? "Uncategorized" : ""),
    };
    pair_lines(household(), lines);
    if (c.becomes_payment) {
      EXPECT_EQ(lines[0].kind, "card_payment_received") << c.name;
      EXPECT_EQ(lines[0].category, "") << c.name;
      EXPECT_EQ(lines[0].label, "") << c.name;
      EXPECT_TRUE(lines[0].paired) << c.name;
      EXPECT_EQ(lines[1].kind, "card_payment") << c.name;
      EXPECT_EQ(lines[1].label, "Card A") << c.name;
    } else {
      // A refund that finds no acceptable partner must come out untouched, category and label
      // included.
      EXPECT_EQ(lines[0].kind, "refund") << c.name;
      EXPECT_EQ(lines[0].category, "Shopping") << c.name;
      EXPECT_EQ(lines[0].label, "Online") << c.name;
      EXPECT_FALSE(lines[0].paired) << c.name;
      EXPECT_FALSE(lines[1].paired) << c.name;
    }
  }
}

TEST(PairCardPayments, PaymentsReceivedGoBeforeRefunds) {
  // The refund comes first in line order but the payment received is handled first and takes
  // the only candidate.
  std::vector<Transaction> lines = {
      line(3, "40.00", "2023-01-10", "refund", "Uncategorized"),
      line(1, "-40.00", "2023-01-10", "spend", "Uncategorized"),
      line(3, "40.00", "2023-01-12", "card_payment_received"),
  };
  // The refund would qualify if it were alone: 40.00 is above the threshold, it carries no return
  // word, and the spend is on the same day. So only the order of handling keeps it a refund.
  pair_lines(household(), lines);
  EXPECT_EQ(lines[0].kind, "refund");
  EXPECT_TRUE(lines[2].paired);
}

TEST(PairCardPayments, SeriesLabelsOfSecondCard) {
  // Statement 5 starts eight days after statement 3 ends: a second card, labelled B.
  std::vector<Statement> statements = household();
  statements.push_back(card(4, "2023-02-01", "2023-02-28", "500.00", "100.00"));
  statements.push_back(card(5, "2023-02-08", "2023-03-07", "500.00", "100.00"));
  std::vector<Transaction> lines = {
      line(4, "75.00", "2023-02-20", "card_payment_received"),
      line(5, "75.00", "2023-02-20", "card_payment_received"),
      line(1, "-75.00", "2023-02-18", "card_payment", "", "PAY CARD", "Card"),
      line(1, "-75.00", "2023-02-19", "card_payment", "", "PAY CARD", "Card"),
  };
  pair_lines(statements, lines);
  EXPECT_EQ(lines[3].label, "Card A");
  EXPECT_EQ(lines[2].label, "Card B");
}

TEST(PairCardPayments, SpreadingPaymentLabels) {
  const struct {
    const char* payment;
    const char* other;
    bool spreads;
  } cases[] = {
      {"-100.00", "-109.50", true}, {"-100.00", "-110.00", true}, {"-100.00", "-111.00", false},
      {"-100.00", "-90.00", true},  {"-15.00", "-17.00", true},   {"-15.00", "-17.01", false},
      {"-15.00", "-13.00", true},
  };
  for (const auto& c : cases) {
    std::string received = Decimal::parse(c.payment)->abs().to_string();
    std::vector<Transaction> lines = {
        line(1, c.payment, "2023-01-05", "card_payment", "", "ONLINE PMT CARD 0105", "Card"),
        line(3, received.c_str(), "2023-01-06", "card_payment_received"),
        line(2, c.other, "2023-06-05", "spend", "Uncategorized", "Online pmt card 0605"),
    };
    pair_lines(household(), lines);
    const std::string tag = std::string(c.payment) + " " + c.other;
    EXPECT_EQ(lines[2].kind, c.spreads ? "card_payment" : "spend") << tag;
    EXPECT_EQ(lines[2].label, c.spreads ? "Card A" : "") << tag;
    EXPECT_EQ(lines[2].category, c.spreads ? "" : "Uncategorized") << tag;
    // A line reached by spreading has no received line of its own, so it is not marked as paired.
    EXPECT_FALSE(lines[2].paired) << tag;
  }

  // Set by a rule, another category, another key, or on a card: no spreading.
  std::vector<Transaction> lines = {
      line(1, "-100.00", "2023-01-05", "card_payment", "", "CARD PAYMENT", "Visa"),
      line(3, "100.00", "2023-01-06", "card_payment_received"),
      line(1, "-100.00", "2023-02-05", "spend", "Uncategorized", "CARD PAYMENT"),
      line(1, "-100.00", "2023-03-05", "spend", "Groceries", "CARD PAYMENT"),
      line(1, "-100.00", "2023-04-05", "spend", "Uncategorized", "OTHER PAYMENT"),
      line(3, "-100.00", "2023-05-05", "spend", "Uncategorized", "CARD PAYMENT"),
      line(1, "-100.00", "2023-06-05", "spend", "Uncategorized", "CARD PAYMENT"),
  };
  // A line whose kind was set by a rule is left alone, even though its key, amount and category
  // would all fit.
  lines[2].by_rule = true;
  pair_lines(household(), lines);
  EXPECT_EQ(lines[2].kind, "spend");
  EXPECT_EQ(lines[3].kind, "spend");
  EXPECT_EQ(lines[4].kind, "spend");
  EXPECT_EQ(lines[5].kind, "spend");
  EXPECT_EQ(lines[6].kind, "card_payment");
  // The spread label is the one the payment ended up with, here the "Visa" it already had, not the
  // label of the series.
  EXPECT_EQ(lines[6].label, "Visa");

  // A payment whose key is empty spreads to nothing, not even to lines with an empty key.
  std::vector<Transaction> bare = {
      line(1, "-100.00", "2023-01-05", "card_payment", "", "#1234", "Card"),
      line(3, "100.00", "2023-01-06", "card_payment_received"),
      line(1, "-100.00", "2023-02-05", "spend", "Uncategorized", "5678"),
  };
  pair_lines(household(), bare);
  EXPECT_EQ(bare[2].kind, "spend");
}

TEST(PairDebtTransfers, CardAdvanceLandsInDeposit) {
  std::vector<Transaction> lines = {
      line(3, "-1000.00", "2023-01-10", "debt_transfer", "", "CASH ADVANCE"),
      line(1, "1000.00", "2023-01-15", "income", "Other"),   // 5 days: too far
      line(3, "1000.00", "2023-01-12", "income", "Other"),   // on the card
      line(1, "1000.00", "2023-01-11", "income", "Wages"),   // not "Other"
      line(1, "1000.00", "2023-01-13", "income", "Other"),
      line(2, "1000.00", "2023-01-12", "income", "Other"),   // one change per debt transfer
  };
  pair_lines(household(), lines);
  EXPECT_EQ(lines[0].kind, "debt_transfer");
  EXPECT_EQ(lines[1].kind, "income");
  EXPECT_EQ(lines[2].kind, "income");
  EXPECT_EQ(lines[3].kind, "income");
  EXPECT_EQ(lines[4].kind, "transfer");
  EXPECT_EQ(lines[4].category, "");
  EXPECT_EQ(lines[5].kind, "income");
}

// ---------------------------------------------------------------------------------------------
// The passes as plain scans of every line in line order, with no index. The library's passes
// must give exactly the same lines for any input.

bool ref_on_card(const StatementKinds& kinds, const Transaction& t) {
  // A statement number missing from the map counts as not being a card.
  auto it = kinds.find(t.statement_number);
  return it != kinds.end() && it->second == Kind::card;
}

std::int64_t ref_distance(const Transaction& a, const Transaction& b) {
  return std::abs(days_between(a.date, b.date));
}

// Compares by value, so 10 and -10.00 are opposite. Zero is its own opposite, so two zero amounts
// match wherever the caller does not test the sign.
bool ref_opposite(const Decimal& a, const Decimal& b) { return a == -b; }

// Both lists are filled before anything changes. Each outgoing line, in line order, then takes the
// first free incoming line that fits, without looking for a nearer one. The strict comparisons
// with zero keep zero amounts out.
void ref_pair_transfers(std::vector<Transaction>& lines, const StatementKinds& kinds) {
  std::vector<std::size_t> outs, ins;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& t = lines[i];
    if (!ref_on_card(kinds, t) && t.amount < Decimal() &&
        (t.kind == "transfer" || t.kind == "spend") &&
        (t.category.empty() || t.category == "Uncategorized"))
      outs.push_back(i);
    if (!ref_on_card(kinds, t) && t.amount > Decimal() &&
        (t.kind == "transfer" || t.kind == "income") &&
        (t.category.empty() || t.category == "Other"))
      ins.push_back(i);
  }
  // Without this, two outgoing lines of the same amount could both claim one incoming line.
  std::vector<bool> taken(lines.size());
  for (std::size_t o : outs) {
    for (std::size_t i : ins) {
      if (taken[i]) continue;
      if (lines[i].statement_number != lines[o].statement_number &&
          ref_opposite(lines[i].amount, lines[o].amount) &&
          ref_distance(lines[i], lines[o]) <= 4) {
        taken[i] = true;
        for (std::size_t k : {o, i}) {
          lines[k].kind = "transfer";
          lines[k].category = "";
        }
        break;
      }
    }
  }
}

// "return " carries its trailing blank so that "returned" does not match. A description ending in
// "return" therefore matches only through the longer phrases, such as "merchandise return".
bool ref_return_word(const std::string& description) {
  const std::string low = to_lower(description);
  for (std::string w : {"return ", "refund", "merchandise return", "purchase return",
                        "credit return"})
    if (low.starts_with(w) || low.find(" " + w) != std::string::npos) return true;
  return false;
}

void ref_pair_card_payments(std::vector<Transaction>& lines, const StatementKinds& kinds,
                            const std::vector<Statement>& statements) {
  // Fixes the order of handling: the received payments in line order, then the refunds in line
  // order. A refund must be on a card and free of return words, while a received payment is taken
  // whatever statement it is on.
  std::vector<std::size_t> side;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == "card_payment_received") side.push_back(i);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == "refund" && ref_on_card(kinds, lines[i]) &&
        !ref_return_word(lines[i].description))
      side.push_back(i);
  // The series come from the same card_series that the library offers, so the comparison covers
  // how the numbers are used; how they are formed is fixed by the CardSeries tests.
  const CardSeries series = card_series(statements);
  for (std::size_t c : side) {
    std::vector<std::size_t> cands;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& t = lines[i];
      // The paired test also shuts out partners taken earlier in this same loop, so each deposit
      // line serves one card line at most.
      if (ref_opposite(t.amount, lines[c].amount) && !t.paired && !ref_on_card(kinds, t) &&
          (t.kind == "card_payment" || t.kind == "spend" || t.kind == "transfer") &&
          ref_distance(t, lines[c]) <= 10 &&
          (t.kind == "card_payment" || t.category.empty() || t.category == "Uncategorized"))
        cands.push_back(i);
    }
    if (cands.empty()) continue;
    if (lines[c].kind == "refund") {
      // Filters before the refund is changed, so that one left without candidates is skipped with
      // its fields intact. A spend of 20.00 is dropped here; a card_payment of 20.00 stays.
      std::erase_if(cands, [&](std::size_t i) {
        return !(lines[i].kind == "card_payment" || lines[i].amount.abs() >= Decimal::from_int(25));
      });
      if (cands.empty()) continue;
      lines[c].kind = "card_payment_received";
      lines[c].category = "";
      lines[c].label = "";
    }
    std::optional<std::size_t> partner;
    // The first round looks at card payments only, and the second, over all candidates, runs only
    // if the first found none. The strict comparison keeps the earlier line when two are equally
    // far away.
    for (bool want_payment : {true, false}) {
      for (std::size_t i : cands) {
        if (want_payment && lines[i].kind != "card_payment") continue;
        if (!partner || ref_distance(lines[i], lines[c]) < ref_distance(lines[*partner], lines[c]))
          partner = i;
      }
      if (partner) break;
    }
    auto& p = lines[*partner];
    // Must read the kind before it is overwritten below: a spend that carries a label such as
    // "Visa" still gets the label of the series, and only a line that already was a card payment
    // may keep its own.
    if (!(p.kind == "card_payment" && !p.label.empty() && p.label != "Card")) {
      auto it = series.find(lines[c].statement_number);
      // A received line whose statement has no series falls back to number 0, "Card A".
      p.label = card_label(it == series.end() ? 0 : it->second);
    }
    p.kind = "card_payment";
    p.category = "";
    p.paired = true;
    lines[c].paired = true;
  }
  // Gathered before any spreading, and only from paired lines, so a line that gets its label by
  // spreading never passes it on.
  std::vector<std::size_t> payments;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == "card_payment" && lines[i].paired && !ref_on_card(kinds, lines[i]))
      payments.push_back(i);
  std::vector<std::string> keys;
  for (const auto& t : lines) keys.push_back(merchant_key(t.description));
  for (std::size_t p : payments) {
    const std::string& key = keys[p];
    const std::string label = lines[p].label;
    const Decimal tol = std::max(lines[p].amount.abs() * money("0.1"), money("2.00"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto& t = lines[i];
      if (i == p || ref_on_card(kinds, t) || t.kind != "spend" || t.category != "Uncategorized" ||
          t.by_rule || key.empty() || keys[i] != key ||
          (t.amount - lines[p].amount).abs() > tol)
        continue;
      // Once the kind is no longer spend, later payments skip this line, so the first matching
      // payment in line order gives the label.
      t.kind = "card_payment";
      t.category = "";
      t.label = label;
    }
  }
}

// Each debt transfer changes one line at most, and a changed line is no longer income, so the next
// debt transfer can't claim it again.
void ref_pair_debt_transfers(std::vector<Transaction>& lines, const StatementKinds& kinds) {
  for (std::size_t d = 0; d < lines.size(); ++d) {
    if (lines[d].kind != "debt_transfer") continue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto& t = lines[i];
      if (!ref_on_card(kinds, t) && ref_opposite(t.amount, lines[d].amount) &&
          t.kind == "income" && t.category == "Other" && ref_distance(t, lines[d]) <= 4) {
        t.kind = "transfer";
        t.category = "";
        break;
      }
    }
  }
}

TEST(Pairing, IndexedPassesMatchPlainScans) {
  // The seed is fixed, so a failing round can be repeated. Values are drawn with % and not with
  // the standard distributions, whose results differ between implementations.
  std::mt19937 rng(20260613);
  auto pick = [&](const auto& options) { return options[rng() % std::size(options)]; };
  // The last amount has more places than a search by amount takes on trust, which sends the
  // label spreading of its rounds down the scanning path.
  const char* amounts[] = {"10.00", "10",     "24.99", "25.00",
                           "30.5",  "30.50",  "100.00", "0.00", "11.000000001"};
  const char* kinds[] = {"spend", "income", "transfer", "card_payment", "card_payment_received",
                         "refund", "debt_transfer", "loan_payment"};
  const char* categories[] = {"", "Uncategorized", "Other", "Groceries", "Shopping"};
  // The empty label is listed twice, so half the draws give it.
  const char* labels[] = {"", "", "Card", "Visa"};
  const char* descriptions[] = {"PAYMENT TO CARD 0101", "Payment to card 0202", "ACME STORE",
                                "ACME STORE #9", "REFUND ACME", "ACME RETURN 1",
                                "RETURNED GOODS",      "12 34",                "CASH ADVANCE"};
  for (int round = 0; round < 300; ++round) {
    std::vector<Statement> statements;
    const int n_statements = 2 + static_cast<int>(rng() % 6);
    for (int s = 1; s <= n_statements; ++s) {
      if (rng() % 2) {
        statements.push_back(statement(s, Kind::deposit));
        continue;
      }
      // Periods last 30 days and start in 30-day slots shifted by 0 to 4 days. Between
      // neighbouring slots the next start falls 3 days before to 5 days after the last end, always
      // inside the series window, so the balances decide whether statements join.
      const int start = static_cast<int>(rng() % 4) * 30 + static_cast<int>(rng() % 5);
      Statement c = statement(s, Kind::card);
      c.period_start = add_days(day("2023-01-01"), start);
      c.period_end = add_days(*c.period_start, 29);
      c.opening = money(pick(amounts));
      c.closing = money(pick(amounts));
      if (rng() % 5 == 0) c.period_end.reset();
      statements.push_back(c);
    }
    if (rng() % 4 == 0) statements.push_back(statement(1, Kind::card));  // a number twice

    // Every other round crowds the lines into few amounts and days, so that several candidates
    // compete for most lines and the tie-breaks decide.
    const bool crowded = round % 2 == 1;
    std::vector<Transaction> lines;
    const int n_lines = 20 + static_cast<int>(rng() % 120);
    for (int k = 0; k < n_lines; ++k) {
      Transaction t;
      // Draws one number beyond the last statement, so that some lines belong to a statement that
      // was not passed in.
      t.statement_number = 1 + static_cast<std::int64_t>(rng() % (n_statements + 1));
      // Crowded rounds use only "10.00" and "10", one value written in two ways. Their dates span
      // eight days, so the ten-day window shuts nobody out, while the four-day one still can.
      t.amount = money(crowded ? amounts[rng() % 2] : pick(amounts));
      if (rng() % 2) t.amount = -t.amount;
      t.date = add_days(day("2023-01-01"), static_cast<std::int64_t>(rng() % (crowded ? 8 : 40)));
      t.kind = pick(kinds);
      t.category = pick(categories);
      t.label = pick(labels);
      t.description = pick(descriptions);
      t.by_rule = rng() % 5 == 0;
      t.paired = rng() % 10 == 0;
      lines.push_back(t);
    }

    StatementKinds kind_map;
    // When number 1 appears twice, the later entry, a card, wins.
    for (const Statement& s : statements) kind_map[s.number] = s.kind;
    // Copied before pair_lines edits the originals. The reference passes must run in this order
    // because they feed each other: an income line that the first turns into a transfer, for
    // example, is no longer open to the debt pass.
    std::vector<Transaction> expected = lines;
    ref_pair_transfers(expected, kind_map);
    ref_pair_card_payments(expected, kind_map, statements);
    ref_pair_debt_transfers(expected, kind_map);
    pair_lines(statements, lines);

    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Adds the round and line to a failure message, since the compared values alone would not
      // show which random case broke.
      SCOPED_TRACE(::testing::Message() << "round " << round << " line " << i);
      ASSERT_EQ(lines[i].kind, expected[i].kind);
      ASSERT_EQ(lines[i].category, expected[i].category);
      ASSERT_EQ(lines[i].label, expected[i].label);
      ASSERT_EQ(lines[i].paired, expected[i].paired);
      ASSERT_EQ(lines[i].amount.to_string(), expected[i].amount.to_string());
      ASSERT_EQ(lines[i].description, expected[i].description);
    }
  }
}

}  // namespace
}  // namespace vault_core::analyse
