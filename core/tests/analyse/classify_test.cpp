/*
 * Feeds hand-built statement lines to the classifier and compares the kind, category, label,
 * by_rule flag and basis that come out. Four tests are tables: check_cases wraps each case in a
 * statement of one line, so the account kind, the sign of the amount and the rules are what
 * decide. Two more tests pass whole lists of statements, to check the order of the output, the
 * lookup of a line's account by statement number, and that the different entry points agree with
 * each other. The last one covers the mapping from a bank's own category text, which the
 * classifier falls back on when no rule decides.
 */
#include "analyse/classify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "analyse/pairing.h"
#include "rules/parse.h"
#include "test_helpers.h"

namespace vault_core::analyse {
namespace {

using testing::dec;

using model::Kind;
using model::Statement;
using model::Transaction;

// A small rule text that gives each case the kind of rule it needs.
constexpr std::string_view TEST_RULES =
    "LATE FEE DINER      => Dining | Night out\n"
    "FEE SPEND           => Card interest and fees | Fee rule\n"
    "ANNUAL FEE XFER     => transfer | Fee move\n"
    "SHOPCO              => Shopping | Online\n"
    "PAYROLL             => income: Wages | Job\n"
    "CARD PAYMENT        => card payment: Card A\n"
    "LOAN CO             => loan payment: Car\n"
    "ONLINE TRANSFER     => transfer\n"
    "CHECK 120.00        => Housing | Rent\n"
    "re:\\bKIOSK\\b        => Dining | Kiosk\n"
    "re:^WIDGETS         => Shopping | Widgets\n"
    "re:^PAYCO           => income: Other\n";

// The expectation is non-fatal because gtest's ASSERT macros need a function returning void. If
// the text doesn't parse, the test is marked failed and goes on with no rules, so the cases that
// rely on a rule fail as well; look for this failure first.
std::vector<rules::Rule> test_rules() {
  auto rules = rules::parse_rules(TEST_RULES);
  EXPECT_TRUE(rules.has_value());
  return rules ? std::move(*rules) : std::vector<rules::Rule>{};
}

// Stamps the number on every line, overwriting whatever the line held. A test that needs a line
// with a foreign number has to set it after this call, as the orphan line does further down.
Statement statement(std::int64_t number, Kind kind, std::vector<Transaction> lines) {
  Statement s;
  s.number = number;
  s.kind = kind;
  for (Transaction& t : lines) t.statement_number = number;
  s.transactions = std::move(lines);
  return s;
}

// Sets the description and amount alone. Kind, category and label stay at their defaults, so
// anything found there after classification was put there by the code under test or by the caller.
Transaction line(std::string_view description, std::string_view amount) {
  Transaction t;
  t.description = description;
  t.amount = dec(amount);
  return t;
}

// One row of a table: the input line first, then the expected result. The tables use designated
// initializers, which C++ accepts only in declaration order, so moving a field here breaks them.
// An expectation left out isn't skipped: it is compared with the default below, an empty text or
// false.
struct Case {
  Kind account;
  std::string_view description;
  std::string_view amount;
  // Goes into the line's section, the heading it stood under on the statement. Some cases are
  // decided by it alone: "XYZ 123" says nothing, but under "Payments and Credits (money in)" it is
  // a payment received.
  std::string_view detail = "";
  std::string_view bank_category = "";
  // Set by hand, not derived from the description: "CHECK 1043" for -120.00 appears both with and
  // without it, and the cheque rule applies just to the line that has it.
  bool is_check = false;
  // What the line should come out as.
  std::string_view kind = "";
  // Stays empty for moves of money, such as debt_transfer, transfer or card_payment. Spending,
  // refunds and income are expected to carry a category, with "Uncategorized" or "Other" as the
  // last resort.
  std::string_view category = "";
  // "prior" means the classifier left the label alone. Leaving this out expects an empty label,
  // which is a different outcome: the ONLINE TRANSFER rule has no label, and where it decides the
  // line, "prior" is replaced by nothing.
  std::string_view label = "";
  // True where a rule supplied the result. A rule can influence a line and still leave this false:
  // on a card credit the CARD PAYMENT rule leads to card_payment_received, yet label and flag stay
  // as they were.
  bool by_rule = false;
  // Names the source when the bank's category decided, as "card category"; the cases settled by a
  // rule or a fixed test expect it empty.
  std::string_view basis = "";
};

// Every line goes in with the label "prior" so that "kept" is visible.
void check_cases(const std::vector<Case>& cases, const std::vector<rules::Rule>& rules) {
  for (const Case& c : cases) {
    Transaction t = line(c.description, c.amount);
    t.section = c.detail;
    t.bank_category = c.bank_category;
    t.is_check = c.is_check;
    t.label = "prior";
    // A fresh statement for each case, holding one line. No other line is there to pair with it,
    // so the result depends on this case alone.
    const std::vector<Transaction> out = classify(
        {statement(1, c.account, {t})}, rules);
    // Fatal, because the next line indexes the result.
    ASSERT_EQ(out.size(), 1u);
    const Transaction& got = out[0];
    // The cases share the expectations below, so a failure's line number doesn't tell which case
    // it was. The trace adds description, amount and account kind, which together tell apart cases
    // such as SHOPCO at 15.00 and at -30.00.
    SCOPED_TRACE(std::string(c.description) + " " + std::string(c.amount) + " on " +
                 std::string(model::kind_name(c.account)));
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.category, c.category);
    EXPECT_EQ(got.label, c.label);
    EXPECT_EQ(got.by_rule, c.by_rule);
    EXPECT_EQ(got.basis, c.basis);
  }
}

// Fixed tests come before the rules here: "CASH ADVANCE KIOSK" is a debt transfer although the
// KIOSK rule matches it. Fee words have to stand alone, so "FEED STORE" is plain spending. An
// income rule doesn't apply to a charge, which leaves "PAYROLL REVERSAL" uncategorized.
TEST(Classify, CardCharges) {
  const Kind card = Kind::card;
  check_cases(
      {
          // Debt moves, unless the description also names a fee.
          {.account = card, .description = "BALANCE TRANSFER 0412", .amount = "-500.00", .kind = "debt_transfer", .label = "prior"},
          {.account = card, .description = "BALANCE TRANSFER FEE", .amount = "-15.00", .kind = "spend",
           .category = "Card interest and fees", .label = "prior"},
          {.account = card, .description = "BT 12", .amount = "-200.00", .detail = "Cash Advances (money out)",
           .kind = "debt_transfer", .label = "prior"},
          {.account = card, .description = "CASH ADVANCE KIOSK", .amount = "-60.00", .kind = "debt_transfer", .label = "prior"},
          {.account = card, .description = "Convenience Check 1001", .amount = "-900.00", .is_check = true, .kind = "debt_transfer",
           .label = "prior"},
          // Fees: a spending rule with a category of its own decides; any other rule does not.
          {.account = card, .description = "LATE FEE DINER", .amount = "-39.00", .kind = "spend", .category = "Dining",
           .label = "Night out", .by_rule = true},
          {.account = card, .description = "LATE FEE FEE SPEND", .amount = "-39.00", .kind = "spend",
           .category = "Card interest and fees", .label = "prior"},
          {.account = card, .description = "ANNUAL FEE XFER", .amount = "-95.00", .kind = "spend",
           .category = "Card interest and fees", .label = "prior"},
          {.account = card, .description = "INTEREST CHARGED ON PURCHASES", .amount = "-12.34", .kind = "spend",
           .category = "Card interest and fees", .label = "prior"},
          {.account = card, .description = "MONTHLY CHARGE", .amount = "-5.00", .detail = "Fees Charged (money out)", .kind = "spend",
           .category = "Card interest and fees", .label = "prior"},
          {.account = card, .description = "FEED STORE", .amount = "-25.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          // No fixed test decides: the rule, else the bank's category.
          {.account = card, .description = "KIOSK 9", .amount = "-4.50", .kind = "spend", .category = "Dining", .label = "Kiosk",
           .by_rule = true},
          {.account = card, .description = "FUEL STOP 7", .amount = "-40.00", .bank_category = "Gas/Automotive", .kind = "spend",
           .category = "Transport", .label = "prior", .basis = "card category"},
          {.account = card, .description = "PAYROLL REVERSAL", .amount = "-10.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          {.account = card, .description = "ONLINE TRANSFER", .amount = "-10.00", .kind = "transfer", .by_rule = true},
          // Amount zero is neither charge nor credit.
          {.account = card, .description = "ADJUSTMENT", .amount = "0.00", .kind = "income", .category = "Other", .label = "prior"},
          {.account = card, .description = "SHOPCO", .amount = "0", .kind = "spend", .category = "Shopping", .label = "Online",
           .by_rule = true},
      },
      test_rules());
}

// Money coming in on a card is either a payment towards it or a refund, not income: even
// "PAYROLL", which has an income rule, ends as an uncategorized refund. Payment words must be
// whole words, as "PAYMENTSHOP" shows.
TEST(Classify, CardCredits) {
  const Kind card = Kind::card;
  check_cases(
      {
          {.account = card, .description = "PAYMENT - THANK YOU", .amount = "100.00", .kind = "card_payment_received",
           .label = "prior"},
          {.account = card, .description = "Thank You For Your Payment", .amount = "100.00", .kind = "card_payment_received",
           .label = "prior"},
          {.account = card, .description = "AUTOPAY 0412", .amount = "80.00", .kind = "card_payment_received", .label = "prior"},
          {.account = card, .description = "PYMT REF 77", .amount = "80.00", .kind = "card_payment_received", .label = "prior"},
          {.account = card, .description = "THANK YOU", .amount = "80.00", .kind = "card_payment_received", .label = "prior"},
          {.account = card, .description = "XYZ 123", .amount = "80.00", .detail = "Payments and Credits (money in)",
           .kind = "card_payment_received", .label = "prior"},
          // A transfer or card payment rule makes it a payment received, untouched otherwise.
          {.account = card, .description = "ONLINE TRANSFER FROM CHK", .amount = "300.00", .kind = "card_payment_received",
           .label = "prior"},
          {.account = card, .description = "CARD PAYMENT", .amount = "300.00", .kind = "card_payment_received", .label = "prior"},
          // Refunds: a spending rule gives its category and label.
          {.account = card, .description = "SHOPCO RETURN", .amount = "20.00", .kind = "refund", .category = "Shopping",
           .label = "Online", .by_rule = true},
          {.account = card, .description = "SOME STORE CREDIT", .amount = "5.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = card, .description = "PAYROLL", .amount = "5.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = card, .description = "PAYMENTSHOP", .amount = "5.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
      },
      test_rules());
}

// The sign picks which rules may apply. SHOPCO gives a refund at 15.00 and spending at -30.00; the
// PAYROLL rule gives income at 2000.00 and at 0.00 but is passed over at -50.00. The refund
// prefixes likewise need an amount that isn't negative. The WIDGETS rule is anchored with ^, so it
// can't match "RETURN WIDGETS 5" as a whole, only the remainder "WIDGETS 5"; that is how the case
// proves the prefix is cut off before the lookup.
TEST(Classify, DepositLines) {
  const Kind dep = Kind::deposit;
  check_cases(
      {
          {.account = dep, .description = "SHOPCO", .amount = "15.00", .kind = "refund", .category = "Shopping", .label = "Online",
           .by_rule = true},
          {.account = dep, .description = "SHOPCO", .amount = "-30.00", .kind = "spend", .category = "Shopping", .label = "Online",
           .by_rule = true},
          {.account = dep, .description = "PAYROLL ACME", .amount = "-50.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "PAYROLL ACME", .amount = "2000.00", .kind = "income", .category = "Wages", .label = "Job",
           .by_rule = true},
          {.account = dep, .description = "PAYROLL ACME", .amount = "0.00", .kind = "income", .category = "Wages", .label = "Job",
           .by_rule = true},
          {.account = dep, .description = "CARD PAYMENT 1234", .amount = "-400.00", .kind = "card_payment", .label = "Card A",
           .by_rule = true},
          {.account = dep, .description = "LOAN CO AUTOPAY", .amount = "-250.00", .kind = "loan_payment", .label = "Car",
           .by_rule = true},
          {.account = dep, .description = "ONLINE TRANSFER TO SAV", .amount = "-100.00", .kind = "transfer", .by_rule = true},
          // Fee words mean nothing on a deposit account.
          {.account = dep, .description = "LATE FEE", .amount = "-10.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "BALANCE TRANSFER", .amount = "-10.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          // Cheques by amount: 120 in any scale, sign ignored, cheques only.
          {.account = dep, .description = "CHECK 1043", .amount = "-120.00", .is_check = true, .kind = "spend",
           .category = "Housing", .label = "Rent", .by_rule = true},
          {.account = dep, .description = "CHECK 1044", .amount = "-120", .is_check = true, .kind = "spend", .category = "Housing",
           .label = "Rent", .by_rule = true},
          {.account = dep, .description = "CHECK 1045", .amount = "-120.0", .is_check = true, .kind = "spend",
           .category = "Housing", .label = "Rent", .by_rule = true},
          {.account = dep, .description = "CHECK 1043", .amount = "-120.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          // The bank's category, when it names spending.
          {.account = dep, .description = "STATION 5", .amount = "-20.00", .bank_category = "  Gas ", .kind = "spend",
           .category = "Transport", .label = "prior", .basis = "card category"},
          {.account = dep, .description = "STATION 5", .amount = "-20.00", .bank_category = "Gas payment", .kind = "spend",
           .category = "Uncategorized", .label = "prior"},
          {.account = dep, .description = "STATION 5", .amount = "-20.00", .bank_category = "Gas fee", .kind = "spend",
           .category = "Uncategorized", .label = "prior"},
          {.account = dep, .description = "STATION 5", .amount = "-20.00", .bank_category = " \t", .kind = "spend",
           .category = "Uncategorized", .label = "prior"},
          {.account = dep, .description = "STATION 5", .amount = "20.00", .bank_category = "Gas", .kind = "income",
           .category = "Other", .label = "prior"},
          // Refund prefixes: the category comes from the text after the first blank.
          {.account = dep, .description = "RETURN WIDGETS 5", .amount = "10.00", .kind = "refund", .category = "Shopping",
           .label = "prior"},
          {.account = dep, .description = "Refund PAYCO 5", .amount = "10.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "REFUND NOTHING", .amount = "10.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "MERCHANDISE RETURNX", .amount = "10.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "purchase return", .amount = "0", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "RETURNED ITEM", .amount = "10.00", .kind = "income", .category = "Other",
           .label = "prior"},
          {.account = dep, .description = "RETURN WIDGETS", .amount = "-10.00", .kind = "spend", .category = "Uncategorized",
           .label = "prior"},
          {.account = dep, .description = "NOTHING", .amount = "0.00", .kind = "income", .category = "Other", .label = "prior"},
          {.account = dep, .description = "INTEREST PAID", .amount = "0.12", .kind = "income", .category = "Other", .label = "prior"},
      },
      test_rules());
}

// With an empty rule list the fallbacks still work: the bank's category, the refund prefix and the
// defaults by sign. SHOPCO, which the other tables place under Shopping, is uncategorized here.
TEST(Classify, NoRules) {
  const Kind dep = Kind::deposit;
  check_cases(
      {
          {.account = dep, .description = "SHOPCO", .amount = "-3.00", .kind = "spend", .category = "Uncategorized", .label = "prior"},
          {.account = dep, .description = "SHOP", .amount = "-3.00", .bank_category = "Groceries", .kind = "spend",
           .category = "Groceries", .label = "prior", .basis = "card category"},
          {.account = dep, .description = "SHOPCO", .amount = "3.00", .kind = "income", .category = "Other", .label = "prior"},
          {.account = dep, .description = "RETURN SHOPCO", .amount = "3.00", .kind = "refund", .category = "Uncategorized",
           .label = "prior"},
      },
      {});
}

// All three fee lines have nearly the same text, so their categories differ purely by the account
// each one is resolved to: a card gives "Card interest and fees", a deposit account
// "Uncategorized".
TEST(Classify, KeepsEveryLineInOrderAndCopiesOtherFields) {
  Transaction a = line("LATE FEE", "-10.00");
  a.row_id = "1:0";
  a.date = Date{std::chrono::year{2024}, std::chrono::March, std::chrono::day{5}};
  Transaction b = line("LATE FEE", "-11.00");
  Transaction c = line("PAYROLL", "900.00");
  // Statement 2 appears twice; the later one (a card) decides the kind of its lines.
  std::vector<Statement> statements = {
      statement(2, Kind::deposit, {a}),
      statement(1, Kind::deposit, {c}),
      statement(2, Kind::card, {b}),
  };
  // A line that names no statement passed in is a deposit line.
  Transaction orphan = line("LATE FEE", "-12.00");
  // Added after statement() has run, so it isn't stamped with number 1.
  statements[1].transactions.push_back(orphan);
  // Neither 1 nor 2, the numbers in use, so the lookup finds no account.
  statements[1].transactions.back().statement_number = 99;

  const std::vector<Transaction> out = classify(statements, test_rules());
  // Two lines come from the middle statement, one from each of the others. Expected order: a, c,
  // the orphan, b.
  ASSERT_EQ(out.size(), 4u);
  // Line a sits in the deposit copy of statement 2, yet it is expected to get a card's category,
  // since the account is looked up by number and not by the statement holding the line.
  EXPECT_EQ(out[0].amount, dec("-10.00"));
  EXPECT_EQ(out[0].row_id, "1:0");
  EXPECT_EQ(out[0].date, a.date);
  EXPECT_EQ(out[0].category, "Card interest and fees");  // statement 2 is a card
  EXPECT_EQ(out[1].category, "Wages");
  EXPECT_EQ(out[2].statement_number, 99);
  EXPECT_EQ(out[2].category, "Uncategorized");
  EXPECT_EQ(out[3].amount, dec("-11.00"));
  EXPECT_EQ(out[3].category, "Card interest and fees");
  // The input is left alone.
  EXPECT_TRUE(statements[0].transactions[0].kind.empty());
}

// A long list is classified on two threads: every line comes out as when the statements' lines
// are classified one after the other (each statement's few on one thread), pairs included,
// whether they are copied out of the statements or gathered first.
TEST(Classify, LongListsAsOneLineAfterTheOther) {
  // Contains opposite amounts, -250.00 with 250.00 and -40.00 with 40.00, to give the pairing
  // something to match. Keep such pairs when changing the list: the test ends by requiring at
  // least one paired line.
  const std::vector<std::pair<std::string_view, std::string_view>> mix = {
      {"LATE FEE DINER", "-10.00"},  {"SHOPCO 1234", "-3.00"},        {"PAYROLL ACME", "900.00"},
      {"CARD PAYMENT", "-250.00"},   {"PAYMENT THANK YOU", "250.00"}, {"ONLINE TRANSFER", "-40.00"},
      {"ONLINE TRANSFER", "40.00"},  {"RETURN SHOPCO", "3.00"},       {"ANNUAL FEE XFER", "-95.00"},
      {"KIOSK 7", "-2.50"},          {"CHECK 120.00", "-120.00"},     {"INTEREST CHARGE", "-4.10"},
  };
  std::vector<Statement> statements;
  // Statement n has 70 + n lines, from 71 to 130, which makes 60 * 70 + 1830 = 6030 lines in
  // total. Lowering either number trips the check for 6000 below.
  for (std::int64_t n = 1; n <= 60; ++n) {
    std::vector<Transaction> lines;
    // Statements of different lengths, so that halves by statements and by lines differ.
    for (std::size_t j = 0; j < 70 + static_cast<std::size_t>(n); ++j) {
      // Adding n shifts the starting point, so statement 1 begins with SHOPCO and statement 2 with
      // PAYROLL. The same text therefore falls at different positions, and on both account kinds.
      const auto& [description, amount] = mix[(j + static_cast<std::size_t>(n)) % mix.size()];
      Transaction t = line(std::string(description) + " " + std::to_string(j), amount);
      // Days run from 1 to 28 and start over, so j = 27 gives the 28th and j = 28 the 1st again;
      // each is a valid date in March.
      t.date = Date{std::chrono::year{2024}, std::chrono::March,
                    std::chrono::day{static_cast<unsigned>(1 + j % 28)}};
      t.row_id = std::to_string(n) + ":" + std::to_string(j);
      lines.push_back(std::move(t));
    }
    // Every third statement is a card: 20 cards and 40 deposit accounts.
    statements.push_back(statement(n, n % 3 == 0 ? Kind::card : Kind::deposit, std::move(lines)));
  }
  const std::vector<rules::Rule> rules = test_rules();
  std::vector<Transaction> one_by_one;
  // Builds the reference list that the other three results are compared with. Each call sees one
  // statement.
  for (const Statement& s : statements)
    for (Transaction& t : classify_lines({s}, rules)) one_by_one.push_back(std::move(t));
  // Runs once over the complete list, after all lines are classified. Called for each statement by
  // itself, it couldn't see a partner in another statement.
  pair_lines(statements, one_by_one);
  ASSERT_GE(one_by_one.size(), 6000u);

  // Has to come before the statements are emptied further down, as do the copies made for the lean
  // rows.
  const std::vector<Transaction> copied = classify(statements, rules);
  // The same lines as lean rows viewing their texts, classified with rules that are gone by the
  // time the rows are read: the rows' kinds, categories and labels must view texts of their own.
  std::vector<Transaction> unclassified;
  for (const Statement& s : statements)
    unclassified.insert(unclassified.end(), s.transactions.begin(), s.transactions.end());
  // The rows view the texts in unclassified, so that vector must stay alive and unchanged until
  // the last comparison.
  std::vector<model::CountedRow> lean = model::rows_viewing(unclassified);
  // Declared outside the block below so that it outlives the rules; it holds the texts the
  // classified rows go on viewing.
  KeptTexts lean_texts;
  {
    // A copy that dies at the closing brace. If a row still viewed a label inside a rule, the
    // comparisons at the end would read freed memory.
    const std::vector<rules::Rule> gone = rules;
    classify_counted(statements, lean, gone, lean_texts);
  }
  std::vector<Transaction> gathered;
  for (Statement& s : statements) {
    // Moves the lines out in statement order, the order the reference list has, so the results can
    // be compared index by index.
    for (Transaction& t : s.transactions) gathered.push_back(std::move(t));
    // Leaves each statement with its number and kind but no lines, so classify_gathered has to
    // take every line from the gathered list.
    s.transactions.clear();
  }
  classify_gathered(statements, gathered, rules);
  // Ties references to the fields, so a comparison copies no text. A field to be covered by this
  // test must be added here, and to lean_fields below if the rows carry it.
  const auto fields = [](const Transaction& t) {
    return std::tie(t.description, t.kind, t.category, t.label, t.basis, t.row_id, t.amount,
                    t.statement_number, t.date, t.is_check, t.paired, t.by_rule);
  };
  // The loop below uses one index for all four lists, so unequal sizes must stop the test first.
  ASSERT_EQ(copied.size(), one_by_one.size());
  ASSERT_EQ(gathered.size(), one_by_one.size());
  ASSERT_EQ(lean.size(), one_by_one.size());
  // Brings both row types to the same tuple type: texts become views and the statement number a
  // 64-bit integer, so that == compiles between them. The views are valid only as long as the
  // row's texts.
  const auto lean_fields = [](const auto& t) {
    return std::tuple(std::string_view(t.description), std::string_view(t.kind),
                      std::string_view(t.category), std::string_view(t.label), t.amount,
                      static_cast<std::int64_t>(t.statement_number), t.date, t.is_check, t.paired,
                      t.by_rule);
  };
  // Counts flagged lines in the reference list; without any, equal results would say nothing about
  // pairing.
  std::size_t paired = 0;
  for (std::size_t i = 0; i < one_by_one.size(); ++i) {
    EXPECT_TRUE(fields(copied[i]) == fields(one_by_one[i])) << i << " " << one_by_one[i].row_id;
    EXPECT_TRUE(fields(gathered[i]) == fields(one_by_one[i])) << i << " " << one_by_one[i].row_id;
    EXPECT_TRUE(lean_fields(lean[i]) == lean_fields(one_by_one[i]))
        << i << " " << one_by_one[i].row_id << " " << lean[i].kind << " " << lean[i].label;
    // Compared apart from the tuple because the lean row gives its id through a function, not a
    // field.
    EXPECT_EQ(lean[i].row_id(), one_by_one[i].row_id);
    paired += one_by_one[i].paired;
  }
  EXPECT_GT(paired, 0u);  // the pairing passes had lines to pair
  // The CARD PAYMENT rule's "Card A" has this beginning. Finding one shows that the loop above
  // compared at least one label that isn't empty.
  EXPECT_TRUE(std::any_of(one_by_one.begin(), one_by_one.end(),
                          [](const Transaction& t) { return t.label.starts_with("Card "); }));
}

// Matching ignores case and looks inside words. Texts about money movements, such as payment, fee,
// interest, transfer or credit, are ruled out before the categories are tried: "Credit Card
// Dining" gives nothing, although "dining" alone would fit. This is why a deposit line with the
// bank category "Gas fee" ends up uncategorized in the table above.
TEST(FromSourceCategory, Table) {
  // Hides the Case of the classifier tables inside this test.
  struct Case {
    std::string_view text;
    // nullopt means the text names no spending category, which leaves the decision to the caller's
    // own default.
    std::optional<std::string_view> category;
  } cases[] = {
      {"Groceries", "Groceries"},
      {"SUPERMARKETS", "Groceries"},
      {"Gas", "Transport"},
      {"Auto & Transport", "Transport"},
      {"auto", std::nullopt},  // "auto " needs its blank
      {"Tolls", "Transport"},
      {"Food & Drink", "Dining"},
      {"Fast Food", "Dining"},
      {"Coffee Shops", std::nullopt},  // "coffee" holds "fee", which rules it out first
      {"Department Stores", "Shopping"},
      {"Pharmacies", "Health"},
      {"Bills & Utilities", "Utilities"},
      {"Personal Care", "Personal"},
      {"Airline", "Transport"},
      {"Hotel", "Transport"},
      {"Childcare", "Education/childcare"},
      {"Insurance", "Insurance"},
      {"Digital Subscriptions", "Subscriptions"},
      {"Gas Station Dining", "Transport"},  // the first row that matches wins
      {"\x1f Gas \u3000", "Transport"},     // separators and any Unicode white space trim
      {"Payment/Credit", std::nullopt},
      {"Fees & Adjustments", std::nullopt},
      {"Interest", std::nullopt},
      {"Transfer", std::nullopt},
      {"Credit Card Dining", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"Miscellaneous", std::nullopt},
  };
  // Compares optionals, so a missing category and a wrong one both fail; the text is printed to
  // identify the row.
  for (const Case& c : cases) EXPECT_EQ(from_source_category(c.text), c.category) << c.text;
}

}  // namespace
}  // namespace vault_core::analyse
