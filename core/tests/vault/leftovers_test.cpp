// Leftovers of operations cut short are removed when records are opened, created or restored
// into, once nothing running can own them; everything else stays. And who may read the files.
#include "vault/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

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
    // A's new content goes to a new file and its earlier file is removed: the older index
    // names a file that is gone for good.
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
    EXPECT_EQ(v->get(a).error().text(), "i/o: No such file or directory");
    EXPECT_EQ(aside().size(), 2u);  // b, and a's newer file
    EXPECT_EQ(tree(records / "objects"), std::set<std::string>{index_file.filename()});
  }

  write_text(index_file, newer);
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(a).value()), "first, changed");
  EXPECT_EQ(as_text(v->get(b).value()), "second");
  EXPECT_TRUE(aside().empty());
}

// Copies of one object file set aside at different times are all kept; identical ones once.
// Taking back picks the copy whose length is the one the index lists.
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
    ASSERT_TRUE(Vault::unlock(records, "pass").has_value());
    EXPECT_EQ(mode_of(records), after);
    EXPECT_EQ(mode_of(records / "objects"), after);
  }
  for (const fs::path& f : {records, records / "objects"}) ::chmod(f.c_str(), 0700);
}

}  // namespace
}  // namespace vault_core::vault
