// Leftovers of operations cut short are removed when records are opened, created or restored
// into, once nothing running can own them; everything else stays. And who may read the files.
#include "vault/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "child_process.h"
#include "ordinary_user.h"
#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using vault_core::testing::as_ordinary_user;
using vault_core::testing::hand_over;

// Every entry below `folder`, by its path relative to `folder`'s parent.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.insert(e.path().lexically_relative(folder).string());
  return out;
}

struct Leftovers {
  TempFolder tmp;
  fs::path records = tmp / "records";
  std::vector<std::string> ids;
  std::string index_id;
  std::set<std::string> kept;  // what must survive, relative to tmp

  Leftovers() {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    for (int i = 0; i < 3; ++i) ids.push_back(v.put("statement", std::to_string(i), as_bytes("row " + std::to_string(i)), nullptr).value());
    index_id = v.index_id();
    const fs::path objects = records / "objects";
    // Left over: temporary files, two staging folders. Set aside: an object the index does not
    // list.
    write_text(records / "VAULT.enc.tmp", "half a header");
    write_text(objects / (ids[0] + ".enc.tmp"), "half an object");
    write_text(objects / (index_id + ".enc.tmp"), "half an index");
    fs::copy_file(objects / (ids[1] + ".enc"), objects / (std::string(32, 'd') + ".enc"));
    fs::create_directories(tmp / ".records.restore-0123456789abcdef" / "objects");
    write_text(tmp / ".records.restore-0123456789abcdef" / "VAULT", "restored copy");
    fs::create_directories(tmp / "records.incoming" / "objects");
    write_text(tmp / "records.incoming" / "VAULT", "adopted copy");
    // Not ours, or not of the forms we make: kept.
    write_text(objects / "notes.txt", "mine");
    write_text(objects / (std::string(31, 'd') + ".enc"), "31 digits");
    write_text(records / "objects.enc.tmp", "another name");
    fs::create_directories(tmp / ".records.restore-mine");
    fs::create_directories(tmp / "other.incoming");
    write_text(tmp / ".records.restore-0123456789abcdee", "a file, not a folder");
    fs::create_directory_symlink(tmp / "other.incoming", tmp / ".records.restore-00000000000000ff");
    kept = {"records/objects/notes.txt", "records/objects/" + std::string(31, 'd') + ".enc",
            "records/objects.enc.tmp", ".records.restore-mine", "other.incoming",
            ".records.restore-0123456789abcdee", ".records.restore-00000000000000ff"};
  }

  std::set<std::string> expected_after() const {
    std::set<std::string> out = kept;
    for (std::string f : {std::string("records"), std::string("records/VAULT"), std::string("records/VAULT.lock"),
                          std::string("records/objects"), std::string("records/set-aside"),
                          "records/set-aside/" + std::string(32, 'd') + ".enc"})
      out.insert(f);
    for (const auto& id : ids) out.insert("records/objects/" + id + ".enc");
    out.insert("records/objects/" + index_id + ".enc");
    return out;
  }
};

TEST(Leftovers, OpeningRemovesEachKindAndKeepsEveryListedObject) {
  Leftovers f;
  const std::string unlisted = read_text(f.records / "objects" / (std::string(32, 'd') + ".enc"));
  auto v = Vault::unlock(f.records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(tree(f.tmp.path()), f.expected_after());
  EXPECT_EQ(read_text(f.records / "set-aside" / (std::string(32, 'd') + ".enc")), unlisted);
  for (std::size_t i = 0; i < f.ids.size(); ++i)
    EXPECT_EQ(as_text(v->get(f.ids[i]).value()), "row " + std::to_string(i));
  EXPECT_EQ(v->items().size(), 3u);
}

TEST(Leftovers, NothingIsRemovedThatARunningOperationMayOwn) {
  Leftovers f;
  // A vault open on the folder (here, or in another process) may be mid-put: its files stay.
  // A staging folder whose builder holds its lock stays too.
  auto open = Vault::unlock(f.records, "pass").value();
  const auto after_first = tree(f.tmp.path());
  write_text(f.records / "objects" / (std::string(32, 'c') + ".enc"), "being written");
  write_text(f.records / "objects" / (f.ids[2] + ".enc.tmp"), "being written");
  auto building = claim_new_folder(f.tmp / ".records.restore-fedcba9876543210");
  ASSERT_TRUE(building.has_value());
  write_text(f.tmp / ".records.restore-fedcba9876543210" / "VAULT", "x");
  auto before = tree(f.tmp.path());
  auto second = Vault::unlock(f.records, "pass");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(tree(f.tmp.path()), before);
  EXPECT_NE(before, after_first);

  // Once the vaults are closed and the builder is gone, the next opening tidies.
  open = Vault::create_with(f.tmp / "elsewhere", "p", kTestKdf).value();
  second = Vault::create_with(f.tmp / "elsewhere2", "p", kTestKdf).value();
  *building = FolderLock();
  auto third = Vault::unlock(f.records, "pass");
  ASSERT_TRUE(third.has_value());
  auto expected = f.expected_after();
  for (std::string extra : {"elsewhere", "elsewhere/VAULT", "elsewhere/VAULT.lock", "elsewhere/objects",
                            "elsewhere2", "elsewhere2/VAULT", "elsewhere2/VAULT.lock", "elsewhere2/objects"})
    expected.insert(extra);
  expected.insert("records/set-aside/" + std::string(32, 'c') + ".enc");
  auto now = tree(f.tmp.path());
  std::erase_if(now, [](const std::string& p) {
    return p.starts_with("elsewhere") && p.ends_with(".enc");
  });
  EXPECT_EQ(now, expected);
}

TEST(Leftovers, CreatingOverACreationCutShortStartsClean) {
  // No "VAULT": whatever an earlier creation or restore left in "objects" is not records.
  TempFolder tmp;
  const fs::path objects = tmp / "objects";
  fs::create_directories(objects);
  write_text(objects / (std::string(32, 'a') + ".enc"), "index of a creation cut short");
  write_text(objects / (std::string(32, 'b') + ".enc.tmp"), "half");
  write_text(tmp / "VAULT.enc.tmp", "half a header");
  write_text(objects / "notes.txt", "mine");
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(tree(tmp.path()), (std::set<std::string>{"VAULT", "VAULT.lock", "objects", "objects/notes.txt",
                                                     "objects/" + v->index_id() + ".enc"}));
}

// A sync tool, or a restore of single files, may put back an index older than the objects
// beside it, and the newer one later. Opening with the older one loses nothing: what it does
// not name is set aside, and the newer index finds all of it again.
TEST(Leftovers, AnOlderIndexPutBackSetsNewerObjectsAsideAndTheNewerOneTakesThemBack) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  std::string a, b;
  fs::path index_file;
  std::string older, newer;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    a = v.put("statement", "a.csv", as_bytes("first"), nullptr).value();
    index_file = v.path(v.index_id());
    older = read_text(index_file);
    b = v.put("statement", "b.csv", as_bytes("second"), nullptr).value();
    ASSERT_TRUE(v.replace(a, as_bytes("first, changed"), nullptr));
    newer = read_text(index_file);
  }
  const auto aside = [&] {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(records / "set-aside", ec)) names.insert(e.path().filename());
    return names;
  };

  write_text(index_file, older);
  {
    auto v = Vault::unlock(records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    ASSERT_EQ(v->items().size(), 1u);
    // A's earlier file was set aside by the replace, and comes back for the older index.
    EXPECT_EQ(as_text(v->get(a).value()), "first");
    EXPECT_EQ(aside().size(), 2u);  // b, and a's newer file
    EXPECT_EQ(tree(records / "objects"), (std::set<std::string>{index_file.filename(), v->path(a).filename()}));
  }

  write_text(index_file, newer);
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(a).value()), "first, changed");
  EXPECT_EQ(as_text(v->get(b).value()), "second");
  EXPECT_EQ(aside().size(), 1u);  // a's earlier file, kept for the older index
}

// Copies of one object file set aside at different times are all kept; identical ones once.
// Taking back picks the copy that opens as the record the index lists.
TEST(Leftovers, SetAsideCopiesOfOneNameAreAllKeptAndTheListedOneIsTakenBack) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  const std::string id(32, 'e');
  const fs::path plain = records / "objects" / (id + ".enc");
  std::string first_index, first_copy;
  fs::path index_file;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    ASSERT_TRUE(v.put_with_id(id, "budget", "budget", as_bytes("one"), nullptr));
    index_file = v.path(v.index_id());
    first_index = read_text(index_file);
    first_copy = read_text(plain);
    ASSERT_TRUE(v.replace(id, as_bytes("three!"), nullptr));  // now in a file of another name
    ASSERT_FALSE(fs::exists(plain));
  }
  const Key key = testing::data_key(records, "pass");
  const fs::path aside = records / "set-aside";
  for (const std::string& planted : {first_copy, first_copy, std::string(as_text(seal(key, as_bytes("two2"), as_bytes(id))))}) {
    write_text(plain, planted);
    ASSERT_TRUE(Vault::unlock(records, "pass").has_value());
    EXPECT_FALSE(fs::exists(plain));
  }
  EXPECT_EQ(tree(aside), (std::set<std::string>{id + ".enc", id + ".1.enc"}));
  EXPECT_EQ(read_text(aside / (id + ".enc")), first_copy);

  const std::set<std::string> before = tree(records / "objects");
  write_text(index_file, first_index);
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(id).value()), "one");
  // The copy of the listed length came back; the other stays, and so does the newer content
  // that the older index does not name.
  std::set<std::string> expected{id + ".1.enc"};
  for (const std::string& name : before)
    if (name != index_file.filename()) expected.insert(name);
  EXPECT_EQ(tree(aside), expected);
}

// The files of the set-aside folder, by name.
std::set<std::string> set_aside_of(const fs::path& records) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(records / "set-aside", ec)) names.insert(e.path().filename());
  return names;
}

// A sync tool puts back an older index, the owner saves (answered ok), then the tool puts back
// the newer index: the save deleted nothing that index names, whether the older one came back
// while the records were open or while they were locked. Every index brings back its own
// version.
TEST(SetAside, ASaveKeepsTheFilesANewerIndexPutBackLaterNames) {
  for (const bool while_open : {true, false}) {
    SCOPED_TRACE(while_open ? "put back while open" : "put back while locked");
    TempFolder tmp;
    const fs::path records = tmp / "records";
    std::string plan, rules, older, newer;
    fs::path index_file;
    {
      auto v = Vault::create_with(records, "pass", kTestKdf).value();
      plan = v.put("budget", "budget", as_bytes("plan 1"), nullptr).value();
      rules = v.put("merchant_rules", "rules", as_bytes("rules 1"), nullptr).value();
      index_file = v.path(v.index_id());
      older = read_text(index_file);
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 2, longer"), nullptr));
      ASSERT_TRUE(v.replace(rules, as_bytes("rules 2"), nullptr));
      newer = read_text(index_file);
      if (while_open) {
        write_text(index_file, older);
        ASSERT_TRUE(v.replace(plan, as_bytes("plan 3"), nullptr));
      }
    }
    if (!while_open) {
      write_text(index_file, older);
      auto v = Vault::unlock(records, "pass").value();
      EXPECT_EQ(as_text(v.get(plan).value()), "plan 1");
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 3"), nullptr));
    }
    const std::pair<const std::string*, std::pair<const char*, const char*>> expected[] = {
        {&newer, {"plan 2, longer", "rules 2"}}, {&older, {"plan 1", "rules 1"}}, {&newer, {"plan 2, longer", "rules 2"}}};
    for (const auto& [index, contents] : expected) {
      write_text(index_file, *index);
      auto v = Vault::unlock(records, "pass");
      ASSERT_TRUE(v.has_value()) << v.error().text();
      EXPECT_EQ(as_text(v->get(plan).value()), contents.first);
      EXPECT_EQ(as_text(v->get(rules).value()), contents.second);
    }
  }
}

// Each save sets the record's earlier file aside; the last kEarlierVersionsKept of them stay,
// and an older one is deleted by the save that pushes it out. An index put back from any of
// the kept versions brings that version back; an older one finds its file gone.
TEST(SetAside, EachRecordKeepsItsLastEarlierVersionsAndNoMore) {
  static_assert(kEarlierVersionsKept == 3);
  TempFolder tmp;
  const fs::path records = tmp / "records";
  std::string plan, other;
  fs::path index_file;
  std::vector<std::string> indexes;
  const auto content = [](int k) { return "plan " + std::to_string(k) + std::string(static_cast<std::size_t>(k), '+'); };
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    other = v.put("profiles", "profiles", as_bytes("profiles"), nullptr).value();
    plan = v.put("budget", "budget", as_bytes(content(0)), nullptr).value();
    index_file = v.path(v.index_id());
    indexes.push_back(read_text(index_file));
    for (int k = 1; k <= 6; ++k) {
      ASSERT_TRUE(v.replace(plan, as_bytes(content(k)), nullptr));
      indexes.push_back(read_text(index_file));
      EXPECT_EQ(set_aside_of(records).size(), std::min<std::size_t>(static_cast<std::size_t>(k), 3));
    }
  }
  // The earlier versions are the files of contents 3, 4 and 5, each sealed as the plan.
  const Key key = testing::data_key(records, "pass");
  std::set<std::string> kept;
  for (const std::string& name : set_aside_of(records)) {
    auto plain = open(key, as_bytes(read_text(records / "set-aside" / name)), as_bytes(plan));
    ASSERT_TRUE(plain.has_value()) << name;
    kept.insert(std::string(as_text(*plain)));
  }
  EXPECT_EQ(kept, (std::set<std::string>{content(3), content(4), content(5)}));

  for (int k = 6; k >= 0; --k) {
    SCOPED_TRACE(k);
    write_text(index_file, indexes[static_cast<std::size_t>(k)]);
    auto v = Vault::unlock(records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(as_text(v->get(other).value()), "profiles");
    auto got = v->get(plan);
    if (k >= 3) EXPECT_EQ(as_text(got.value()), content(k));
    else EXPECT_FALSE(got.has_value());
  }
  write_text(index_file, indexes.back());
  EXPECT_EQ(as_text(Vault::unlock(records, "pass").value().get(plan).value()), content(6));
  EXPECT_EQ(set_aside_of(records).size(), 3u);
}

// A file of the right length dropped into the set-aside folder under the record's file name
// (so the real earlier version was set aside under a numbered name) is not taken back: only a
// copy that opens as the record is.
TEST(SetAside, OnlyACopyThatOpensAsTheRecordIsTakenBack) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  std::string id, older;
  fs::path index_file;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    id = v.put("statement", "march.csv", as_bytes("one"), nullptr).value();
    index_file = v.path(v.index_id());
    older = read_text(index_file);
    fs::create_directories(records / "set-aside");
    write_text(records / "set-aside" / (id + ".enc"), std::string(3 + kSealOverhead, 'x'));
    ASSERT_TRUE(v.replace(id, as_bytes("two"), nullptr));
  }
  EXPECT_EQ(set_aside_of(records), (std::set<std::string>{id + ".enc", id + ".1.enc"}));
  write_text(index_file, older);
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(id).value()), "one");
  EXPECT_EQ(read_text(records / "set-aside" / (id + ".enc")), std::string(3 + kSealOverhead, 'x'));
}

// A set-aside folder the owner cannot write in hides nothing: records in place open and read,
// a save still works (its earlier file stays in "objects"), and a file the index names that is
// only in the set-aside folder is copied back from it.
TEST(SetAside, AnUnwritableSetAsideFolderHidesNoRecord) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  std::string a, b, older;
  fs::path index_file;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    a = v.put("statement", "a.csv", as_bytes("a first"), nullptr).value();
    b = v.put("statement", "b.csv", as_bytes("b first"), nullptr).value();
    index_file = v.path(v.index_id());
    older = read_text(index_file);
    ASSERT_TRUE(v.replace(a, as_bytes("a second"), nullptr));
  }
  hand_over(records);
  ASSERT_EQ(::chmod((records / "set-aside").c_str(), 0500), 0);
  const auto aside_before = set_aside_of(records);
  const std::string seen = as_ordinary_user([&] {
    std::string out;
    {
      auto v = Vault::unlock(records, "pass");
      if (!v) return v.error().text();
      out += std::string(as_text(v->get(a).value())) + ", " + std::string(as_text(v->get(b).value()));
      out += v->replace(b, as_bytes("b second"), nullptr) ? " | saved" : " | not saved";
    }
    {
      auto v = Vault::unlock(records, "pass");
      if (!v) return v.error().text();
      out += " | " + std::string(as_text(v->get(a).value())) + ", " + std::string(as_text(v->get(b).value()));
    }
    write_text(index_file, older);
    auto v = Vault::unlock(records, "pass");
    if (!v) return v.error().text();
    auto got = v->get(a);
    return out + " | " + (got ? std::string(as_text(*got)) : got.error().text());
  });
  EXPECT_EQ(seen, "a second, b first | saved | a second, b second | a first");
  EXPECT_EQ(set_aside_of(records), aside_before);
  ::chmod((records / "set-aside").c_str(), 0700);
}

// A set-aside folder that is a link to a folder elsewhere is never followed: opening moves no
// object file through it and takes none in from it, and a save's earlier file stays in
// "objects". The folder it points to is left as it was.
TEST(SetAside, ALinkInPlaceOfTheSetAsideFolderIsNotFollowed) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  const fs::path elsewhere = tmp / "elsewhere";
  std::string a, older;
  fs::path index_file;
  {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    a = v.put("statement", "a.csv", as_bytes("a first"), nullptr).value();
    index_file = v.path(v.index_id());
    older = read_text(index_file);
    ASSERT_TRUE(v.replace(a, as_bytes("a second"), nullptr));
  }
  // The earlier file of a now lies elsewhere, and an unlisted object file waits in "objects".
  fs::rename(records / "set-aside", elsewhere);
  fs::create_directory_symlink(elsewhere, records / "set-aside");
  const std::string unlisted = std::string(32, 'c') + ".enc";
  fs::copy_file(Vault::unlock(records, "pass").value().path(a), records / "objects" / unlisted);
  const auto elsewhere_before = tree(elsewhere);
  const auto objects_before = tree(records / "objects");

  {
    auto v = Vault::unlock(records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(tree(records / "objects"), objects_before);
    ASSERT_TRUE(v->replace(a, as_bytes("a third"), nullptr));
    EXPECT_EQ(tree(records / "objects").size(), objects_before.size() + 1);  // the earlier file stays
  }
  write_text(index_file, older);
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_FALSE(v->get(a).has_value());
  EXPECT_EQ(tree(elsewhere), elsewhere_before);
  EXPECT_TRUE(fs::is_symlink(records / "set-aside"));
}

TEST(Modes, RecordsAreTheOwnersAlone) {
  TempFolder tmp;
  const fs::path records = tmp / "a" / "records";
  auto v = Vault::create_with(records, "pass", kTestKdf).value();
  std::string id = v.put("statement", "s", as_bytes("x"), nullptr).value();
  EXPECT_EQ(mode_of(tmp / "a"), 0700u);
  EXPECT_EQ(mode_of(records), 0700u);
  EXPECT_EQ(mode_of(records / "objects"), 0700u);
  EXPECT_EQ(mode_of(records / "VAULT"), 0600u);
  EXPECT_EQ(mode_of(v.path(v.index_id())), 0600u);
  EXPECT_EQ(mode_of(v.path(id)), 0600u);
  ASSERT_TRUE(v.add_keychain_slot().has_value());
  EXPECT_EQ(mode_of(records / "VAULT"), 0600u);

  // A folder made by an earlier build, open to others, is narrowed when it is opened, and
  // a replaced object takes the owner-only mode.
  ASSERT_EQ(::chmod(records.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((records / "objects").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(v.path(id).c_str(), 0644), 0);
  auto again = Vault::unlock(records, "pass").value();
  EXPECT_EQ(mode_of(records), 0700u);
  EXPECT_EQ(mode_of(records / "objects"), 0700u);
  ASSERT_TRUE(again.replace(id, as_bytes("y"), nullptr));
  EXPECT_EQ(mode_of(again.path(id)), 0600u);
}

// Opening takes permissions away from everyone but the owner and gives the owner none: a
// folder the owner made read-only stays read-only.
TEST(Modes, OpeningOnlyNarrows) {
  TempFolder tmp;
  const fs::path records = tmp / "records";
  ASSERT_TRUE(Vault::create_with(records, "pass", kTestKdf).has_value());
  const std::pair<unsigned, unsigned> cases[] = {
      {0755, 0700}, {0750, 0700}, {0700, 0700}, {0555, 0500}, {0500, 0500}, {0300, 0300}, {02750, 0700},
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    for (const fs::path& f : {records, records / "objects"}) ASSERT_EQ(::chmod(f.c_str(), before), 0);
    auto v = Vault::unlock(records, "pass");
    // An ordinary user who cannot write there is refused before anything is changed.
    const bool refused = !v && v.error().kind() == VaultError::Kind::CannotWrite && (before & 0200) == 0;
    ASSERT_TRUE(v.has_value() || refused) << v.error().text();
    EXPECT_EQ(mode_of(records), refused ? before : after);
    EXPECT_EQ(mode_of(records / "objects"), refused ? before : after);
  }
  for (const fs::path& f : {records, records / "objects"}) ::chmod(f.c_str(), 0700);
}

}  // namespace
}  // namespace vault_core::vault
