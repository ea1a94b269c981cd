#include <gtest/gtest.h>

#include <string>

#include "profiles/forms.h"

namespace vault_core::profiles {
namespace {

using O = Ownership;
using P = Purpose;
using nlohmann::json;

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
  d.overrides = {{"s1:2", Override{{}, {}, "only a note"}},
                 {"s1:10", Override{O::joint, P::business, ""}},
                 {"s1:3", Override{}}};
  d.history = {Change{1, "tag", Override{O::joint, {}, ""},
                      {{"s1:10", std::nullopt}, {"s1:2", Override{{}, {}, "n"}}}, true}};
  d.known_gaps = {{"2024-02", "Savings"}, {"2024-01", "Zed"}, {"2024-01", "Cheque"}};
  return d;
}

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

TEST(ProfilesForms, ValueFormSortsItsKeys) {
  const json v = to_value(sample());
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
  EXPECT_EQ(to_value(Profile{"j", ProfileKind::joint, "", {"A", "B"}, {}, "", {}}).dump(),
            R"({"agent":"","id":"j","kind":"joint","label":"","people":["A","B"]})");
  EXPECT_EQ(to_value(Override{}).dump(), "{}");
}

}  // namespace
}  // namespace vault_core::profiles
