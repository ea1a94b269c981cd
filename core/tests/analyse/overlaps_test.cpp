/*
 * Checks which exported transactions drop_overlaps removes because a PDF statement carries them
 * too. The tests build small statement lists from literals, run the call, which edits the list in
 * place, and look at what is left. A line goes when a PDF statement of the same kind has a line
 * with the same date, the same amount by value and the same letters_key of its description; the
 * PDF lines themselves stay.
 */
#include "analyse/overlaps.h"

#include <gtest/gtest.h>

namespace vault_core::analyse {
namespace {

using model::Kind;
using model::Statement;
using model::Transaction;

// Both parse results are dereferenced unchecked, so the literals passed in must be a valid date
// and a valid amount.
Transaction line(const char* date, const char* amount, const char* description) {
  Transaction t;
  t.date = *parse_date(date);
  t.amount = *Decimal::parse(amount);
  t.description = description;
  return t;
}

Statement statement(const char* format, Kind kind, std::vector<Transaction> lines) {
  Statement s;
  s.format = format;
  s.kind = kind;
  s.transactions = std::move(lines);
  return s;
}

std::vector<std::string> descriptions(const Statement& s) {
  std::vector<std::string> out;
  for (const auto& t : s.transactions) out.push_back(t.description);
  return out;
}

// The limit counts letters kept, not characters read: with limit 8, "AMAZON MKTP US*2X4" skips the
// blank and gives "amazonmk". A text without letters a-z gives an empty key.
TEST(LettersKey, KeepsOnlyLowerCasedAsciiLetters) {
  const std::tuple<const char*, std::size_t, const char*> cases[] = {
      {"AMAZON MKTP US*2X4", 8, "amazonmk"},
      {"Amazon Mktp US 991", 8, "amazonmk"},
      {"CAFÉ", 8, "caf"},
      {"1234 - 5678", 8, ""},
      {"Shop", 8, "shop"},
      {"GROCERY STORE NORTH 12", 12, "grocerystore"},
      {"İSTANBUL", 8, "istanbul"},  // full lower-casing gives "i" + combining dot
  };
  for (auto [description, limit, expected] : cases)
    EXPECT_EQ(letters_key(description, limit), expected) << description;
}

TEST(DropOverlaps, RemovesExportLinesThatAPdfOfTheSameKindCarries) {
  // The "#123 / 456" line goes as well: its key is empty, like that of "0000", and two empty keys
  // match when date and amount agree. One PDF line removes both copies of the first purchase, so a
  // match does not use it up.
  std::vector<Statement> list = {
      statement("csv", Kind::card,
                {line("2024-03-05", "-45.00", "AMAZON MKTP US*2X4"),
                 line("2024-03-05", "-45.00", "AMAZON MKTP US*2X4"),  // both copies go
                 line("2024-03-06", "-45.00", "AMAZON MKTP US*2X4"),  // another day stays
                 line("2024-03-07", "-9.99", "#123 / 456")}),
      statement("pdf", Kind::card,
                {line("2024-03-05", "-45.0", "Amazon Mktp US 991"),
                 line("2024-03-07", "-9.99", "0000")}),
      statement("ofx", Kind::deposit, {line("2024-03-05", "-45.00", "AMAZON MKTP")}),
      statement("ofx", Kind::card, {line("2024-03-05", "-45.00", "Amazon.Mktp")}),
  };
  auto pdf_before = list[1].transactions.size();
  drop_overlaps(list);
  EXPECT_EQ(descriptions(list[0]), std::vector<std::string>{"AMAZON MKTP US*2X4"});
  EXPECT_EQ(list[0].transactions[0].date, *parse_date("2024-03-06"));
  EXPECT_EQ(list[1].transactions.size(), pdf_before);
  EXPECT_EQ(list[2].transactions.size(), 1u) << "a deposit line is not matched by a card PDF";
  EXPECT_TRUE(list[3].transactions.empty()) << "any account of the same kind counts";
}

// A PDF without lines removes nothing, and two PDFs with the same salary line both keep it,
// although kind, date, amount and key agree.
TEST(DropOverlaps, LeavesEverythingWithoutPdfLinesOrBetweenPdfs) {
  std::vector<Statement> list = {
      statement("csv", Kind::card, {line("2024-03-05", "-1.00", "x")}),
      statement("pdf", Kind::card, {}),
  };
  drop_overlaps(list);
  EXPECT_EQ(list[0].transactions.size(), 1u);

  std::vector<Statement> pdfs = {
      statement("pdf", Kind::deposit, {line("2024-03-05", "10.00", "Salary")}),
      statement("pdf", Kind::deposit, {line("2024-03-05", "10.00", "Salary")}),
  };
  drop_overlaps(pdfs);
  EXPECT_EQ(pdfs[0].transactions.size(), 1u);
  EXPECT_EQ(pdfs[1].transactions.size(), 1u);
}

// The key is the same whichever way the text is read: plain ASCII or through full lower-casing.
TEST(DropOverlaps, MatchesTheFirstEightLettersOfAnyText) {
  // Keys must be equal as a whole: "AB" is only the start of "ABA" and stays, while
  // "AMAZONMKTPLACE" and "amazon mk 9" both come to "amazonmk".
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"KELVIN 12", "\u212AELVIN", true},      // the Kelvin sign lower-cases to "k"
      {"CAF\u00C9 12", "caf", true},           // "\u00E9" is no letter a-z
      {"AMAZONMKTPLACE", "amazon mk 9", true},  // cut after eight letters
      {"AB", "ABA", false},
      {"BA", "AB", false},
      {"", "12", true},
  };
  for (auto [exported, printed, dropped] : cases) {
    std::vector<Statement> list = {
        statement("csv", Kind::deposit, {line("2024-01-02", "-3.00", exported)}),
        statement("pdf", Kind::deposit, {line("2024-01-02", "-3.00", printed)}),
    };
    drop_overlaps(list);
    EXPECT_EQ(list[0].transactions.empty(), dropped) << exported << " / " << printed;
  }
}

// Many PDF lines of one day and amount: only an export row whose text matches one of them goes.
TEST(DropOverlaps, TellsLinesOfOneDayAndAmountApartByTheirText) {
  std::vector<Transaction> printed;
  for (const char* text : {"EEE", "AAA", "CCC", "GGG"})
    printed.push_back(line("2024-01-02", "-5", text));
  printed.push_back(line("2024-01-03", "-5", "BBB"));
  std::vector<Statement> list = {
      statement("csv", Kind::deposit,
                {line("2024-01-02", "-5.00", "ccc 1"), line("2024-01-02", "-5", "BBB"),
                 line("2024-01-02", "-5", "ZZZ"), line("2024-01-02", "-5", "A"),
                 line("2024-01-02", "-5", "GGG"), line("2024-01-02", "-6", "AAA")}),
      statement("pdf", Kind::deposit, printed),
  };
  drop_overlaps(list);
  // The rest keep their order. BBB is printed only for the next day, ZZZ nowhere, "A" is not the
  // whole key "aaa", and AAA differs in amount.
  EXPECT_EQ(descriptions(list[0]), (std::vector<std::string>{"BBB", "ZZZ", "A", "AAA"}));
}

TEST(DropOverlaps, ComparesAmountsByValueAndSign) {
  std::vector<Statement> list = {
      statement("csv", Kind::deposit,
                {line("2024-01-02", "12.5", "Refund"), line("2024-01-02", "-12.50", "Refund")}),
      statement("pdf", Kind::deposit, {line("2024-01-02", "12.50", "REFUND 77")}),
  };
  drop_overlaps(list);
  // ASSERT, because the next line indexes the first element. 12.5 went as equal to 12.50; the
  // opposite sign keeps the other refund.
  ASSERT_EQ(list[0].transactions.size(), 1u);
  EXPECT_EQ(list[0].transactions[0].amount.to_string(), "-12.50");
}

}  // namespace
}  // namespace vault_core::analyse
