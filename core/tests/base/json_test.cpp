/*
 * Checks how JSON is read into records, how records are written back, and the exact wording of
 * each refusal. The sample types declare their fields through `json_record` and their names
 * through `json_enum`, and the same declarations drive reading from text, reading from a parsed
 * Value, and writing. Text gives reasons that end in a line and column; a Value has lost its
 * places, so its reasons stop before them. Written text follows the declared field order, while a
 * Value sorts its keys. The last tests cover nesting depth, quoting and the text form of
 * floating-point numbers.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/quoted.h"

namespace vault_core {
namespace sample {

// A handful of records shaped like the ones the modules keep.
enum class Strategy { snowball, avalanche };
// The pointer parameter has no name and is never read; its type alone selects this overload. The
// first string is the type name that reasons show, as in `expected enum Strategy`.
constexpr auto json_enum(const Strategy*) {
  return json::enumeration<Strategy>("Strategy",
                                     {{Strategy::snowball, "snowball"}, {Strategy::avalanche, "avalanche"}});
}
enum class Ownership { mine, joint, theirs };
constexpr auto json_enum(const Ownership*) {
  return json::enumeration<Ownership>(
      "Ownership", {{Ownership::mine, "mine"}, {Ownership::joint, "joint"}, {Ownership::theirs, "theirs"}});
}
enum class Mode { fixed, last_month };
// The colon wording changes the refusal of an unknown name: it reads "expected one of: `fixed`,
// `last_month`" even for two names, where the default wording joins two names with "or".
constexpr auto json_enum(const Mode*) {
  return json::enumeration<Mode>("Mode", {{Mode::fixed, "fixed"}, {Mode::last_month, "last_month"}},
                                 json::Wording::colon);
}

struct Limit {
  std::string name;
  std::vector<std::string> categories;
  Decimal monthly;
  bool rollover = false;
  std::optional<std::string> rollover_since;
};
// The order of the fields here matters twice: it is the order in which they are written, and the
// order in which a record given as an array is filled. Moving a field would change both. A
// `defaulted` field may be absent when read but is still written, as `null` if it is an empty
// optional.
constexpr auto json_record(const Limit*) {
  using namespace json;
  return record<Limit>("Limit", field("name", &Limit::name), field("categories", &Limit::categories),
                       field("monthly", &Limit::monthly), field("rollover", &Limit::rollover, defaulted),
                       field("rollover_since", &Limit::rollover_since, defaulted));
}

struct Plan {
  std::vector<Limit> limits;
  std::optional<Decimal> debt_monthly;
  std::optional<Strategy> strategy;
  std::optional<Mode> mode;
  bool include_theirs = false;
};
// With every field defaulted, `{}` and `[]` are both complete plans.
constexpr auto json_record(const Plan*) {
  using namespace json;
  return record<Plan>("Plan", field("limits", &Plan::limits, defaulted),
                      field("debt_monthly", &Plan::debt_monthly, defaulted),
                      field("strategy", &Plan::strategy, defaulted), field("mode", &Plan::mode, defaulted),
                      field("include_theirs", &Plan::include_theirs, defaulted));
}

struct Account {
  std::string id;
  std::string name;
  std::optional<Ownership> ownership;
  std::string last4;
};
// An `omit_empty` field is left out of the output when it is an empty optional or an empty string,
// and it may be missing when read. That differs from `defaulted`, which still writes the field.
constexpr auto json_record(const Account*) {
  using namespace json;
  return record<Account>("Account", field("id", &Account::id), field("name", &Account::name),
                         field("ownership", &Account::ownership, omit_empty),
                         field("last4", &Account::last4, omit_empty));
}

// The widths are part of what is tested: 5000000000 fits `n` but is above the 32-bit limit of
// 4294967295, so as `r` it is refused.
struct KdfParams {
  std::uint64_t n = 0;
  std::uint32_t r = 0;
  std::uint32_t p = 0;
};
constexpr auto json_record(const KdfParams*) {
  using namespace json;
  return record<KdfParams>("KdfParams", field("n", &KdfParams::n), field("r", &KdfParams::r),
                           field("p", &KdfParams::p));
}

struct Header {
  std::uint64_t format = 0;
  std::string kdf;
  KdfParams kdf_params;
  std::string salt;
  std::optional<std::string> keychain_wrapped_key;
};
constexpr auto json_record(const Header*) {
  using namespace json;
  return record<Header>("Header", field("format", &Header::format), field("kdf", &Header::kdf),
                        field("kdf_params", &Header::kdf_params), field("salt", &Header::salt),
                        field("keychain_wrapped_key", &Header::keychain_wrapped_key, omit_empty));
}

struct Part {
  std::string category;
  Decimal amount;
};
// The name given to `record` need not match the C++ type; here it is `SplitPart` for `Part`.
constexpr auto json_record(const Part*) {
  using namespace json;
  return record<Part>("SplitPart", field("category", &Part::category), field("amount", &Part::amount));
}
// Both containers are sorted, so the written text does not depend on the order of insertion. Each
// pair in `gaps` becomes an array of exactly two elements.
struct Splits {
  std::map<std::string, std::vector<Part>> by_row;
  std::set<std::pair<std::string, std::string>> gaps;
};
constexpr auto json_record(const Splits*) {
  using namespace json;
  return record<Splits>("Splits", field("by_row", &Splits::by_row, defaulted),
                        field("gaps", &Splits::gaps, defaulted));
}

struct Goal {
  std::string name;
  Date by{};
};
constexpr auto json_record(const Goal*) {
  using namespace json;
  return record<Goal>("Goal", field("name", &Goal::name), field("by", &Goal::by));
}

}  // namespace sample

namespace {

using json::Value;

// Success becomes the marker "(read)", so accepted and refused inputs can share one table and be
// compared as plain strings.
template <class T>
std::string text_reason(std::string_view text) {
  auto r = json::read_text<T>(text);
  return r ? "(read)" : r.error().message;
}
template <class T>
std::string value_reason(const Value& v) {
  auto r = json::read_value<T>(v);
  return r ? "(read)" : r.error().message;
}

// `std::function` lets rows for different record types sit in one table, since each reader is a
// separate instance of the template.
struct Case {
  std::function<std::string(std::string_view)> read;
  std::string input;
  std::string reason;
};

// The column counts bytes consumed on the line. A wrong scalar is reported at its last byte: in
// `{"name":5}` the 5 is byte 9. A wrong array or object is reported before its opening bracket is
// consumed, so `{"name":[1]}` gives column 8. A missing field is reported at the closing brace,
// once it is certain that no more fields follow.
TEST(JsonRead, StoredTextGivesExactReasonsWithTheirPlace) {
  const auto limit = text_reason<sample::Limit>;
  const auto plan = text_reason<sample::Plan>;
  const auto account = text_reason<sample::Account>;
  const auto header = text_reason<sample::Header>;
  const auto splits = text_reason<sample::Splits>;
  // Some places need care. A repeated key is reported just before its colon, so a space after the
  // key moves the column from 34 to 35. An integer above the unsigned 64-bit range is taken as
  // floating point, which is why 99999999999999999999 is reported as `1e20`, whereas `1e400` is
  // too large even for that. In the `caf` row with a control character, the accented letter counts
  // as two bytes, which puts the fault at column 17.
  const Case cases[] = {
      // missing, duplicate, positional lengths
      {limit, "{}", "missing field `name` at line 1 column 2"},
      {limit, R"({"name":"a","monthly":"1"} )", "missing field `categories` at line 1 column 26"},
      {limit, R"({"name":"a","categories":[],"name":"b"})", "duplicate field `name` at line 1 column 34"},
      {limit, R"({"name":"a","categories":[],"name" :"b"})", "duplicate field `name` at line 1 column 35"},
      {limit, R"(["a",[]])", "invalid length 2, expected struct Limit with 5 elements at line 1 column 8"},
      {limit, R"(["a",[],"5",false,null,1])", "trailing characters at line 1 column 24"},
      {limit, R"(["a",[],"5",false,null,])", "trailing comma at line 1 column 24"},
      // wrong JSON types, each found value written its own way
      {limit, R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {limit, R"({"name":-5})", "invalid type: integer `-5`, expected a string at line 1 column 10"},
      {limit, R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {limit, R"({"name":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
      {limit, R"({"name":1.5})", "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
      {limit, R"({"name":6.0})", "invalid type: floating point `6.0`, expected a string at line 1 column 11"},
      {limit, R"({"name":1e300})", "invalid type: floating point `1e300`, expected a string at line 1 column 13"},
      {limit, R"({"name":[1]})", "invalid type: sequence, expected a string at line 1 column 8"},
      {limit, R"({"name":{}})", "invalid type: map, expected a string at line 1 column 8"},
      {limit, R"({"name":"a","categories":"x\ty"})",
       "invalid type: string \"x\\ty\", expected a sequence at line 1 column 31"},
      {limit, R"({"name":"a","categories":[],"monthly":true})",
       "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number at line 1 column 42"},
      {limit, R"({"name":"a","categories":[],"monthly":[]})",
       "invalid type: sequence, expected a Decimal type representing a fixed-point number at line 1 column 40"},
      {limit, R"({"name":"a","categories":[],"monthly":"abc"})",
       "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number at line 1 column 43"},
      {limit, R"({"name":"a","categories":[],"monthly":1e30})",
       "invalid value: floating point `1e30`, expected a Decimal type representing a fixed-point number at line 1 column 42"},
      {limit, R"({"name":"a","categories":[],"monthly":"1","rollover":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 59"},
      {plan, "null", "invalid type: null, expected struct Plan at line 1 column 4"},
      {plan, "5", "invalid type: integer `5`, expected struct Plan at line 1 column 1"},
      {plan, R"({"limits":{}})", "invalid type: map, expected a sequence at line 1 column 10"},
      {plan, R"({"limits":[5]})", "invalid type: integer `5`, expected struct Limit at line 1 column 12"},
      {plan, R"({"limits":[{}]})", "missing field `name` at line 1 column 13"},
      // enumerations
      {plan, R"({"strategy":"Avalanche"})",
       "unknown variant `Avalanche`, expected `snowball` or `avalanche` at line 1 column 23"},
      {plan, R"({"strategy":5})", "invalid type: integer `5`, expected enum Strategy at line 1 column 13"},
      {plan, R"({"strategy":{"snowbal":null}})",
       "unknown variant `snowbal`, expected `snowball` or `avalanche` at line 1 column 22"},
      {plan, R"({"strategy":{"snowball":1}})", "invalid type: integer `1`, expected unit at line 1 column 25"},
      {plan, R"({"mode":"weekly"})",
       "unknown variant `weekly`, expected one of: `fixed`, `last_month` at line 1 column 16"},
      {account, R"({"id":"a","name":"n","ownership":"Mine"})",
       "unknown variant `Mine`, expected one of `mine`, `joint`, `theirs` at line 1 column 39"},
      // integers
      {header, R"({"format":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 12"},
      {header, R"({"format":1,"kdf":"s","kdf_params":{"n":1,"r":5000000000,"p":1}})",
       "invalid value: integer `5000000000`, expected u32 at line 1 column 56"},
      {header, R"({"format":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 13"},
      {header, R"({"format":1e400})", "number out of range at line 1 column 15"},
      {header, R"({"format":99999999999999999999})",
       "invalid type: floating point `1e20`, expected u64 at line 1 column 30"},
      {header, "{\n  \"format\": 1,\n  \"kdf\": \"scrypt\",\n  \"kdf_params\": {\"n\": 1, \"r\": 8, \"p\": 1}\n}",
       "missing field `salt` at line 5 column 1"},
      {header, "{\n  \"format\": \"1\"\n}", "invalid type: string \"1\", expected u64 at line 2 column 15"},
      // maps and pairs
      {splits, R"({"by_row":{"a:1":5}})", "invalid type: integer `5`, expected a sequence at line 1 column 18"},
      {splits, R"({"gaps":[["2024-01"]]})", "invalid length 1, expected a tuple of size 2 at line 1 column 20"},
      // text that is not JSON
      {plan, "", "EOF while parsing a value at line 1 column 0"},
      {plan, "  \n ", "EOF while parsing a value at line 2 column 1"},
      {plan, "{", "EOF while parsing an object at line 1 column 1"},
      {plan, "{}x", "trailing characters at line 1 column 3"},
      {plan, R"({"limits":[],})", "trailing comma at line 1 column 14"},
      {plan, R"({"limits" []})", "expected `:` at line 1 column 11"},
      {plan, R"({"limits":[] "x":1})", "expected `,` or `}` at line 1 column 14"},
      {plan, R"({limits:[]})", "key must be a string at line 1 column 2"},
      {plan, R"({"x":[1,}])", "expected value at line 1 column 9"},
      {plan, R"({"x":tru})", "expected ident at line 1 column 9"},
      {plan, R"({"x":01})", "invalid number at line 1 column 7"},
      {plan, R"({"x":1.})", "invalid number at line 1 column 8"},
      {plan, R"({"x":"a)", "EOF while parsing a string at line 1 column 7"},
      {plan, R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {limit, R"({"name":"a\q"})", "invalid escape at line 1 column 12"},
      {limit, R"({"name":"\ud800"})", "unexpected end of hex escape at line 1 column 16"},
      {limit, R"({"name":"\u12x4"})", "invalid escape at line 1 column 14"},
      {limit, R"({"name":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {limit, R"({"name":"\ud83d\ude00","categories":[],"monthly":0})", "(read)"},
      {limit, "{\"name\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {limit, "{\"name\":\"a\xff\"}", "invalid unicode code point at line 1 column 12"},
      {limit, "{\"name\":\"\\n\xc3\"}", "invalid unicode code point at line 1 column 13"},
      {limit, "{\"name\":\"caf\xc3\xa9\\t\x02\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 17"},
      {limit, "{\"name\":\"caf\xc3\xa9\",\"categories\":[],\"monthly\":0}", "(read)"},
      {plan, "{\"x\":" + std::string(100000, '['), "EOF while parsing a list at line 1 column 100005"},
  };
  // The final row opens 100000 arrays inside an unknown member. The reason is the end of the text,
  // at column 5 + 100000, and not a depth limit, because skipping a member does not count its
  // nesting.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.reason) << c.input;
}

// Each lambda parses the text into a Value first, so the reader sees no positions. Arrays that are
// too long are also worded differently: six elements for the five fields of `Limit` give `invalid
// length 6, expected fewer elements in array`, where the text reader stops at the sixth with
// `trailing characters`.
TEST(JsonRead, ValuesGiveTheSameReasonsWithoutPlace) {
  const auto limit = [](const char* t) { return value_reason<sample::Limit>(Value::parse(t)); };
  const auto plan = [](const char* t) { return value_reason<sample::Plan>(Value::parse(t)); };
  // For integers the kind is checked before the range. `6.0` is a wrong type although it is whole,
  // while -3 and 4294967296, which is 2^32, are integers with a value out of range.
  const auto months = [](const char* t) { return value_reason<std::uint32_t>(Value::parse(t)); };
  // An optional accepts `null` as empty and passes anything else to the reader of the type inside
  // it, so 5 gives the plain string reason. The list reader below has no such allowance and
  // refuses `null`.
  const auto text = [](const char* t) { return value_reason<std::optional<std::string>>(Value::parse(t)); };
  const auto flag = [](const char* t) { return value_reason<std::optional<bool>>(Value::parse(t)); };
  const auto list = [](const char* t) { return value_reason<std::vector<std::string>>(Value::parse(t)); };
  // Each row holds a reader, then the input paired with its expected reason.
  const std::pair<std::function<std::string(const char*)>, std::pair<const char*, const char*>> cases[] = {
      {plan, {"null", "invalid type: null, expected struct Plan"}},
      {plan, {R"({"strategy":{"snowball":null,"avalanche":null}})",
              "invalid value: map, expected map with a single key"}},
      {plan, {R"({"mode":"weekly"})", "unknown variant `weekly`, expected one of: `fixed`, `last_month`"}},
      {limit, {R"({"name":"a"})", "missing field `categories`"}},
      {limit, {R"(["a",[],"1",false,null,1])", "invalid length 6, expected fewer elements in array"}},
      {limit, {R"(["a"])", "invalid length 1, expected struct Limit with 5 elements"}},
      {months, {"6", "(read)"}},
      {months, {"6.0", "invalid type: floating point `6.0`, expected u32"}},
      {months, {"-3", "invalid value: integer `-3`, expected u32"}},
      {months, {"4294967296", "invalid value: integer `4294967296`, expected u32"}},
      {months, {"null", "invalid type: null, expected u32"}},
      {text, {"null", "(read)"}},
      {text, {"5", "invalid type: integer `5`, expected a string"}},
      {flag, {R"("true")", "invalid type: string \"true\", expected a boolean"}},
      {list, {"null", "invalid type: null, expected a sequence"}},
      {list, {R"(["a",1])", "invalid type: integer `1`, expected a string"}},
  };
  for (const auto& [read, io] : cases) EXPECT_EQ(read(io.first), io.second) << io.first;
}

// One input mixes the accepted forms: a limit as an array, a limit as an object with an unknown
// nested member, and an enumeration as an object with one key whose value is `null`.
TEST(JsonRead, RecordsTakeDefaultsPositionalFormsAndOneKeyEnums) {
  auto plan = json::read_text<sample::Plan>(
      R"({"limits":[["Food",["Groceries"],700],{"name":"Bus","categories":[],"monthly":"12.50","rollover":true,
         "rollover_since":"March","extra":{"deep":[1,2,{"x":null}]}}],"strategy":{"snowball":null},"debt_monthly":null})");
  ASSERT_TRUE(plan) << plan.error().message;
  ASSERT_EQ(plan->limits.size(), 2u);
  // The first limit is an array of three elements for five fields. That is enough because the last
  // two are defaulted; stopping before `monthly` would be refused.
  EXPECT_EQ(plan->limits[0].monthly.to_string(), "700");
  EXPECT_FALSE(plan->limits[0].rollover);
  EXPECT_EQ(plan->limits[1].monthly.to_string(), "12.50");
  EXPECT_EQ(plan->limits[1].rollover_since, "March");
  EXPECT_EQ(plan->strategy, sample::Strategy::snowball);
  EXPECT_FALSE(plan->debt_monthly);

  EXPECT_TRUE(json::read_text<sample::Plan>("[]"));
  EXPECT_TRUE(json::read_value<sample::Plan>(Value::array()));

  // A map keeps the last of a repeated key; a record refuses it.
  auto splits = json::read_text<sample::Splits>(
      R"({"by_row":{"s:1":[{"category":"Dining","amount":1}],"s:1":[{"category":"Health","amount":"2.00"}]}})");
  ASSERT_TRUE(splits) << splits.error().message;
  // The second `s:1` replaces the first instead of adding to its list, so one part remains, and it
  // is the later one.
  ASSERT_EQ(splits->by_row.at("s:1").size(), 1u);
  EXPECT_EQ(splits->by_row.at("s:1")[0].category, "Health");
  EXPECT_EQ(splits->by_row.at("s:1")[0].amount.to_string(), "2.00");
}

// A string keeps the places it was written with, while a JSON number passes through its shortest
// digits and loses trailing zeros: `"700.50"` stays 700.50, but 700.50 becomes 700.5. Exponents
// are accepted in both forms.
TEST(JsonRead, DecimalsFromStringsAndNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"700", "700"},          {"\"700\"", "700"},     {"\"700.50\"", "700.50"},
      {"700.50", "700.5"},     {"19.99", "19.99"},     {"-0.10", "-0.1"},
      {"\"1.5e2\"", "150"},    {"1.5e2", "150"},       {"123456789012345678901234567", "123456789012345678901234567"},
      {"1e-7", "0.0000001"},   {"\"-3\"", "-3"},
  };
  for (auto [in, out] : cases) {
    auto d = json::read_text<Decimal>(in);
    ASSERT_TRUE(d) << in << ": " << d.error().message;
    EXPECT_EQ(d->to_string(), out) << in;
    // Just the 27-digit integer is longer than 20 characters. Read straight from text it keeps its
    // digits, so it is checked above, and the Value route is skipped for that row alone.
    if (std::string_view(in).size() > 20) continue;  // a JSON value holds a big integer as binary64
    auto v = json::read_value<Decimal>(Value::parse(in));
    ASSERT_TRUE(v) << in;
    EXPECT_EQ(v->to_string(), out) << in;
  }
}

// The stored form is looser than `parse_date`: `2025-2-3` is accepted here, and the write below
// pads it to `2025-02-03`. Faults inside the string are reported at its closing quote, not at the
// faulty character, so both impossible dates give column 29.
TEST(JsonRead, DatesAndArgumentLookup) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"g","by":"2025-02-28"})", "(read)"},
      {R"({"name":"g","by":"2025-2-3"})", "(read)"},
      {R"({"name":"g","by":"2025-02-30"})", "input is out of range at line 1 column 29"},
      {R"({"name":"g","by":"2025-13-01"})", "input is out of range at line 1 column 29"},
      {R"({"name":"g","by":"March"})", "input contains invalid characters at line 1 column 24"},
      {R"({"name":"g","by":"2025-03"})", "premature end of input at line 1 column 26"},
      {R"({"name":"g","by":"2025-03-01x"})", "trailing input at line 1 column 30"},
      {R"({"name":"g","by":20250301})", "invalid type: integer `20250301`, expected a formatted date string at line 1 column 25"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(text_reason<sample::Goal>(in), out) << in;
  auto g = json::read_text<sample::Goal>(R"({"name":"g","by":"2025-2-3"})");
  ASSERT_TRUE(g);
  EXPECT_EQ(json::to_text(*g), R"({"name":"g","by":"2025-02-03"})");

  const Value args = {{"months", 6}, {"name", "x"}};
  EXPECT_EQ(json::member(args, "months"), 6);
  // A missing key and a value that is not an object both give null instead of an error. The reader
  // that receives the null then decides: an optional takes it as empty, and a required string
  // refuses it with the usual type reason, as the last check here shows.
  EXPECT_TRUE(json::member(args, "missing").is_null());
  EXPECT_TRUE(json::member(Value::array({1, 2}), "months").is_null());
  EXPECT_EQ(value_reason<std::string>(json::member(Value(), "name")), "invalid type: null, expected a string");
}

TEST(JsonWrite, DeclaredOrderSortedAnswersAndOmittedFields) {
  auto plan = json::read_text<sample::Plan>(
      R"({"include_theirs":true,"limits":[{"monthly":700.50,"name":"Food","categories":["Groceries"],"x":1}]})");
  ASSERT_TRUE(plan);
  // The input had its keys in another order, a numeric amount and an unknown `x`. The output has
  // the declared order, the amount as a string and no `x`, and it spells out the defaulted fields
  // that were absent.
  EXPECT_EQ(json::to_text(*plan),
            R"({"limits":[{"name":"Food","categories":["Groceries"],"monthly":"700.5","rollover":false,)"
            R"("rollover_since":null}],"debt_monthly":null,"strategy":null,"mode":null,"include_theirs":true})");
  // The same record as a Value comes out sorted by key at each level, so `debt_monthly` is now
  // first.
  EXPECT_EQ(json::dump(json::to_value(*plan)),
            R"({"debt_monthly":null,"include_theirs":true,"limits":[{"categories":["Groceries"],"monthly":"700.5",)"
            R"("name":"Food","rollover":false,"rollover_since":null}],"mode":null,"strategy":null})");
  // Stored text reads back to the same bytes.
  auto again = json::read_text<sample::Plan>(json::to_text(*plan));
  ASSERT_TRUE(again);
  // Comparing the two texts shows that writing is stable: a record that is read and written again
  // without a change keeps its bytes.
  EXPECT_EQ(json::to_text(*again), json::to_text(*plan));

  sample::Account bare{"a", "Current", std::nullopt, ""};
  EXPECT_EQ(json::to_text(bare), R"({"id":"a","name":"Current"})");
  sample::Account full{"a", "Current", sample::Ownership::theirs, "1234"};
  EXPECT_EQ(json::to_text(full), R"({"id":"a","name":"Current","ownership":"theirs","last4":"1234"})");

  sample::Splits s;
  // Map keys are ordered as text, so `s:10` comes before `s:2` in the output below, since '1'
  // sorts before '2'.
  s.by_row["s:10"] = {{"Dining", *Decimal::parse("1.50")}};
  s.by_row["s:2"] = {{"Health", *Decimal::parse("2")}};
  s.gaps.insert({"2024-02", "Card"});
  EXPECT_EQ(json::to_text(s),
            R"({"by_row":{"s:10":[{"category":"Dining","amount":"1.50"}],"s:2":[{"category":"Health","amount":"2"}]},)"
            R"("gaps":[["2024-02","Card"]]})");
}

TEST(JsonWrite, HeaderIsIndentedWithoutFinalLineBreak) {
  sample::Header h{1, "scrypt", {32768, 8, 1}, "c2FsdA==", std::nullopt};
  // Two spaces are added for each level and no line break follows the last brace. A caller that
  // wants one has to add it.
  EXPECT_EQ(json::to_indented_text(h),
            "{\n  \"format\": 1,\n  \"kdf\": \"scrypt\",\n  \"kdf_params\": {\n    \"n\": 32768,\n"
            "    \"r\": 8,\n    \"p\": 1\n  },\n  \"salt\": \"c2FsdA==\"\n}");
  h.keychain_wrapped_key = "a2V5";
  auto text = json::to_indented_text(h);
  // This field is declared last, so setting it adds a line after `salt`, and the comma before it
  // shows that `salt` is no longer the final member.
  EXPECT_TRUE(text.ends_with(",\n  \"keychain_wrapped_key\": \"a2V5\"\n}")) << text;
  auto back = json::read_text<sample::Header>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(json::to_indented_text(*back), text);
}

// Each of the two invalid bytes, 0xFF and 0xFE, becomes its own U+FFFD, written as the bytes EF BF
// BD. The text and Value routes must give the same result.
TEST(JsonWrite, InvalidUtf8IsReplacedNotThrown) {
  sample::Account a{"a", std::string("bad\xff\xfe end"), std::nullopt, ""};
  EXPECT_EQ(json::to_text(a), "{\"id\":\"a\",\"name\":\"bad\xef\xbf\xbd\xef\xbf\xbd end\"}");
  EXPECT_EQ(json::dump(json::to_value(a)), "{\"id\":\"a\",\"name\":\"bad\xef\xbf\xbd\xef\xbf\xbd end\"}");
  // And such a value still reads as a request argument.
  Value v = {{"id", "a"}, {"name", std::string("x\xc3")}};
  auto back = json::read_value<sample::Account>(v);
  ASSERT_TRUE(back);
  // The name ended in 0xC3, the first byte of a two-byte character with nothing after it. It
  // becomes one replacement character when the record is read, so the record itself holds valid
  // UTF-8.
  EXPECT_EQ(back->name, "x\xef\xbf\xbd");
}

// The limit applies when building a whole Value: 127 nested arrays are accepted, and the 128th
// opening bracket is refused where it stands, at column 128.
TEST(JsonParse, NestingIsBounded) {
  const std::string deep127 = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(json::parse(deep127));
  const std::string deep128 = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(json::parse(deep128).error().message, "recursion limit exceeded at line 1 column 128");
  // A record skips an unknown member of any depth without recursion.
  const std::string skip = R"({"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  // With 200000 levels, a skip that called itself for each bracket could exhaust the stack. The
  // member is passed over and the plan still reads.
  EXPECT_TRUE(json::read_text<sample::Plan>(skip));
  auto parsed = json::parse(R"({"b":1,"a":[true,null,-2,2.5,"s"],"b":3})");
  ASSERT_TRUE(parsed);
  // A repeated key keeps its last value, and the keys come out sorted.
  EXPECT_EQ(json::dump(*parsed), R"({"a":[true,null,-2,2.5,"s"],"b":3})");
  auto ordered = json::parse_ordered(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(ordered);
  // Here the keys keep the order in which they first appeared. The second `b` changes the value in
  // place, so `b` stays ahead of `a`.
  EXPECT_EQ(json::dump(*ordered), R"({"b":3,"a":2})");
}

TEST(Quoted, EscapesLikeTheErrorTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"31/03/2024", "\"31/03/2024\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tn\nr\rz\0", 8), "\"t\\tn\\nr\\rz\\0\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"e\xcc\x81", "\"e\\u{301}\""},
      {"\xc2\xa0|\xe2\x80\x8b|\x7f", "\"\\u{a0}|\\u{200b}|\\u{7f}\""},
      {"'", "\"'\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quoted_form(in), out) << in;
}

// Whole numbers get `.0`, so that a reason shows them as floating point. The form changes between
// 1e15, written out in full, and 1e16, written with an exponent; small numbers change too, with
// 0.001234 written out and 1.234e-7 not. Negative zero keeps its sign.
TEST(JsonFloatText, ShortestDigitsInTheReasonForm) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"}, {6.0, "6.0"}, {-0.0, "-0.0"}, {1e300, "1e300"}, {1e16, "1e16"},
      {1e15, "1000000000000000.0"}, {0.001234, "0.001234"}, {1.234e-7, "1.234e-7"}, {123.456, "123.456"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(json::float_text(v), text) << v;
  // The plain form uses no exponent and adds no `.0`, so 1e21 prints as a one with 21 zeros.
  EXPECT_EQ(json::float_plain_text(1e21), "1000000000000000000000");
  EXPECT_EQ(json::float_plain_text(19.99), "19.99");
}

}  // namespace
}  // namespace vault_core
