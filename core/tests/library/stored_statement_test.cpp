/*
 * Checks a stored statement's JSON form, the summary worked out from its rows and balances, and
 * its conversion to and from the model types. The record kStored serves twice: the round trip
 * reads it whole, and the refusal cases each change one place in a copy of it. The other tests
 * build small statements in memory. Amounts are mostly compared as text, so the number of decimal
 * places is checked along with the value.
 */
#include "library/stored_statement.h"

#include <gtest/gtest.h>

#include "library/statements.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

// The keys stand in the writer's own order and without spaces, because the round trip compares
// whole texts. Editing this record can break the refusal cases, which search it for exact pieces.
const std::string kStored =
    R"({"file_name":"March.PDF","format":"pdf","kind":"card","account":"B",)"
    R"("period_start":"2024-03-01","period_end":null,"opening":"100.00","closing":null,)"
    R"("balances_entered":true,"warnings":["w1","w2"],)"
    R"("rows":[{"date":"2024-03-02","amount":"-12.50","description":"Caf\u00e9 \"A\"","is_check":false},)"
    R"({"date":"2024-03-03","amount":"7","description":"","is_check":true}]})";

TEST(StoredStatement, WritesAndReadsBackByteForByte) {
  StoredStatement s;
  s.file_name = "March.PDF";
  s.format = "pdf";
  s.kind = Kind::card;
  s.account = "B";
  s.period_start = day("2024-03-01");
  s.opening = dec("100.00");
  s.balances_entered = true;
  s.warnings = {"w1", "w2"};
  s.rows = {{day("2024-03-02"), dec("-12.50"), "Caf\xc3\xa9 \"A\"", false},
            {day("2024-03-03"), dec("7"), "", true}};
  // The writer leaves non-ASCII as it is; the reader takes the escaped form too.
  std::string expected = kStored;
  expected.replace(expected.find("\\u00e9"), 6, "\xc3\xa9");
  EXPECT_EQ(s.to_text(), expected);

  auto back = StoredStatement::from_text(kStored);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->to_text(), expected);
  // Compared as text, "100.00" differs from "100", so these lines show that trailing zeros survive
  // the reading.
  EXPECT_EQ(back->rows[0].amount.to_string(), "-12.50");
  EXPECT_EQ(back->opening->to_string(), "100.00");
}

// Both period dates and both balances are left out, the keys come in another order, and a blank
// follows the closing brace; none of that may stop the reading.
TEST(StoredStatement, OptionalKeysMayBeMissingAndUnknownKeysAreIgnored) {
  auto s = StoredStatement::from_text(
      R"({"extra":[1,{"x":2}],"rows":[],"warnings":[],"balances_entered":false,"account":"",)"
      R"("kind":"deposit","format":"csv","file_name":"a.csv"} )");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_FALSE(s->period_start || s->period_end || s->opening || s->closing);
}

TEST(StoredStatement, RefusesRecordsThatAreNotExactlyOne) {
  struct Case {
    std::string from, to;  // the change made to the good record
    std::string reason;    // part of the reader's message
  } cases[] = {
      {R"("kind":"card")", R"("kind":"card","kind":"card")", "duplicate field `kind`"},
      // Out of order, then again in its declared place.
      {R"("format":"pdf","kind":"card")", R"("kind":"card","format":"pdf","kind":"card")",
       "duplicate field `kind`"},
      {R"("balances_entered":true,)", "", "missing field `balances_entered`"},
      {R"("kind":"card")", R"("kind":"savings")", "unknown variant `savings`"},
      {R"("opening":"100.00")", R"("opening":true)", "invalid type: boolean `true`"},
      {R"(,"is_check":true)", "", "missing field `is_check`"},
      {R"(}]})", R"(}]}x)", "trailing characters"},
  };
  for (const Case& c : cases) {
    // A piece that kStored does not contain would make rfind give npos and replace throw
    // std::out_of_range, so each `from` must match the record to the letter.
    std::string text = kStored;
    text.replace(text.rfind(c.from), c.from.size(), c.to);
    auto s = StoredStatement::from_text(text);
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_NE(s.error().message.find(c.reason), std::string::npos) << s.error().message;
  }
}

struct Expect {
  Check check;
  const char* difference;  // "" for null
  const char* expected_closing;
};

// A deposit account should close at opening plus the sum of the rows, a card at opening minus it:
// 100.00 with rows of 50 and -20 gives 130.00 or 70.00. The difference is the stated closing less
// that figure, so a card closing at 130.00 shows a gap of 60.00. With one balance absent, both
// figures stay null.
TEST(Summary, ReconcilesExactly) {
  struct Case {
    Kind kind;
    const char* opening;  // "" for absent
    const char* closing;
    std::vector<const char*> amounts;
    Expect want;
  } cases[] = {
      {Kind::deposit, "100.00", "130.00", {"50", "-20"}, {Check::reconciles, "0.00", "130.00"}},
      {Kind::deposit, "100.00", "130.01", {"50", "-20"}, {Check::gap, "0.01", "130.00"}},
      {Kind::card, "100.00", "70.00", {"50", "-20"}, {Check::reconciles, "0.00", "70.00"}},
      {Kind::card, "100.00", "130.00", {"50", "-20"}, {Check::gap, "60.00", "70.00"}},
      {Kind::deposit, "", "130.00", {"50", "-20"}, {Check::not_checkable, "", ""}},
      {Kind::deposit, "100.00", "", {"50", "-20"}, {Check::not_checkable, "", ""}},
      {Kind::deposit, "5", "5.0", {}, {Check::reconciles, "0.0", "5.0"}},
      {Kind::deposit, "5", "6", {}, {Check::gap, "1", "5"}},
  };
  for (const Case& c : cases) {
    StoredStatement s;
    s.kind = c.kind;
    // An empty literal starts with its terminating zero, so this test leaves the balance unset.
    if (*c.opening) s.opening = dec(c.opening);
    if (*c.closing) s.closing = dec(c.closing);
    for (const char* a : c.amounts) s.rows.push_back({day("2024-01-01"), dec(a), "x", false});
    const Summary sum = s.summary("id1");
    SCOPED_TRACE(std::string(c.opening) + " -> " + c.closing);
    EXPECT_EQ(sum.check, c.want.check);
    EXPECT_EQ(sum.difference ? sum.difference->to_string() : "", c.want.difference);
    EXPECT_EQ(sum.expected_closing ? sum.expected_closing->to_string() : "",
              c.want.expected_closing);
  }
}

// Money in is 50.00 + 0.00 + 1.255 = 51.255, unrounded; money out keeps its minus sign. The zero
// row changes neither sum but still counts among the four rows.
TEST(Summary, JsonFormHasSortedKeysAndExactSums) {
  StoredStatement s;
  s.file_name = "a.csv";
  s.format = "csv";
  s.warnings = {"w"};
  s.rows = {{day("2024-01-02"), dec("50.00"), "in", false},
            {day("2024-01-03"), dec("0.00"), "zero", false},
            {day("2024-01-04"), dec("-20.5"), "out", false},
            {day("2024-01-05"), dec("1.255"), "in", false}};
  EXPECT_EQ(json::dump(json::to_value(s.summary("abc"))),
            R"({"account":"","balances_entered":false,"check":"not_checkable","closing":null,)"
            R"("difference":null,"expected_closing":null,"file_name":"a.csv","format":"csv",)"
            R"("id":"abc","kind":"deposit","money_in":"51.255","money_out":"-20.5",)"
            R"("opening":null,"period_end":null,"period_start":null,"rows":4,"warnings":["w"]})");

  StoredStatement empty;
  const Summary e = empty.summary("x");
  EXPECT_EQ(e.money_in.to_string(), "0");
  EXPECT_EQ(e.money_out.to_string(), "0");
  EXPECT_EQ(e.rows, 0u);
}

// The account, period start, warnings and description are set here only to show that as_model
// drops them.
TEST(StoredStatement, ModelFormCarriesAmountsDatesAndChequesOnly) {
  StoredStatement s;
  s.kind = Kind::card;
  s.account = "A";
  s.period_start = day("2024-01-01");
  s.closing = dec("3");
  s.warnings = {"w"};
  s.rows = {{day("2024-01-02"), dec("-1.50"), "desc", true}};
  const model::Statement m = s.as_model();
  ASSERT_EQ(m.transactions.size(), 1u);
  EXPECT_EQ(m.transactions[0].amount.to_string(), "-1.50");
  EXPECT_EQ(m.transactions[0].date, day("2024-01-02"));
  EXPECT_TRUE(m.transactions[0].is_check);
  EXPECT_EQ(m.transactions[0].description, "");
  EXPECT_EQ(m.format, "stored");
  EXPECT_EQ(m.kind, Kind::card);
  EXPECT_EQ(m.account, "");
  EXPECT_TRUE(m.warnings.empty());
  EXPECT_FALSE(m.period_start);
  EXPECT_EQ(m.closing, dec("3"));

  // In the other direction the description is kept, while the bank's category is left out of the
  // row.
  model::Transaction t;
  t.description = "shop";
  t.bank_category = "Groceries";
  t.amount = dec("-2.00");
  t.date = day("2024-02-02");
  EXPECT_EQ(StoredStatement::from_model({t}),
            (std::vector<Row>{{day("2024-02-02"), dec("-2.00"), "shop", false}}));
}

}  // namespace
}  // namespace vault_core::library
