/*
 * Checks how typed balances are read and stored. typed_amount turns the user's text into an exact
 * decimal or refuses it; set_balances uses such texts to make a CSV statement checkable, and a
 * refusal must leave the vault as it was.
 */
#include "library/balances.h"

#include <gtest/gtest.h>

#include "library/statements.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

class Balances : public testing::LibraryTest {};

TEST_F(Balances, TypedAmountsAreReadExactly) {
  struct Case {
    const char* text;
    const char* value;  // "" when refused
  } cases[] = {
      {" $1,234.50 ", "1234.50"}, {"12", "12"},   {"1.5e3", "1.5e3"}, {"-0.10", "-0.10"},
      {"+7", "7"},                {"", ""},       {"  ", ""},         {"abc", ""},
      {"$", ""},                  {"1.2.3", ""},  {"1e999999", ""},
  };
  for (const Case& c : cases) {
    auto got = typed_amount(c.text);
    // An empty expected value marks a text that must be refused. That includes 1e999999, which is
    // well formed but far too large.
    if (!*c.value) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, *Decimal::parse_scientific(c.value)) << c.text;
    }
  }
  // Compared as text too, so that the final zero is seen to survive.
  EXPECT_EQ(typed_amount(" $1,234.50 ")->to_string(), "1234.50");
}

TEST_F(Balances, SetBalancesMakesAStatementCheckableAndRefusesWithoutWriting) {
  StoredStatement s;
  s.file_name = "a.csv";
  s.format = "csv";
  s.rows = {{day("2024-01-02"), dec("-20.00"), "x", false}};
  const std::string id = put_statement(s);
  StoredStatement p = s;
  p.format = "pdf";
  const std::string pdf = put_statement(p);
  // Compared with the vault again after all the refusals, so a write by any of them would show.
  const auto before = vault_.items("statement");

  // The second case has two bad amounts and the error names the opening one, so that is read
  // first. Refused text is quoted as typed.
  struct Case {
    std::string id, opening, closing, error;
  } cases[] = {
      {pdf, "1", "2", "this statement's balances come from the PDF itself"},
      {id, "abc", "zzz", "\"abc\" isn't an amount like 1234.56"},
      {id, "1", " ", "\" \" isn't an amount like 1234.56"},
      {"nope", "1", "1", "no such statement"},
  };
  for (const Case& c : cases) {
    auto got = set_balances(vault_, c.id, c.opening, c.closing);
    ASSERT_FALSE(got.has_value()) << c.error;
    EXPECT_EQ(got.error().text(), c.error);
  }
  EXPECT_EQ(vault_.items("statement"), before);

  // The single row takes 20.00 out: 1,000.00 - 20.00 = 980, so the statement reconciles.
  auto got = set_balances(vault_, id, " $1,000.00", "980");
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->check, Check::reconciles);
  const StoredStatement stored = load(vault_, id).value();
  EXPECT_TRUE(stored.balances_entered);
  EXPECT_EQ(stored.opening->to_string(), "1000.00");
  EXPECT_EQ(stored.closing->to_string(), "980");
  EXPECT_EQ(stored.rows, s.rows);
  EXPECT_EQ(*got, stored.summary(id));
}

}  // namespace
}  // namespace vault_core::library
