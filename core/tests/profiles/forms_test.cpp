/*
 * Checks the two JSON forms of a profile document: the stored text, with fields in declared order,
 * and the json::Value, with sorted keys. sample() builds a Doc with both filled and absent fields,
 * which is written in each form and read back to an equal Doc. Most failure cases take the text of
 * an empty document, change one part of it and compare the whole error message. Errors from text
 * end in a line and column, while errors from a value carry no position.
 */
#include <gtest/gtest.h>

#include <string>

#include "profiles/forms.h"

#include "base/strings.h"

namespace vault_core::profiles {
namespace {

using O = Ownership;
using P = Purpose;

// Empty and absent differ here: the agent of "mum" is an empty string and gets written, while "me"
// has no agent and the field is left out. Statements and gaps are listed out of order, so the
// written text shows that they are sorted.
Doc sample() {
  Doc d;
  d.profiles = {
      {"me", ProfileKind::me, "Me", {}, {}, {}, {}},
      {"mum", ProfileKind::poa, "Mum", {"Mum", "Ann"}, "Mum", "", "2020-01-01"},
  };
  d.accounts = {
      {"chq", "Cheque", "", "me", {}, {}, "", ""},
      {"sav", "Savings", "savings", "mum", O::theirs, P::personal, "Bank", "1234"},
  };
  d.statement_account = {{"s2", "sav"}, {"s1", "chq"}};
  // Keys sort as text and not by number, so s1:10 comes before s1:2 in the output.
  d.overrides = {{"s1:2", Override{{}, {}, "only a note"}},
                 {"s1:10", Override{O::joint, P::business, ""}},
                 {"s1:3", Override{}}};
  // nullopt in before is written as null, which keeps it apart from an empty Override, written as
  // {}.
  d.history = {Change{1, "tag", Override{O::joint, {}, ""},
                      {{"s1:10", std::nullopt}, {"s1:2", Override{{}, {}, "n"}}}, true}};
  d.known_gaps = {{"2024-02", "Savings"}, {"2024-01", "Zed"}, {"2024-01", "Cheque"}};
  return d;
}

// Empty strings follow two rules: account_type is written even when empty, but an empty
// institution, last4 or note is omitted, as is an absent optional. An override with nothing set
// still keeps its key, with {} as its value.
TEST(ProfilesForms, StoredFormIsCompactInDeclaredOrder) {
  EXPECT_EQ(to_stored(Doc{}),
            R"({"version":1,"profiles":[],"accounts":[],"statement_account":{},"overrides":{},)"
            R"("history":[],"known_gaps":[]})");
  EXPECT_EQ(
      to_stored(sample()),
      R"({"version":1,"profiles":[)"
      R"({"id":"me","kind":"me","label":"Me","people":[]},)"
      R"({"id":"mum","kind":"poa","label":"Mum","people":["Mum","Ann"],"principal":"Mum",)"
      R"("agent":"","authority_from":"2020-01-01"}],)"
      R"("accounts":[{"id":"chq","name":"Cheque","account_type":"","profile":"me"},)"
      R"({"id":"sav","name":"Savings","account_type":"savings","profile":"mum",)"
      R"("ownership":"theirs","purpose":"personal","institution":"Bank","last4":"1234"}],)"
      R"("statement_account":{"s1":"chq","s2":"sav"},)"
      R"("overrides":{"s1:10":{"ownership":"joint","purpose":"business"},"s1:2":{"note":"only a note"},"s1:3":{}},)"
      R"("history":[{"seq":1,"what":"tag","set":{"ownership":"joint"},)"
      R"("before":{"s1:10":null,"s1:2":{"note":"n"}},"undone":true}],)"
      R"("known_gaps":[["2024-01","Cheque"],["2024-01","Zed"],["2024-02","Savings"]]})");
}

// The value form omits the same fields as the stored form but orders the rest alphabetically at
// every level, so the two texts differ for the same data.
TEST(ProfilesForms, ValueFormSortsItsKeys) {
  const json::Value v = to_value(sample());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"accounts", "history", "known_gaps", "overrides",
                                            "profiles", "statement_account", "version"}));
  EXPECT_EQ(v["accounts"][1].dump(),
            R"({"account_type":"savings","id":"sav","institution":"Bank","last4":"1234",)"
            R"("name":"Savings","ownership":"theirs","profile":"mum","purpose":"personal"})");
  EXPECT_EQ(v["history"][0].dump(),
            R"({"before":{"s1:10":null,"s1:2":{"note":"n"}},"seq":1,"set":{"ownership":"joint"},)"
            R"("undone":true,"what":"tag"})");
  // The absent principal and authority_from are dropped, while the agent, present but empty,
  // stays.
  EXPECT_EQ(json::to_value(Profile{"j", ProfileKind::joint, "", {"A", "B"}, {}, "", {}}).dump(),
            R"({"agent":"","id":"j","kind":"joint","label":"","people":["A","B"]})");
  EXPECT_EQ(json::to_value(Override{}).dump(), "{}");
}

}  // namespace
}  // namespace vault_core::profiles

namespace vault_core::profiles {
namespace {

// This text is 108 characters long and the columns expected below depend on it: an "x" added at
// its end is reported at column 109.
constexpr const char* kEmpty =
    R"({"version":1,"profiles":[],"accounts":[],"statement_account":{},"overrides":{},)"
    R"("history":[],"known_gaps":[]})";

// `text` with `from` replaced by `to` (once).
std::string with(std::string text, std::string_view from, std::string_view to) {
  // The first match is the one replaced, so with "}" in a flat object the new fields go in just
  // before its closing brace. When nothing matches, the test is marked as failed but runs on with
  // the text unchanged.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Comparing whole Docs rather than texts also covers the fields that writing omits, which must
// come back as absent or empty.
TEST(ProfilesForms, RoundTripsBothForms) {
  const Doc d = sample();
  const auto stored = from_stored(to_stored(d));
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_EQ(*stored, d);
  const auto valued = json::read_value<Doc>(to_value(d));
  ASSERT_TRUE(valued.has_value()) << valued.error().message;
  EXPECT_EQ(*valued, d);
  // An absent `before` entry survives as absent, not as an empty override.
  EXPECT_EQ(stored->history[0].before.at("s1:10"), std::nullopt);
}

// Unknown fields are skipped with everything nested in them, null stands for an absent optional,
// and a missing people, account_type, undone or known_gaps takes its empty or false default.
// Writing the result back gives the normal form: the unknown fields are gone, and those four
// defaults are spelled out.
TEST(ProfilesForms, StoredReadingFillsDefaultsAndDropsUnknownFields) {
  const std::string text =
      R"({"version":1,"extra":{"deep":[1,{"x":null}]},"profiles":[{"id":"p","kind":"poa",)"
      R"("label":"P","principal":null,"agent":"A","authority_from":null,"more":1}],)"
      R"("accounts":[{"id":"a","name":"A","profile":"p","ownership":null,"purpose":"business"}],)"
      R"("statement_account":{"s":"x","s":"a"},"overrides":{"s:0":{"note":"n","z":true}},)"
      R"("history":[{"seq":2,"what":"w","set":{},"before":{"s:0":null}}]})";
  const auto d = from_stored(text);
  ASSERT_TRUE(d.has_value()) << d.error().message;
  EXPECT_EQ(d->profiles[0], (Profile{"p", ProfileKind::poa, "P", {}, {}, "A", {}}));
  EXPECT_EQ(d->accounts[0], (Account{"a", "A", "", "p", {}, Purpose::business, "", ""}));
  EXPECT_EQ(d->statement_account.at("s"), "a");  // a repeated map key: the last one holds
  Change change;
  change.seq = 2;
  change.what = "w";
  change.before["s:0"] = std::nullopt;
  EXPECT_EQ(d->history[0], change);
  EXPECT_TRUE(d->known_gaps.empty());
  EXPECT_EQ(to_stored(*d),
            R"({"version":1,"profiles":[{"id":"p","kind":"poa","label":"P","people":[],)"
            R"("agent":"A"}],"accounts":[{"id":"a","name":"A","account_type":"","profile":"p",)"
            R"("purpose":"business"}],"statement_account":{"s":"a"},)"
            R"("overrides":{"s:0":{"note":"n"}},"history":[{"seq":2,"what":"w","set":{},)"
            R"("before":{"s:0":null},"undone":false}],"known_gaps":[]})");

  // Gaps come back sorted by month and then by name, and the pair given twice is held once, so the
  // order and the repeats of the input text are lost.
  const auto gaps = from_stored(with(
      kEmpty, R"("known_gaps":[])",
      R"("known_gaps":[["2024-02","B"],["2024-01","Z"],["2024-02","B"],["2024-01","A"]])"));
  ASSERT_TRUE(gaps.has_value()) << gaps.error().message;
  EXPECT_EQ(to_stored(*gaps), with(kEmpty, R"("known_gaps":[])",
                                   R"("known_gaps":[["2024-01","A"],["2024-01","Z"],)"
                                   R"(["2024-02","B"]])"));
}

// The position is part of the expected text. Columns count from 1 and mostly name the last
// character read: a missing field is reported at the closing brace, a bad value at its own end.
// Taking the 13 characters of history out of the 108 thus gives column 95.
TEST(ProfilesForms, StoredReadingFailsWithTheReadersReason) {
  const std::string profile = R"({"id":"p","kind":"me","label":"L"})";
  const std::string account = R"({"id":"a","name":"A","profile":"p"})";
  // Puts one element into the empty list. 25 characters come before it, so in the "Joint" case,
  // where 17 more lead up to the value and the value with its quotes takes 7, the error is at 25 +
  // 17 + 7 = 49.
  auto in_profiles = [&](std::string_view p) {
    return with(kEmpty, R"("profiles":[])", cat(R"("profiles":[)", p, "]"));
  };
  auto in_accounts = [&](std::string_view a) {
    return with(kEmpty, R"("accounts":[])", cat(R"("accounts":[)", a, "]"));
  };
  auto in_history = [&](std::string_view c) {
    return with(kEmpty, R"("history":[])", cat(R"("history":[)", c, "]"));
  };
  // A repeated struct field is refused, although a repeated map key is not. null is refused for
  // people, account_type and note, even though these may be left out. A map given for an enum is
  // reported just before its brace: the brace is at column 87 and the message says 86. 4294967296
  // is 2^32, one more than a u32 can hold.
  const std::pair<std::string, std::string> cases[] = {
      {with(kEmpty, R"(,"history":[])", ""), "missing field `history` at line 1 column 95"},
      {with(kEmpty, R"("version":1,)", ""), "missing field `version` at line 1 column 96"},
      {with(kEmpty, R"("version":1,)", R"("version":1,"version":1,)"),
       "duplicate field `version` at line 1 column 22"},
      {in_profiles(with(profile, R"("me")", R"("Joint")")),
       "unknown variant `Joint`, expected one of `me`, `joint`, `poa`, `business` at line 1 "
       "column 49"},
      {in_accounts(with(account, "}", R"(,"ownership":"Mine"})")),
       "unknown variant `Mine`, expected one of `mine`, `joint`, `theirs` at line 1 column 92"},
      {in_accounts(with(account, "}", R"(,"purpose":"Business"})")),
       "unknown variant `Business`, expected `personal` or `business` at line 1 column 94"},
      {in_profiles(with(profile, R"("me")", "null")),
       "invalid type: null, expected enum ProfileKind at line 1 column 46"},
      {in_accounts(with(account, "}", R"(,"ownership":{"mine":null}})")),
       "invalid type: map, expected enum Ownership at line 1 column 86"},
      {in_accounts(with(account, "}", R"(,"ownership":5})")),
       "invalid type: integer `5`, expected enum Ownership at line 1 column 87"},
      {in_profiles(with(profile, "}", R"(,"people":null})")),
       "invalid type: null, expected a sequence at line 1 column 72"},
      {in_accounts(with(account, "}", R"(,"account_type":null})")),
       "invalid type: null, expected a string at line 1 column 93"},
      {in_profiles(with(profile, R"("id":"p",)", "")),
       "missing field `id` at line 1 column 50"},
      {in_accounts(with(account, R"(,"profile":"p")", "")),
       "missing field `profile` at line 1 column 60"},
      {in_profiles("5"), "invalid type: integer `5`, expected struct Profile at line 1 column 26"},
      {in_accounts("\"a\""), "invalid type: string \"a\", expected struct Account at line 1 column 42"},
      {with(kEmpty, R"("overrides":{})", R"("overrides":{"r":5})"),
       "invalid type: integer `5`, expected struct Override at line 1 column 82"},
      {with(kEmpty, R"("overrides":{})", R"("overrides":{"r":{"note":null}})"),
       "invalid type: null, expected a string at line 1 column 93"},
      {in_history("true"), "invalid type: boolean `true`, expected struct Change at line 1 column 94"},
      {in_history(R"({"seq":1,"what":"w","set":{}})"), "missing field `before` at line 1 column 119"},
      {in_history(R"({"seq":1,"what":"w","set":{},"before":{"r":{"ownership":"x"}}})"),
       "unknown variant `x`, expected one of `mine`, `joint`, `theirs` at line 1 column 149"},
      {with(kEmpty, R"("version":1)", R"("version":-1)"),
       "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {with(kEmpty, R"("version":1)", R"("version":4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {with(kEmpty, R"("version":1)", R"("version":"1")"),
       "invalid type: string \"1\", expected u32 at line 1 column 14"},
      {with(kEmpty, R"("known_gaps":[])", R"("known_gaps":[["2024-01"]])"),
       "invalid length 1, expected a tuple of size 2 at line 1 column 117"},
      {"\"doc\"", "invalid type: string \"doc\", expected struct Doc at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {cat(kEmpty, "x"), "trailing characters at line 1 column 109"},
  };
  for (const auto& [text, reason] : cases) {
    const auto d = from_stored(text);
    // Stops at the first text that is read without an error, because the next line needs an error
    // to look at.
    ASSERT_FALSE(d.has_value()) << text;
    EXPECT_EQ(d.error().message, reason) << text;
  }
}

// read_value works on JSON that is already parsed, so its reasons have the stored reader's wording
// without a line and column. It likewise drops unknown fields such as colour and takes a null
// ownership as absent.
TEST(ProfilesForms, RequestArgumentsReadFromTheValueForm) {
  const auto profile = json::read_value<Profile>(json::Value::parse(
      R"({"id":"u","kind":"joint","label":"Us","people":["A","B"],"colour":"red"})"));
  ASSERT_TRUE(profile.has_value()) << profile.error().message;
  EXPECT_EQ(*profile, (Profile{"u", ProfileKind::joint, "Us", {"A", "B"}, {}, {}, {}}));

  const auto account = json::read_value<Account>(
      json::Value::parse(R"({"id":"a","name":"A","profile":"u","ownership":null})"));
  ASSERT_TRUE(account.has_value()) << account.error().message;
  EXPECT_EQ(account->ownership, std::nullopt);

  const auto set = json::read_value<Override>(json::Value::parse(R"({"ownership":"theirs"})"));
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_EQ(*set, (Override{Ownership::theirs, {}, ""}));

  // Enum names are case-sensitive, and a map is refused for an enum even when its key is a valid
  // name.
  const std::pair<json::Value, std::string> refusals[] = {
      {json::Value::parse(R"({"id":"u","kind":"Joint","label":"Us"})"),
       "unknown variant `Joint`, expected one of `me`, `joint`, `poa`, `business`"},
      {json::Value::parse(R"({"kind":"me","label":"Us"})"), "missing field `id`"},
      {json::Value(nullptr), "invalid type: null, expected struct Profile"},
      {json::Value::parse(R"({"id":"u","kind":{"me":null},"label":"Us"})"),
       "invalid type: map, expected enum ProfileKind"},
  };
  for (const auto& [value, reason] : refusals) {
    const auto got = json::read_value<Profile>(value);
    ASSERT_FALSE(got.has_value()) << value.dump();
    EXPECT_EQ(got.error().message, reason) << value.dump();
  }
  // With two choices the message joins them with "or"; with three or more it says "one of" and
  // lists them.
  EXPECT_EQ(json::read_value<Override>(json::Value::parse(R"({"purpose":"Personal"})"))
                .error()
                .message,
            "unknown variant `Personal`, expected `personal` or `business`");
}

}  // namespace
}  // namespace vault_core::profiles
