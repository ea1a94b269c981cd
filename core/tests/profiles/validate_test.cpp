/*
 * Checks the problem list that validate() returns for a Doc, and how not_saved() joins such a list
 * into one message. Small builders make profiles and accounts that pass by default, so a case can
 * break just the rule it names. A table then pairs a function that edits an empty Doc with the
 * exact messages expected, in order. Validation collects problems instead of stopping at the
 * first, and it must leave the Doc as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profiles/doc.h"

namespace vault_core::profiles {
namespace {

// The defaults raise no problem: the label isn't blank and kind "me" needs no further fields. A
// case that passes only an id is therefore testing the id.
Profile profile(std::string id, ProfileKind kind = ProfileKind::me, std::string label = "Label") {
  Profile p;
  p.id = std::move(id);
  p.kind = kind;
  p.label = std::move(label);
  return p;
}

// Takes optionals because a missing name and an empty one differ. Two missing names give only the
// two "needs its" problems, while two empty strings also count as the same person and give a
// third.
Profile poa(std::string id, std::optional<std::string> principal,
            std::optional<std::string> agent) {
  Profile p = profile(std::move(id), ProfileKind::poa);
  p.principal = std::move(principal);
  p.agent = std::move(agent);
  return p;
}

// The names go in as given. The cases show that two must differ byte for byte: "Ann" twice is one
// person, but "Ann" with "ann" or with "Ann " makes two.
Profile joint(std::string id, std::vector<std::string> people) {
  Profile p = profile(std::move(id), ProfileKind::joint);
  p.people = std::move(people);
  return p;
}

// Ownership unset and an empty last4 are both accepted by validation, so a plain call adds no
// problem as long as the holder exists.
Account account(std::string id, std::string name, std::string holder,
                std::optional<Ownership> ownership = std::nullopt, std::string last4 = "") {
  Account a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.profile = std::move(holder);
  a.ownership = ownership;
  a.last4 = std::move(last4);
  return a;
}

// An empty problems list means the document is valid. The whole vector is compared, so an extra,
// missing or reordered message fails the case.
struct Case {
  const char* name;
  std::function<void(Doc&)> build;
  std::vector<std::string> problems;
};

TEST(ProfilesValidate, ReportsEveryProblemInOrder) {
  const Case cases[] = {
      {"new document", [](Doc&) {}, {}},
      {"version 2 still runs the other checks",
       [](Doc& d) {
         // A version the code doesn't know doesn't end validation, so the blank label must be
         // reported after it.
         d.version = 2;
         d.profiles.push_back(profile("me", ProfileKind::me, " "));
       },
       {"unknown profiles format 2", "profile me: give it a name"}},
      {"version 0", [](Doc& d) { d.version = 0; }, {"unknown profiles format 0"}},
      {"empty profile id",
       [](Doc& d) { d.profiles.push_back(profile("")); },
       {"profile id \"\" is missing or used twice"}},
      {"duplicate profile id is reported on the second",
       [](Doc& d) {
         // The two profiles share an id, but the expected list has one entry: the first use is
         // accepted and only the repeat is reported.
         d.profiles.push_back(profile("me"));
         d.profiles.push_back(profile("me"));
       },
       {"profile id \"me\" is missing or used twice"}},
      {"quoted ids escape quotes, backslashes and control characters",
       [](Doc& d) {
         d.profiles.push_back(profile("a\"b\\c\td\ne\x01" "f\x7fg\xc2\x85h\xc3\xa9"));
         d.profiles.push_back(profile("a\"b\\c\td\ne\x01" "f\x7fg\xc2\x85h\xc3\xa9"));
       },
       {"profile id \"a\\\"b\\\\c\\td\\ne\\u{1}f\\u{7f}g\\u{85}h\xc3\xa9\" is missing or used "
        "twice"}},
      {"blank label uses Unicode white space",
       [](Doc& d) {
         d.profiles.push_back(profile("a", ProfileKind::me, ""));
         // U+3000 and U+00A0 are multi-byte spaces, so a check for ASCII blanks alone would take
         // this label as filled in. Profile c shows that blanks around a real character are fine.
         d.profiles.push_back(profile("b", ProfileKind::me, "\xe3\x80\x80\t\xc2\xa0"));
         d.profiles.push_back(profile("c", ProfileKind::me, " x "));
       },
       {"profile a: give it a name", "profile b: give it a name"}},
      {"power of attorney without principal and agent",
       [](Doc& d) { d.profiles.push_back(poa("p", std::nullopt, std::nullopt)); },
       {"profile p: a power-of-attorney profile needs its principal",
        "profile p: a power-of-attorney profile needs its agent"}},
      {"power of attorney with both present and empty",
       [](Doc& d) { d.profiles.push_back(poa("p", "", "")); },
       {"profile p: a power-of-attorney profile needs its principal",
        "profile p: a power-of-attorney profile needs its agent",
        "profile p: principal and agent are the same person"}},
      {"power of attorney with the same person",
       [](Doc& d) { d.profiles.push_back(poa("p", "Ann", "Ann")); },
       {"profile p: principal and agent are the same person"}},
      {"power of attorney with a blank agent only",
       [](Doc& d) { d.profiles.push_back(poa("p", "Ann", " ")); },
       {"profile p: a power-of-attorney profile needs its agent"}},
      {"power of attorney names compared byte for byte",
       [](Doc& d) { d.profiles.push_back(poa("p", "Ann", "ann")); },
       {}},
      {"joint with the same person twice",
       [](Doc& d) { d.profiles.push_back(joint("j", {"Ann", "Ann"})); },
       {"profile j: a joint profile names at least two people"}},
      {"joint with nobody",
       [](Doc& d) { d.profiles.push_back(joint("j", {})); },
       {"profile j: a joint profile names at least two people"}},
      {"joint people differing only in case",
       [](Doc& d) { d.profiles.push_back(joint("j", {"Ann", "ann"})); },
       {}},
      {"joint people are not trimmed",
       [](Doc& d) { d.profiles.push_back(joint("j", {"Ann", "Ann "})); },
       {}},
      {"the people of other kinds are not checked",
       [](Doc& d) { d.profiles.push_back(profile("b", ProfileKind::business)); },
       {}},
      {"profile problems in order: id, label, kind",
       [](Doc& d) {
         // The repeated id doesn't stop the checks on the second profile: its id, label and kind
         // problems all follow those of the first. Having an agent but no principal, it gets just
         // the one power-of-attorney message.
         d.profiles.push_back(joint("x", {}));
         Profile again = poa("x", std::nullopt, "Bo");
         again.label = "";
         d.profiles.push_back(again);
       },
       {"profile x: a joint profile names at least two people",
        "profile id \"x\" is missing or used twice", "profile x: give it a name",
        "profile x: a power-of-attorney profile needs its principal"}},
      {"a profile and an account may share an id",
       [](Doc& d) {
         // Uniqueness is checked within profiles and within accounts separately. The account also
         // names "same" as its holder, which resolves to the profile.
         d.profiles.push_back(profile("same"));
         d.accounts.push_back(account("same", "Cheque", "same"));
       },
       {}},
      {"empty and duplicate account ids",
       [](Doc& d) {
         // Present so the accounts' holder exists and only their ids are at fault.
         d.profiles.push_back(profile("me"));
         d.accounts.push_back(account("", "A", "me"));
         d.accounts.push_back(account("c", "B", "me"));
         d.accounts.push_back(account("c", "C", "me"));
       },
       {"account id \"\" is missing or used twice", "account id \"c\" is missing or used twice"}},
      {"missing profile, then bad last4",
       [](Doc& d) { d.accounts.push_back(account("c", "Cheque", "gone\"", std::nullopt, "12a4")); },
       {"account Cheque: profile \"gone\\\"\" doesn't exist",
        "account Cheque: the last 4 digits must be exactly 4 digits"}},
      {"last4 forms",
       [](Doc& d) {
         d.profiles.push_back(profile("me"));
         // Exactly four ASCII digits or nothing at all. The d9 a1 to d9 a4 bytes are four digits
         // in Arabic script and still fail, and " 123" fails though it is four characters long.
         // "1234" and the empty string pass and are missing from the expected list.
         for (const char* l4 : {"1234", "", "123", "12345", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4",
                                " 123"}) {
           // The value is worked into both id and name, which keeps the ids distinct and shows in
           // the message which form was refused.
           d.accounts.push_back(account(std::string("id") + l4, std::string("n") + l4, "me",
                                        std::nullopt, l4));
         }
       },
       {"account n123: the last 4 digits must be exactly 4 digits",
        "account n12345: the last 4 digits must be exactly 4 digits",
        "account n\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4: the last 4 digits must be exactly 4 digits",
        "account n 123: the last 4 digits must be exactly 4 digits"}},
      {"power-of-attorney account ownership",
       [](Doc& d) {
         // Two different names keep the profile itself free of problems. Unset ownership passes
         // along with theirs; only an explicit mine or joint is reported.
         d.profiles.push_back(poa("p", "Ann", "Bo"));
         d.accounts.push_back(account("a", "Unset", "p"));
         d.accounts.push_back(account("b", "Theirs", "p", Ownership::theirs));
         d.accounts.push_back(account("c", "Mine", "p", Ownership::mine));
         d.accounts.push_back(account("d", "Joint", "p", Ownership::joint));
       },
       {"account Mine: accounts held under a power of attorney can only be 'theirs' (no "
        "commingling)",
        "account Joint: accounts held under a power of attorney can only be 'theirs' (no "
        "commingling)"}},
      {"statement assignments in statement-id order",
       [](Doc& d) {
         d.profiles.push_back(profile("me"));
         d.accounts.push_back(account("c", "Cheque", "me"));
         // Listed out of order on purpose: the report follows the sorted ids, and upper case sorts
         // before lower case, so S0 comes before s2. s1 points at a real account and is silent.
         d.statement_account = {{"s2", "gone"}, {"s1", "c"}, {"S0", "x\ny"}};
       },
       {"statement S0: account \"x\\ny\" doesn't exist",
        "statement s2: account \"gone\" doesn't exist"}},
      {"overrides, history and known gaps are not examined",
       [](Doc& d) {
         // These values would fail if looked at: a row of no known statement, a blank change, a
         // gap that isn't a month. The expected list is empty.
         d.overrides["nowhere:1"] = Override{Ownership::mine, std::nullopt, ""};
         d.history.push_back(Change{7, "", {}, {}, true});
         d.known_gaps.insert({"not a month", ""});
       },
       {}},
      {"sections come in order: version, profiles, accounts, statements",
       [](Doc& d) {
         // The parts are filled in an order unlike the expected report, which shows that the order
         // comes from validate() and not from how the document was built.
         d.version = 3;
         d.statement_account["s"] = "none";
         d.accounts.push_back(account("a", "A", "none"));
         d.profiles.push_back(profile(""));
       },
       {"unknown profiles format 3", "profile id \"\" is missing or used twice",
        "account A: profile \"none\" doesn't exist", "statement s: account \"none\" doesn't exist"}},
  };
  for (const Case& c : cases) {
    Doc d;
    c.build(d);
    // Taken after build so that a validate() which repaired or sorted anything would be caught
    // below.
    const Doc before = d;
    EXPECT_EQ(d.validate(), c.problems) << c.name;
    EXPECT_EQ(d, before) << c.name;
  }
}

TEST(ProfilesValidate, RefusedSaveJoinsTheProblems) {
  // The separator goes between problems only, so a single one has no trailing semicolon.
  EXPECT_EQ(not_saved({"unknown profiles format 2", "profile me: give it a name"}),
            "not saved: unknown profiles format 2; profile me: give it a name");
  EXPECT_EQ(not_saved({"one"}), "not saved: one");
}

}  // namespace
}  // namespace vault_core::profiles
