/*
 * Checks how a statement row gets its tags and how bulk tagging and undo change a Doc. A lookup
 * goes from statement to account to profile, and a row's override is laid over the account's
 * defaults, which are laid over what the profile's kind implies. Bulk tagging writes overrides and
 * appends a history entry holding the earlier values, which undo then puts back. The tests build
 * on one fixed household and break or extend it locally, so its ids, list order and missing links
 * are part of what they assert.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/doc.h"

namespace vault_core::profiles {
namespace {

using O = Ownership;
using P = Purpose;
using K = ProfileKind;

// Compared with the error's text() as a whole, so wording and spacing both matter. The adjacent
// literals join into one string, and the space after "wasn't" is the only one at that seam.
constexpr const char* kPoaText =
    "money held under a power of attorney can only be tagged 'theirs', so this change wasn't "
    "made (no commingling)";

// A household: one profile of each kind, each holding one account without defaults, plus an
// account with its own defaults; statement "s-<kind>" belongs to the account of that kind.
Doc household() {
  Doc d;
  d.profiles = {
      {"me", K::me, "Me", {}, {}, {}, {}},
      {"us", K::joint, "Us", {"Ann", "Bo"}, {}, {}, {}},
      {"mum", K::poa, "Mum", {}, "Mum", "Ann", "2020-01-01"},
      {"shop", K::business, "Shop", {}, {}, {}, {}},
  };
  // Order matters: a later test reaches the Mum account as accounts[2]. The first four leave
  // ownership and purpose unset so the profile's kind decides them, while a-set carries both
  // defaults against a "me" profile to show that the account wins over it.
  d.accounts = {
      {"a-me", "Cheque", "", "me", {}, {}, "", ""},
      {"a-us", "House", "", "us", {}, {}, "", ""},
      {"a-mum", "Mum's", "", "mum", {}, {}, "", ""},
      {"a-shop", "Till", "", "shop", {}, {}, "", ""},
      {"a-set", "Set", "", "me", O::theirs, P::business, "", ""},
      {"a-orphan", "Orphan", "", "gone", O::mine, {}, "", ""},
  };
  // Two links are broken on purpose. s-orphan reaches an account whose profile "gone" isn't in the
  // list, and s-lost names an account that isn't there. The tests expect blank Tags from both, not
  // an error.
  d.statement_account = {{"s-me", "a-me"},   {"s-us", "a-us"},   {"s-mum", "a-mum"},
                         {"s-shop", "a-shop"}, {"s-set", "a-set"}, {"s-orphan", "a-orphan"},
                         {"s-lost", "a-missing"}};
  return d;
}

Tags tags(std::string account, std::string profile, O o, P p, K k) {
  return Tags{std::move(account), std::move(profile), o, p, k};
}

TEST(ProfilesTags, OverrideBeatsAccountBeatsProfile) {
  // An empty row means no override is stored, which differs from a stored override whose fields
  // are unset.
  struct Case {
    const char* statement;
    std::optional<Override> row;
    Tags expected;
  };
  // Ownership and purpose are settled separately. For s-set the account gives theirs and business;
  // an override with joint alone yields joint and business, and one with personal alone yields
  // theirs and personal. For s-none even a full override gives blank Tags, because no account is
  // found to start from. Kind comes from the profile in every case, so a shop row overridden to
  // theirs and personal is still K::business.
  const Case cases[] = {
      {"s-none", std::nullopt, Tags{}},
      {"s-none", Override{O::joint, P::business, "n"}, Tags{}},
      {"s-lost", std::nullopt, Tags{}},
      {"s-orphan", std::nullopt, Tags{}},
      {"s-me", std::nullopt, tags("a-me", "me", O::mine, P::personal, K::me)},
      {"s-us", std::nullopt, tags("a-us", "us", O::joint, P::personal, K::joint)},
      {"s-mum", std::nullopt, tags("a-mum", "mum", O::theirs, P::personal, K::poa)},
      {"s-shop", std::nullopt, tags("a-shop", "shop", O::mine, P::business, K::business)},
      {"s-set", std::nullopt, tags("a-set", "me", O::theirs, P::business, K::me)},
      {"s-set", Override{O::joint, std::nullopt, ""},
       tags("a-set", "me", O::joint, P::business, K::me)},
      {"s-set", Override{std::nullopt, P::personal, "note only counts nowhere"},
       tags("a-set", "me", O::theirs, P::personal, K::me)},
      {"s-shop", Override{O::theirs, P::personal, ""},
       tags("a-shop", "shop", O::theirs, P::personal, K::business)},
      {"s-mum", Override{O::theirs, P::business, ""},
       tags("a-mum", "mum", O::theirs, P::business, K::poa)},
  };
  for (const Case& c : cases) {
    Doc d = household();
    const std::string row = std::string(c.statement) + ":0";
    // Stored only when the case has one, so the nullopt cases exercise a key that is absent from
    // the map.
    if (c.row) d.overrides[row] = *c.row;
    auto got = d.tags(c.statement, row);
    // Must be fatal, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value()) << c.statement;
    EXPECT_EQ(*got, c.expected) << c.statement;
  }
}

// The rule is applied to the final ownership of a row, whichever layer it came from: first a bad
// override, then a bad account default.
TEST(ProfilesTags, PowerOfAttorneyRowsAreOnlyEverTheirs) {
  Doc d = household();
  d.overrides["s-mum:3"] = Override{O::mine, {}, ""};
  EXPECT_EQ(d.tags("s-mum", "s-mum:3").error(), TagError::power_of_attorney("s-mum:3"));
  EXPECT_EQ(d.tags("s-mum", "s-mum:3").error().text(), kPoaText);

  // An account default that breaks the rule fails too, until an override fixes the row.
  d.accounts[2].ownership = O::joint;
  // Row 0 has no override, so it falls back to the account's joint and is refused, although the
  // profile alone would have given theirs.
  EXPECT_FALSE(d.tags("s-mum", "s-mum:0").has_value());
  d.overrides["s-mum:0"] = Override{O::theirs, {}, ""};
  EXPECT_TRUE(d.tags("s-mum", "s-mum:0").has_value());

  // Lookups take the first match in list order.
  d.accounts.insert(d.accounts.begin(), Account{"a-mum", "First", "", "me", {}, {}, "", ""});
  // The override mine on row 3 is still stored, but the first "a-mum" now belongs to the "me"
  // profile, so the same lookup that failed above succeeds.
  EXPECT_EQ(d.tags("s-mum", "s-mum:3")->kind, K::me);
}

TEST(ProfilesBulkTag, SetsOverridesAndRecordsTheChange) {
  Doc d = household();
  d.overrides["s-me:1"] = Override{O::joint, P::business, "old"};
  // Covers a row with no override, a row with a full one and a row whose statement has no account.
  // The last is still tagged, since an override is keyed by row id alone.
  auto seq = d.bulk_tag({{"s-me", "s-me:0"}, {"s-me", "s-me:1"}, {"s-none", "s-none:4"}},
                        Override{std::nullopt, P::personal, ""}, "Tag 3 rows personal");
  ASSERT_EQ(seq, 1u);
  EXPECT_EQ(d.overrides.at("s-me:0"), (Override{std::nullopt, P::personal, ""}));
  // New values are merged into the old override: purpose changes from business to personal, while
  // the unset ownership and the empty note leave joint and "old" as they were.
  EXPECT_EQ(d.overrides.at("s-me:1"), (Override{O::joint, P::personal, "old"}));
  EXPECT_EQ(d.overrides.at("s-none:4"), (Override{std::nullopt, P::personal, ""}));
  ASSERT_EQ(d.history.size(), 1u);
  const Change& c = d.history[0];
  EXPECT_EQ(c.seq, 1u);
  EXPECT_EQ(c.what, "Tag 3 rows personal");
  EXPECT_EQ(c.set, (Override{std::nullopt, P::personal, ""}));
  EXPECT_FALSE(c.undone);
  // nullopt records that the row had no override at all. Undo needs that to remove the entry again
  // instead of leaving an empty one behind.
  const IdMap<std::optional<Override>> before = {
      {"s-me:0", std::nullopt},
      {"s-me:1", Override{O::joint, P::business, "old"}},
      {"s-none:4", std::nullopt}};
  EXPECT_EQ(c.before, before);
}

// A bulk change is all or nothing. In the third case s-me:0 would be fine by itself, yet the
// refusal of s-mum:0 after it must leave s-me:0 with its old joint override and add no history.
TEST(ProfilesBulkTag, RefusalsLeaveTheDocumentUntouched) {
  struct Case {
    const char* name;
    std::vector<RowRef> rows;
    Override set;
    TagError error;
  };
  // An empty set is refused before the row list matters, hence the same message with no rows. The
  // last case sets only a purpose: s-mum:2 already carries mine, and the check looks at the merged
  // override, so it fails on an ownership this call didn't supply.
  const Case cases[] = {
      {"nothing to set", {{"s-me", "s-me:0"}}, Override{}, TagError::of_message("choose a tag to set")},
      {"nothing to set and no rows", {}, Override{}, TagError::of_message("choose a tag to set")},
      {"second row under power of attorney tagged mine",
       {{"s-me", "s-me:0"}, {"s-mum", "s-mum:0"}},
       Override{O::mine, {}, ""},
       TagError::power_of_attorney("s-mum:0")},
      {"purpose alone on a row already tagged mine",
       {{"s-mum", "s-mum:2"}},
       Override{std::nullopt, P::business, ""},
       TagError::power_of_attorney("s-mum:2")},
  };
  for (const Case& c : cases) {
    Doc d = household();
    d.overrides["s-me:0"] = Override{O::joint, {}, "kept"};
    d.overrides["s-mum:2"] = Override{O::mine, {}, ""};
    // Copied after the two overrides are planted, so the comparison at the end covers them, the
    // history and the rest of the document.
    const Doc before = d;
    auto got = d.bulk_tag(c.rows, c.set, "what");
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_EQ(d, before) << c.name;
  }
  EXPECT_EQ(TagError::of_message("choose a tag to set").text(), "choose a tag to set");
}

TEST(ProfilesBulkTag, UnassignedRowsAreFreeUntilAssigned) {
  Doc d = household();
  // With no account there is no kind to check against, so mine is accepted. The rule catches up at
  // lookup time once the statement is linked to the Mum account, and the stored override itself
  // stays.
  ASSERT_TRUE(d.bulk_tag({{"s-new", "s-new:0"}}, Override{O::mine, {}, ""}, "w"));
  d.statement_account["s-new"] = "a-mum";
  EXPECT_EQ(d.tags("s-new", "s-new:0").error(), TagError::power_of_attorney("s-new:0"));
}

TEST(ProfilesUndo, RestoresTheExactEarlierState) {
  Doc d = household();
  d.overrides["s-us:0"] = Override{O::mine, P::business, "first"};
  const Doc start = d;

  // A note alone keeps each row's ownership and purpose.
  ASSERT_EQ(d.bulk_tag({{"s-us", "s-us:0"}, {"s-us", "s-us:1"}}, Override{{}, {}, "trip"}, "one"),
            1u);
  EXPECT_EQ(d.overrides.at("s-us:0"), (Override{O::mine, P::business, "trip"}));
  EXPECT_EQ(d.overrides.at("s-us:1"), (Override{{}, {}, "trip"}));
  EXPECT_EQ(d.tags("s-us", "s-us:1")->ownership, O::joint);
  // State between the two changes. The first undo must land exactly here, not back at the start.
  const auto after_one = d.overrides;

  // The same rows again, one of them listed twice: undo restores the first tagging's values.
  ASSERT_EQ(d.bulk_tag({{"s-us", "s-us:1"}, {"s-us", "s-us:0"}, {"s-us", "s-us:1"}},
                       Override{O::theirs, P::personal, ""}, "two"),
            2u);
  // Row s-us:1 is listed twice, so the saved value must be the one from before the whole call.
  // Saving again at the second listing would record theirs and personal, and undo would then
  // restore the change it is meant to remove.
  EXPECT_EQ(d.history[1].before.at("s-us:1"), (Override{{}, {}, "trip"}));
  EXPECT_EQ(d.undo(), "two");
  EXPECT_EQ(d.overrides, after_one);
  EXPECT_EQ(d.undo(), "one");
  // Compares the maps, so s-us:1 has to be gone altogether, not present with blank fields. Its
  // ownership then comes from the joint profile again.
  EXPECT_EQ(d.overrides, start.overrides);
  EXPECT_EQ(d.tags("s-us", "s-us:1")->ownership, O::joint);

  // Nothing left: no answer and no change.
  const Doc done = d;
  EXPECT_EQ(d.undo(), std::nullopt);
  EXPECT_EQ(d, done);
  // Undo marks entries instead of erasing them, which is why both remain and the next change gets
  // number 3.
  ASSERT_EQ(d.history.size(), 2u);
  EXPECT_TRUE(d.history[0].undone);
  EXPECT_TRUE(d.history[1].undone);

  // Numbers are never reused.
  EXPECT_EQ(d.bulk_tag({{"s-me", "s-me:0"}}, Override{O::mine, {}, ""}, "three"), 3u);
  EXPECT_EQ(d.undo(), "three");
}

TEST(ProfilesUndo, SkipsChangesAlreadyUndoneAndContinuesTheirSeq) {
  Doc d;
  // The history is written by hand with a gap and a newest entry already undone. Undo must pass
  // over 9 and take back 4, whose nullopt removes "r". The next number follows the undone 9 and so
  // is 10, not 5.
  d.history.push_back(Change{4, "older", Override{O::mine, {}, ""}, {{"r", std::nullopt}}, false});
  d.history.push_back(Change{9, "newer", Override{O::mine, {}, ""}, {{"r", std::nullopt}}, true});
  d.overrides["r"] = Override{O::mine, {}, ""};
  EXPECT_EQ(d.undo(), "older");
  EXPECT_TRUE(d.overrides.empty());
  EXPECT_EQ(d.bulk_tag({{"s", "r"}}, Override{{}, {}, "x"}, "next"), 10u);
}

}  // namespace
}  // namespace vault_core::profiles
