/*
 * Checks how the profiles document is read, changed and stored: people, their accounts, and which
 * statement belongs to which account. A change reads the stored document, applies one edit,
 * validates the whole result and writes it back to a single vault object, so a refused edit has to
 * leave the stored text as it was. Accounts point at profiles and assignments point at accounts
 * and statements, so the tests create them in that order. Some tests put documents into the vault
 * directly to get past the validation that a save would apply.
 */
#include "library/profiles.h"

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "profiles/forms.h"

namespace vault_core::library {
namespace {

using profiles::Account;
using profiles::Doc;
using profiles::Profile;
using profiles::ProfileKind;

class Profiles : public testing::LibraryTest {
 protected:
  // Takes the last listed object, the same one the library reads as the document when there are
  // several. Comparing this raw text before and after a call shows whether anything was written,
  // which a comparison of parsed documents could miss.
  std::string stored_doc() const {
    auto items = vault_.items("profiles");
    if (items.empty()) return "(none)";
    return std::string(as_text(vault_.get(items.back().first).value()));
  }
};

// Only the id and label vary. An empty id or label is passed on as it is, which the refusal tests
// rely on.
Profile person(std::string id, std::string label) {
  return Profile{std::move(id), ProfileKind::me, std::move(label), {}, {}, {}, {}};
}
Account account(std::string id, std::string name, std::string profile) {
  Account a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.profile = std::move(profile);
  return a;
}

TEST_F(Profiles, ReadingTheEmptyDocumentStoresNothingAndTheFirstSaveCreatesOneObject) {
  auto doc = library::profiles(vault_);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(*doc, Doc{});
  EXPECT_TRUE(vault_.items("profiles").empty());

  ASSERT_TRUE(upsert_profile(vault_, person("me", "Me")).has_value());
  ASSERT_TRUE(upsert_profile(vault_, person("you", "You")).has_value());
  auto items = vault_.items("profiles");
  ASSERT_EQ(items.size(), 1u);
  // The second save replaced the object instead of adding another, and the entry's size follows
  // the newest text.
  EXPECT_EQ(items[0].second, (json::Value{{"kind", "profiles"}, {"name", "profiles"},
                                          {"size", stored_doc().size()}}));
}

TEST_F(Profiles, UpsertReplacesInPlaceOrAppends) {
  ASSERT_TRUE(upsert_profile(vault_, person("a", "A")).has_value());
  ASSERT_TRUE(upsert_profile(vault_, person("b", "B")).has_value());
  // The id decides what is replaced. The entry keeps its position, so "A again" is still at index
  // 0 and b at index 1.
  auto doc = upsert_profile(vault_, person("a", "A again"));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->profiles.size(), 2u);
  EXPECT_EQ(doc->profiles[0].label, "A again");
  EXPECT_EQ(doc->profiles[1].id, "b");

  ASSERT_TRUE(upsert_account(vault_, account("x", "Checking", "a")).has_value());
  doc = upsert_account(vault_, account("y", "Card", "b"));
  ASSERT_TRUE(doc.has_value());
  doc = upsert_account(vault_, account("x", "Checking 2", "b"));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->accounts.size(), 2u);
  EXPECT_EQ(doc->accounts[0].name, "Checking 2");
  // The document returned by a change equals what a fresh read gives, so callers needn't load it
  // again.
  EXPECT_EQ(*library::profiles(vault_), *doc);
}

TEST_F(Profiles, ARefusedChangeWritesNothing) {
  ASSERT_TRUE(upsert_profile(vault_, person("a", "A")).has_value());
  const std::string before = stored_doc();
  // Each change is stored as a callable so that it runs inside the loop, after the earlier text
  // was captured. Validation problems carry the "not saved: " prefix; an unknown statement is
  // turned down without it.
  struct Case {
    std::function<std::expected<Doc, LibraryError>()> change;
    std::string text;
  } cases[] = {
      {[&] { return upsert_profile(vault_, person("", "Nameless id")); },
       R"(not saved: profile id "" is missing or used twice)"},
      {[&] { return upsert_account(vault_, account("x", "Card", "ghost")); },
       R"(not saved: account Card: profile "ghost" doesn't exist)"},
      {[&] { return assign_statement(vault_, "no-such", std::string("x")); }, "no such statement"},
  };
  for (const Case& c : cases) {
    auto got = c.change();
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().text(), c.text);
    EXPECT_EQ(stored_doc(), before);
  }
}

TEST_F(Profiles, AStoredDocumentThatNoLongerValidatesBlocksSavesWithItsOwnProblems) {
  Doc broken;
  // Two faults in one document: the id "a" is used twice and the second entry has no label. The
  // put goes straight to the vault, since upsert_profile would refuse this document.
  broken.profiles = {person("a", "A"), person("a", "")};
  vault_.put("profiles", "profiles", as_bytes(profiles::to_stored(broken)), json::Value::object())
      .value();
  // The new profile is fine by itself, but the whole document is validated on each save, so the
  // faults already stored block it. Both are reported, joined with "; ".
  auto got = upsert_profile(vault_, person("b", "B"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(),
            R"(not saved: profile id "a" is missing or used twice; profile a: give it a name)");

  // Of several objects, the one whose id sorts last is the document.
  vault_.put_with_id("00000000000000000000000000000000", "profiles", "profiles",
                     as_bytes(R"({"version":1})"), json::Value::object()).value();
  // Reading doesn't apply the checks that saving does: the document with the doubled id still
  // loads, with both its profiles. The object just added sorts first, so it is passed over.
  EXPECT_EQ(library::profiles(vault_)->profiles.size(), 2u);
  vault_.put_with_id("ffffffffffffffffffffffffffffffff", "profiles", "profiles",
                     as_bytes(R"({"version":1})"), json::Value::object()).value();
  auto read = library::profiles(vault_);
  ASSERT_FALSE(read.has_value());
  // The text {"version":1} is 13 characters long, so column 13 is its closing brace, where the
  // object ends without the field.
  EXPECT_EQ(read.error().text(), "missing field `profiles` at line 1 column 13");
}

TEST_F(Profiles, AssignAndUnassign) {
  StoredStatement s;
  s.file_name = "a.csv";
  s.format = "csv";
  const std::string id = put_statement(s);
  ASSERT_TRUE(upsert_profile(vault_, person("me", "Me")).has_value());
  ASSERT_TRUE(upsert_account(vault_, account("acc", "Checking", "me")).has_value());

  auto refused = assign_statement(vault_, id, std::string("nope"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "not saved: statement " + id + R"(: account "nope" doesn't exist)");

  auto doc = assign_statement(vault_, id, std::string("acc"));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->statement_account.at(id), "acc");
  // Removing an assignment that is already gone succeeds as well, so the second turn gives the
  // same result as the first.
  for (int twice = 0; twice < 2; ++twice) {
    doc = assign_statement(vault_, id, std::nullopt);
    ASSERT_TRUE(doc.has_value());
    EXPECT_FALSE(doc->statement_account.contains(id));
  }
}

TEST_F(Profiles, StatementAccountsChecksNumbersBeforeUsingThem) {
  StoredStatement s;
  s.file_name = "a.csv";
  s.format = "csv";
  const std::string first = put_statement(s);
  put_statement(s);
  ASSERT_TRUE(upsert_profile(vault_, person("me", "Me")).has_value());
  ASSERT_TRUE(upsert_account(vault_, account("acc", "Checking", "me")).has_value());
  // The ids are read back in index order because a statement's number is its place in this list,
  // counted from 1, and not the order in which the statements were put.
  const auto ids = vault_.items("statement");
  ASSERT_TRUE(assign_statement(vault_, ids[0].first, std::string("acc")).has_value());

  std::vector<model::Statement> models(5);
  // With two stored statements only 1 and 2 are usable numbers. 1 maps to the assigned account; 2
  // is unassigned and keeps the model's own text; 0, 3 and -7 lie outside the list and must fall
  // back to their own text too, without being used as an index.
  const std::int64_t numbers[] = {0, 1, 2, 3, -7};
  for (int i = 0; i < 5; ++i) {
    models[i].number = numbers[i];
    models[i].account = "own " + std::to_string(numbers[i]);
  }
  auto map = statement_accounts(vault_, models);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, (std::map<std::int64_t, std::string>{
                      {-7, "own -7"}, {0, "own 0"}, {1, "acc"}, {2, "own 2"}, {3, "own 3"}}));
}

}  // namespace
}  // namespace vault_core::library
