/*
 * Checks tagging of statement rows with an ownership, a purpose or a note, alone or in bulk, and
 * undoing it. Rows are picked by id or by searching their descriptions; the change is stored as
 * overrides in the profiles document together with a history entry, which undo later takes back.
 * What a row finally shows combines its override with defaults from the profile its statement is
 * assigned to. The fixture therefore holds one statement that starts unassigned and one assigned
 * to a profile held under a power of attorney, where stricter rules apply.
 */
#include "library/row_tags.h"

#include <gtest/gtest.h>

#include "library/profiles.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using profiles::Account;
using profiles::Override;
using profiles::Ownership;
using profiles::Profile;
using profiles::ProfileKind;
using profiles::Purpose;
using testing::day;
using testing::dec;

class RowTags : public testing::LibraryTest {
 protected:
  // Two statements: a checking account of "me" and one held for someone else.
  void SetUp() override {
    StoredStatement a;
    a.file_name = "a.csv";
    a.format = "csv";
    a.rows = {{day("2024-01-02"), dec("-4.50"), "Coffee HOUSE", false},
              {day("2024-01-03"), dec("-60.00"), "Groceries", false},
              {day("2024-01-04"), dec("-3.00"), "ΣΊΣΥΦΟΣ coffee", false}};
    // The copy carries over format and rows; the file name and the rows are then replaced, leaving
    // b with a single row.
    StoredStatement b = a;
    b.file_name = "b.csv";
    b.rows = {{day("2024-01-05"), dec("-9.99"), "Pharmacy", false}};
    mine_ = put_statement(a);
    held_ = put_statement(b);

    Profile me{"me", ProfileKind::me, "Me", {}, {}, {}, {}};
    Profile mum{"mum", ProfileKind::poa, "Mum", {}, std::string("Mum"), std::string("Me"), {}};
    // Profiles come before the accounts that name them, and accounts before the assignment,
    // because a save that points at something absent is refused. The statement in mine_ is left
    // unassigned on purpose of the tests that begin that way.
    ASSERT_TRUE(upsert_profile(vault_, me).has_value());
    ASSERT_TRUE(upsert_profile(vault_, mum).has_value());
    Account checking;
    checking.id = "chk";
    checking.name = "Checking";
    checking.profile = "me";
    Account mums = checking;
    mums.id = "mums";
    mums.name = "Mum's";
    mums.profile = "mum";
    ASSERT_TRUE(upsert_account(vault_, checking).has_value());
    ASSERT_TRUE(upsert_account(vault_, mums).has_value());
    ASSERT_TRUE(assign_statement(vault_, held_, std::string("mums")).has_value());
  }

  // Needs at least one stored document, which SetUp guarantees by saving profiles; back() on an
  // empty list would be undefined.
  std::string stored_doc() const {
    return std::string(as_text(vault_.get(vault_.items("profiles").back().first).value()));
  }

  // Statement ids. A row id is one of these, a colon and the row's index from 0, so mine_ + ":1"
  // is the groceries row.
  std::string mine_, held_;
};

// An empty optional or an empty note means that part isn't being set.
Override tags(std::optional<Ownership> o, std::optional<Purpose> p, std::string note = "") {
  return Override{o, p, std::move(note)};
}

TEST_F(RowTags, TaggedRowsOfAnUnassignedStatementKeepOverridesButNoTags) {
  ASSERT_EQ(bulk_tag(vault_, {mine_ + ":1"}, std::nullopt, tags(Ownership::joint, {}, "shared"))
                .value(),
            1u);
  // The override is stored and its note shows, but ownership, purpose and profile stay null
  // because an unassigned statement has no profile to take them from.
  auto rows = tagged_rows(vault_, mine_);
  ASSERT_TRUE(rows.has_value()) << rows.error().text();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(json::dump((*rows)[1]),
            R"({"amount":"-60.00","date":"2024-01-03","description":"Groceries","is_check":false,)"
            R"("note":"shared","overridden":true,"ownership":null,"profile":null,"purpose":null,)"
            R"("row_id":")" + mine_ + R"(:1"})");
  EXPECT_EQ((*rows)[0]["overridden"], false);
  EXPECT_EQ((*rows)[0]["note"], "");

  ASSERT_TRUE(assign_statement(vault_, mine_, std::string("chk")).has_value());
  rows = tagged_rows(vault_, mine_);
  ASSERT_TRUE(rows.has_value());
  // Once assigned, the untouched row takes "mine" from the profile, while row 1 brings out the
  // "joint" stored earlier. Its purpose was never set, so that still comes from the defaults.
  EXPECT_EQ((*rows)[0]["ownership"], "mine");
  EXPECT_EQ((*rows)[1]["ownership"], "joint");
  EXPECT_EQ((*rows)[1]["profile"], "me");
  EXPECT_EQ((*rows)[1]["purpose"], "personal");
}

TEST_F(RowTags, SearchLowerCasesBothSidesWithFullUnicodeMapping) {
  // "σίσυφος" lower-cases from the capitals above, final sigma included, only by full mapping.
  auto count = bulk_tag(vault_, {}, std::string("  COFFEE "), tags({}, Purpose::business));
  ASSERT_TRUE(count.has_value()) << count.error().text();
  EXPECT_EQ(*count, 2u);
  // A capital sigma at the end of a word becomes ς, elsewhere σ. Mapping letter by letter would
  // end the stored word in σ, and the search would find nothing.
  count = bulk_tag(vault_, {}, std::string("σίσυφος"), tags({}, {}, "myth"));
  ASSERT_TRUE(count.has_value()) << count.error().text();
  EXPECT_EQ(*count, 1u);
  // The history line quotes the search as typed, less the outer spaces, not its lower-cased form.
  EXPECT_EQ(undo_tags(vault_).value(), "1 row containing \"σίσυφος\" → note");
  EXPECT_EQ(undo_tags(vault_).value(), "2 rows containing \"COFFEE\" → business");
}

TEST_F(RowTags, RefusalsComeInOrderAndWriteNothing) {
  const std::string before = stored_doc();
  struct Case {
    std::vector<std::string> ids;
    std::optional<std::string> text;
    Override set;
    std::string error;
  } cases[] = {
      {{}, std::string("   "), tags({}, {}), "no rows match"},
      {{}, std::string("no such words"), tags(Ownership::mine, {}), "no rows match"},
      {{mine_ + ":0", "no-colon"}, std::string("coffee"), tags(Ownership::mine, {}), "bad row id"},
      {{mine_ + ":0"}, std::nullopt, tags({}, {}), "choose a tag to set"},
      {{mine_ + ":0", held_ + ":0"}, std::nullopt, tags(Ownership::mine, {}),
       "money held under a power of attorney can only be tagged 'theirs', so this change "
       "wasn't made (no commingling)"},
  };
  for (const Case& c : cases) {
    auto got = bulk_tag(vault_, c.ids, c.text, c.set);
    ASSERT_FALSE(got.has_value()) << c.error;
    EXPECT_EQ(got.error().text(), c.error);
    EXPECT_EQ(stored_doc(), before);
  }
  // A row held under a power of attorney takes "theirs", a purpose or a note.
  for (const Override& set : {tags(Ownership::theirs, {}), tags({}, Purpose::business),
                              tags({}, {}, "pills")})
    EXPECT_TRUE(bulk_tag(vault_, {held_ + ":0"}, std::nullopt, set).has_value());
}

TEST_F(RowTags, AdjacentRepeatsCountOnceAndUndoGoesNewestFirst) {
  EXPECT_EQ(undo_tags(vault_).value(), std::nullopt);
  // Only neighbours are merged: 0, 0, 1, 0 becomes 0, 1, 0, so the count is 3 for two distinct
  // rows. The blank text doesn't get in the way when ids are given.
  auto first = bulk_tag(vault_, {mine_ + ":0", mine_ + ":0", mine_ + ":1", mine_ + ":0"},
                        std::string(" "), tags(Ownership::joint, Purpose::business, "n"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 3u);
  ASSERT_TRUE(bulk_tag(vault_, {mine_ + ":1"}, std::nullopt, tags(Ownership::mine, {})).has_value());

  EXPECT_EQ(undo_tags(vault_).value(), "1 row → mine");
  auto doc = library::profiles(vault_).value();
  // Undo brings back the override the row had before, here "joint" from the first call, instead of
  // clearing it.
  EXPECT_EQ(doc.overrides.at(mine_ + ":1").ownership, Ownership::joint);
  EXPECT_EQ(undo_tags(vault_).value(), "3 rows → joint, business, note");
  doc = library::profiles(vault_).value();
  EXPECT_TRUE(doc.overrides.empty());
  EXPECT_EQ(undo_tags(vault_).value(), std::nullopt);

  // Numbers are never reused after an undo.
  ASSERT_TRUE(bulk_tag(vault_, {mine_ + ":2"}, std::nullopt, tags({}, {}, "x")).has_value());
  doc = library::profiles(vault_).value();
  // Undone entries stay in the history: two undone and one new make 3, and the new one takes
  // number 3.
  ASSERT_EQ(doc.history.size(), 3u);
  EXPECT_EQ(doc.history.back().seq, 3u);
}

}  // namespace
}  // namespace vault_core::library
