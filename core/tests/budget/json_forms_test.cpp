/*
 * Pins the JSON forms of plans, merchant rules and splits. Stored text goes in through read_text
 * and out through to_text, with keys in a fixed record order and error messages that end in a line
 * and column. Values that are already parsed go in through read_value, which gives the same
 * reasons without a place, and answers go out through to_value and dump with sorted keys. Reading
 * settles only the shape of the data; whether a plan makes sense is left to problems(), called on
 * the record afterwards. Messages and texts are compared whole, so a changed word, column or key
 * order fails a test.
 */
#include "budget/json_forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vault_core::budget {
namespace {

// A successful read gives "(read)", so a case that should be refused but isn't fails with a clear
// difference.
template <class T>
std::string stored_reason(std::string_view text) {
  auto r = json::read_text<T>(text);
  return r ? "(read)" : r.error().message;
}

// Parsing and reading are two steps here. The prefix keeps text that isn't JSON at all apart from
// a value of the wrong shape, since only the second is under test.
template <class T>
std::string value_reason(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "(not JSON) " + v.error().message;
  auto r = json::read_value<T>(*v);
  return r ? "(read)" : r.error().message;
}

// A refusal comes back as text too, which lets one table hold both round trips and refusals.
template <class T>
std::string stored_round_trip(std::string_view text) {
  auto r = json::read_text<T>(text);
  return r ? json::to_text(*r) : "(refused) " + r.error().message;
}

// This wording is part of the messages checked in two tests, for every money field.
constexpr std::string_view kDecimal = "a Decimal type representing a fixed-point number";

TEST(BudgetJson, ReadingErrorsNameWhatWasWanted) {
  struct Case {
    std::function<std::string(std::string_view)> read;
    std::string input;
    std::string reason;
  };
  // The template instances become plain function pointers here, so each row of the table can name
  // its reader in one word.
  const auto plan = stored_reason<Plan>;
  const auto rules = stored_reason<MerchantRules>;
  const auto splits = stored_reason<Splits>;
  // The cases join this text to string literals with +, which needs a std::string rather than a
  // string_view.
  const std::string dec(kDecimal);
  // The column tells how far reading had come. A missing field is reported at the closing brace:
  // in the first limit without categories that brace is character 40. A repeated key is reported
  // at the end of its second name, before its value is read. A record given as a list fails at its
  // closing bracket when too short, and at the first surplus element when too long. If several
  // required fields are missing, the first in record order is named, so {"monthly":5} complains
  // about name and not categories.
  const Case cases[] = {
      {plan, R"(null)", "invalid type: null, expected struct Plan at line 1 column 4"},
      {plan, R"("plan")", "invalid type: string \"plan\", expected struct Plan at line 1 column 6"},
      {plan, R"({"limits":null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {plan, R"({"limits":[],"limits":[]})", "duplicate field `limits` at line 1 column 21"},
      {plan, R"({"limits":[{"name":"Food","monthly":"1"}]})",
       "missing field `categories` at line 1 column 40"},
      {plan, R"({"limits":[{"monthly":5}]})", "missing field `name` at line 1 column 24"},
      {plan, R"({"limits":[["Food",["Dining"]]]})",
       "invalid length 2, expected struct Limit with 5 elements at line 1 column 30"},
      {plan, R"({"limits":[["Food",["Dining"],"1",false,null,1]]})",
       "trailing characters at line 1 column 46"},
      {plan, R"({"limits":[{"name":"F","categories":[],"monthly":null}]})",
       "invalid type: null, expected " + dec + " at line 1 column 53"},
      {plan, R"({"limits":[{"name":"F","categories":[],"monthly":"7OO"}]})",
       "invalid value: string \"7OO\", expected " + dec + " at line 1 column 54"},
      {plan, R"({"debt_monthly":true})",
       "invalid type: boolean `true`, expected " + dec + " at line 1 column 20"},
      {plan, R"({"debt_monthly":[1]})",
       "invalid type: sequence, expected " + dec + " at line 1 column 17"},
      {plan, R"({"strategy":"Avalanche"})",
       "unknown variant `Avalanche`, expected `snowball` or `avalanche` at line 1 column 23"},
      {plan, R"({"income_mode":"weekly"})",
       "unknown variant `weekly`, expected one of `fixed`, `last_month`, `lowest_of_three` at line "
       "1 column 23"},
      {plan, R"({"include_theirs":null})",
       "invalid type: null, expected a boolean at line 1 column 22"},
      {plan, R"({"separate_income":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 21"},
      {plan, R"({"debts":[["Card","1"]]})",
       "invalid length 2, expected struct Debt with 4 elements at line 1 column 22"},
      {plan, R"({"debts":[{"name":"Card","balance":"1","apr":"2"}]})",
       "missing field `minimum` at line 1 column 49"},
      {plan, R"({"goals":[["Trip","debt","5"]]})",
       "invalid length 3, expected struct Goal with 5 elements at line 1 column 29"},
      {plan, R"({"goals":[{"name":"Trip","kind":"savings"}]})",
       "missing field `by` at line 1 column 42"},
      {plan, R"({"goals":[{"name":"Trip","kind":"savings","by":"2025-02-30"}]})",
       "input is out of range at line 1 column 59"},
      {plan, R"({"goals":[{"name":"Trip","kind":"savings","by":20250228}]})",
       "invalid type: integer `20250228`, expected a formatted date string at line 1 column 55"},
      {plan, R"({"goals":[{"name":"Trip","kind":5,"by":"2025-02-28"}]})",
       "invalid type: integer `5`, expected enum GoalKind at line 1 column 33"},
      {plan, "{\n\"limits\":[]\n,}", "trailing comma at line 3 column 2"},
      {plan,
       R"({"limits":[]})"
       "x",
       "trailing characters at line 1 column 14"},
      {rules, R"({"rules":[{"name":"Tesco"}]})", "missing field `match` at line 1 column 26"},
      {rules, R"({"rules":[[]]})",
       "invalid length 0, expected struct MerchantRule with 3 elements at line 1 column 12"},
      {rules, R"({"rules":[],"rules":[]})", "duplicate field `rules` at line 1 column 19"},
      {rules, R"({"history":[{"match":"abc"}]})",
       "invalid type: map, expected a sequence at line 1 column 12"},
      {rules, R"([1])", "invalid type: integer `1`, expected a sequence at line 1 column 2"},
      {splits, R"({"by_row":{"1:0":[{}]}})", "missing field `category` at line 1 column 20"},
      {splits, R"({"by_row":{"1:0":[{"amount":"1"}]}})",
       "missing field `category` at line 1 column 32"},
      {splits, R"({"by_row":{"1:0":[["Dining"]]}})",
       "invalid length 1, expected struct SplitPart with 2 elements at line 1 column 28"},
      {splits, R"({"by_row":{"1:0":[{"category":"Dining","amount":"1","amount":"2"}]}})",
       "duplicate field `amount` at line 1 column 60"},
      {splits, R"({"by_row":[]})", "invalid type: sequence, expected a map at line 1 column 10"},
  };
  // The input is printed on failure because the rows have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.input), c.reason) << c.input;
}

TEST(BudgetJson, RequestValuesGiveTheSameReasonsWithoutPlace) {
  struct Case {
    std::function<std::string(std::string_view)> read;
    std::string input;
    std::string reason;
  };
  // Two shapes are accepted besides the plain ones: an enumeration as an object with one key, such
  // as {"avalanche":null}, and a record as a list of its fields in order, such as ["Card",1,2,3].
  // A text field may be left out but not be null, so "category":null is refused. Money may come as
  // a number or as text, with an exponent too.
  const Case cases[] = {
      {value_reason<Plan>, "null", "invalid type: null, expected struct Plan"},
      {value_reason<Plan>, R"({"strategy":"Avalanche"})",
       "unknown variant `Avalanche`, expected `snowball` or `avalanche`"},
      {value_reason<Plan>, R"({"limits":[{"name":"F","monthly":1}]})",
       "missing field `categories`"},
      {value_reason<Plan>, R"({"strategy":{"avalanche":null},"limits":[]})", "(read)"},
      {value_reason<std::vector<Debt>>, "null", "invalid type: null, expected a sequence"},
      {value_reason<std::vector<Debt>>, R"([{"name":"Card","balance":"1","apr":19.99}])",
       "missing field `minimum`"},
      {value_reason<std::vector<Debt>>, R"([["Card",1,2,3]])", "(read)"},
      {value_reason<std::vector<MerchantRule>>, R"([{"match":7}])",
       "invalid type: integer `7`, expected a string"},
      {value_reason<std::vector<MerchantRule>>, R"([{"match":"abc","category":null}])",
       "invalid type: null, expected a string"},
      {value_reason<std::vector<SplitPart>>, R"([{"category":"Dining","amount":false}])",
       "invalid type: boolean `false`, expected " + std::string(kDecimal)},
      {value_reason<std::vector<SplitPart>>, R"([{"category":"Dining","amount":"1.5e1"}])",
       "(read)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.input), c.reason) << c.input;
}

TEST(BudgetJson, StoredTextRoundTripsByteForByte) {
  // The keys stand in record order, not sorted, and absent values are written as null instead of
  // being dropped. Stored text must come back in exactly this form.
  const std::string default_plan =
      R"({"limits":[],"separate_income":[],"debts":[],"debt_monthly":null,"strategy":null,)"
      R"("goals":[],"income_mode":null,"income_fixed":null,"include_theirs":false})";
  // Every field is set to something other than its default, so one that is lost in reading or
  // writing shows up. The values also cover escaped characters, a negative amount, trailing zeros,
  // a leap day and a rollover_since that is no month number.
  const std::string full_plan =
      R"({"limits":[{"name":"Food","categories":["Groceries","Dining"],"monthly":"700.50",)"
      R"("rollover":true,"rollover_since":"March"},{"name":"Caf\u00e9 \"tab\"","categories":)"
      R"(["Dining"],"monthly":"-0.5","rollover":false,"rollover_since":null}],)"
      R"("separate_income":["Lodger"],"debts":[{"name":"Card","balance":"1200.00","apr":"19.99",)"
      R"("minimum":"25"}],"debt_monthly":"300","strategy":"snowball","goals":[{"name":"Trip",)"
      R"("kind":"savings","target":"1000","by":"2028-02-29","account":"Savings"}],)"
      R"("income_mode":"lowest_of_three","income_fixed":"2500.10","include_theirs":true})";
  // Writing puts out the accented letter as its two UTF-8 bytes instead of an escape, while the
  // quotes stay escaped. The 9 is the length of the text being replaced: three letters and the six
  // characters of the escape.
  const std::string written_full = [&] {
    std::string s = full_plan;
    s.replace(s.find(R"(Caf\u00e9)"), 9, "Caf\xC3\xA9");
    return s;
  }();
  struct Case {
    std::function<std::string(std::string_view)> round_trip;
    std::string input;
    std::string written;
  };
  const auto plan = stored_round_trip<Plan>;
  const auto rules = stored_round_trip<MerchantRules>;
  const auto splits = stored_round_trip<Splits>;
  // An empty list is read as a record with all fields at their defaults, just like an empty
  // object. The 27-digit balance exceeds 64-bit integers and the exact range of a double, so it
  // survives only if the number is taken from its digits; 1.5e2 becomes 150 while 700.50 keeps its
  // zero. A short goal is refused as long as its date is missing, since by is the fourth element;
  // only account after it may be left off. Row ids sort as text, which puts "10:3" before "2:0".
  const Case cases[] = {
      {plan, "{}", default_plan},
      {plan, "[]", default_plan},
      {plan, " { } ", default_plan},
      {plan, default_plan, default_plan},
      {plan, full_plan, written_full},
      {plan, written_full, written_full},
      // Keys in any order, unknown keys dropped, null for none, one-key enumerations.
      {plan,
       R"({"include_theirs":false,"colour":{"a":[1,{"b":null}]},"strategy":{"avalanche":null},)"
       R"("income_mode":null})",
       R"({"limits":[],"separate_income":[],"debts":[],"debt_monthly":null,)"
       R"("strategy":"avalanche","goals":[],"income_mode":null,"income_fixed":null,)"
       R"("include_theirs":false})"},
      // Money keeps the places it was read with; numbers are read from their digits.
      {plan,
       R"({"limits":[{"name":"A","categories":["Dining"],"monthly":700},)"
       R"({"name":"B","categories":["Housing"],"monthly":"700"},)"
       R"({"name":"C","categories":["Health"],"monthly":"700.50"},)"
       R"({"name":"D","categories":["Travel"],"monthly":"1.5e2"}],)"
       R"("debts":[["Card",123456789012345678901234567,19.99,25.5]]})",
       R"({"limits":[{"name":"A","categories":["Dining"],"monthly":"700","rollover":false,)"
       R"("rollover_since":null},{"name":"B","categories":["Housing"],"monthly":"700",)"
       R"("rollover":false,"rollover_since":null},{"name":"C","categories":["Health"],)"
       R"("monthly":"700.50","rollover":false,"rollover_since":null},{"name":"D",)"
       R"("categories":["Travel"],"monthly":"150","rollover":false,"rollover_since":null}],)"
       R"("separate_income":[],"debts":[{"name":"Card","balance":"123456789012345678901234567",)"
       R"("apr":"19.99","minimum":"25.5"}],"debt_monthly":null,"strategy":null,"goals":[],)"
       R"("income_mode":null,"income_fixed":null,"include_theirs":false})"},
      // A goal without target or account takes zero and the empty text; positional goals.
      {plan,
       R"({"goals":[{"by":"2026-01-31","kind":"debt","name":"Loan"},["Car","savings","5"],)"
       R"(["Car","savings","5","2026-12-01"]]})",
       "(refused) invalid length 3, expected struct Goal with 5 elements at line 1 column 79"},
      {plan,
       R"({"goals":[{"by":"2026-01-31","kind":"debt","name":"Loan"},["Car","savings","5","2026-12-01"]]})",
       R"({"limits":[],"separate_income":[],"debts":[],"debt_monthly":null,"strategy":null,)"
       R"("goals":[{"name":"Loan","kind":"debt","target":"0","by":"2026-01-31","account":""},)"
       R"({"name":"Car","kind":"savings","target":"5","by":"2026-12-01","account":""}],)"
       R"("income_mode":null,"income_fixed":null,"include_theirs":false})"},
      {rules, "{}", R"({"rules":[],"history":[]})"},
      {rules, "[]", R"({"rules":[],"history":[]})"},
      {rules,
       R"({"rules":[{"match":"tesco"},["cafe","Cafe"]],"history":[[],[["abc","","Dining"]]]})",
       R"({"rules":[{"match":"tesco","name":"","category":""},{"match":"cafe","name":"Cafe",)"
       R"("category":""}],"history":[[],[{"match":"abc","name":"","category":"Dining"}]]})"},
      {splits, "{}", R"({"by_row":{},"history":[]})"},
      {splits, "[]", R"({"by_row":{},"history":[]})"},
      // Row ids come out in byte order; a row id given twice keeps its last parts.
      {splits,
       R"({"by_row":{"2:0":[{"category":"Dining","amount":"12.50"}],"10:3":[["Health",5]],)"
       R"("2:0":[{"amount":1,"category":"Housing"},{"category":"Health","amount":"2.000"}]},)"
       R"("history":[{},{"1:0":[]}]})",
       R"({"by_row":{"10:3":[{"category":"Health","amount":"5"}],"2:0":[{"category":"Housing",)"
       R"("amount":"1"},{"category":"Health","amount":"2.000"}]},"history":[{},{"1:0":[]}]})"},
  };
  // Texts are compared, not records, because two records can be equal while their amounts are
  // written with different decimal places.
  for (const Case& c : cases) EXPECT_EQ(c.round_trip(c.input), c.written) << c.input;
}

TEST(BudgetJson, ReadValuesAreTheRecordsFields) {
  // The debt has a negative balance and the goal neither amount nor account. Reading accepts both,
  // so the faults can only come from problems() further down.
  auto plan = json::read_text<Plan>(
      R"({"limits":[{"name":"Food","categories":["Dining"],"monthly":700,"rollover_since":"March"}],)"
      R"("debts":[{"name":"Card","balance":"-5","apr":19.99,"minimum":"0"}],"strategy":"snowball",)"
      R"("goals":[{"name":"Trip","kind":"savings","by":"2026-08-01"}],"income_mode":"last_month"})");
  // The checks below read through the result, so the test stops here if reading failed, and prints
  // the reason.
  ASSERT_TRUE(plan) << plan.error().message;
  ASSERT_EQ(plan->limits.size(), 1u);
  EXPECT_EQ(plan->limits[0].monthly, Decimal::from_int(700));
  EXPECT_EQ(plan->limits[0].rollover_since, "March");
  EXPECT_FALSE(plan->limits[0].rollover);
  EXPECT_EQ(plan->debts[0].apr, *Decimal::parse("19.99"));
  // The number 19.99 has no exact binary form. Getting the same text back shows that it did not
  // pass through a double on the way.
  EXPECT_EQ(plan->debts[0].apr.to_string(), "19.99");
  EXPECT_EQ(plan->strategy, Strategy::snowball);
  EXPECT_EQ(plan->income_mode, IncomeMode::last_month);
  EXPECT_EQ(plan->goals[0].by, *make_date(2026, 8, 1));
  // The goal gave neither target nor account. Both have plain defaults, zero and empty text, so
  // later code sees no difference between a field left out and one given as such.
  EXPECT_TRUE(plan->goals[0].target.is_zero());
  EXPECT_EQ(plan->goals[0].account, "");
  EXPECT_FALSE(plan->include_theirs);
  // Read records go on to the checks as they came.
  EXPECT_EQ(plan->problems(),
            (std::vector<std::string>{
                "'Card': amounts can't be negative",
                "'Trip': a savings goal needs an amount and the account it's saved in"}));

  // An empty list is a valid value for a required field, so reading passes; leaving out the key
  // would already be refused while reading. The rule that a limit needs a category belongs to the
  // checks.
  auto empty_categories =
      json::read_text<Plan>(R"({"limits":[{"name":"Food","categories":[],"monthly":"10"}]})");
  ASSERT_TRUE(empty_categories);
  EXPECT_EQ(empty_categories->problems(),
            std::vector<std::string>{"'Food': choose at least one category"});
}

TEST(BudgetJson, AnswersHaveSortedKeysAndNullForAbsentRecords) {
  // The same empty plan is written here with sorted keys, whereas to_text puts limits first. The
  // two forms serve different readers and must not be swapped.
  EXPECT_EQ(json::dump(json::to_value(Plan{})),
            R"({"debt_monthly":null,"debts":[],"goals":[],"include_theirs":false,)"
            R"("income_fixed":null,"income_mode":null,"limits":[],"separate_income":[],)"
            R"("strategy":null})");
  // Amounts are written as text with their decimal places, so 700.50 keeps its last zero, which a
  // JSON number would not promise.
  Limit limit{"Food", {"Dining"}, *Decimal::parse("700.50"), true, "2025-03"};
  EXPECT_EQ(json::dump(json::to_value(limit)),
            R"({"categories":["Dining"],"monthly":"700.50","name":"Food","rollover":true,)"
            R"("rollover_since":"2025-03"})");
  std::vector<Debt> debts{
      {"Card", *Decimal::parse("10.00"), *Decimal::parse("19.99"), Decimal::from_int(5)}};
  EXPECT_EQ(json::dump(json::to_value(debts)),
            R"([{"apr":"19.99","balance":"10.00","minimum":"5","name":"Card"}])");

  // An optional without a record becomes a bare null, which a caller can tell from a record that
  // is present but empty.
  EXPECT_EQ(json::dump(json::to_value(std::optional<MerchantRules>{})), "null");
  MerchantRules rules;
  // Replacing the rules puts the list they had before into history. That list was empty, hence the
  // single empty list in the text below.
  rules.replace({{"cafe", "Cafe", ""}});
  EXPECT_EQ(json::dump(json::to_value(std::optional<MerchantRules>{rules})),
            R"({"history":[[]],"rules":[{"category":"","match":"cafe","name":"Cafe"}]})");

  EXPECT_EQ(json::dump(json::to_value(std::optional<std::vector<SplitPart>>{})), "null");
  // An amount read as 12.50 keeps two places, while one made from the integer 3 has none; both go
  // out as they are.
  std::vector<SplitPart> parts{{"Dining", *Decimal::parse("12.50")},
                               {"Health", Decimal::from_int(3)}};
  EXPECT_EQ(json::dump(json::to_value(std::optional<std::vector<SplitPart>>{parts})),
            R"([{"amount":"12.50","category":"Dining"},{"amount":"3","category":"Health"}])");
  Splits splits;
  // Setting a row's parts also records the state before it. No row had been split until now, so
  // history holds one empty map.
  splits.set("1:0", parts);
  EXPECT_EQ(json::dump(json::to_value(std::optional<Splits>{splits})),
            R"({"by_row":{"1:0":[{"amount":"12.50","category":"Dining"},)"
            R"({"amount":"3","category":"Health"}]},"history":[{}]})");
}

}  // namespace
}  // namespace vault_core::budget
