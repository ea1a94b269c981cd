// Leftovers of operations cut short are removed when records are opened, created or restored
// into, once nothing running can own them; everything else stays, each record at its own name
// whatever a sync tool puts back. And who may read the files.
#include "vault/leftovers.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/strings.h"
#include "child_process.h"
#include "vault/journal.h"
#include "vault_test_util.h"
#include "write_faults.h"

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
    // Left over: temporary files, a journal whose change is not there to finish, two staging
    // folders. Kept where it is: an object the index does not list.
    write_text(records / "VAULT.enc.tmp", "half a header");
    write_text(records / "VAULT.journal", "corvelle journal 1\nnot a journal\n");
    write_text(records / "VAULT.journal.tmp", "half a journal");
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
            "records/objects/" + std::string(32, 'd') + ".enc",
            "records/objects.enc.tmp", ".records.restore-mine", "other.incoming",
            ".records.restore-0123456789abcdee", ".records.restore-00000000000000ff"};
  }

  std::set<std::string> expected_after() const {
    std::set<std::string> out = kept;
    for (std::string f : {std::string("records"), std::string("records/VAULT"), std::string("records/VAULT.lock"),
                          std::string("records/objects")})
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
  EXPECT_EQ(read_text(f.records / "objects" / (std::string(32, 'd') + ".enc")), unlisted);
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
  expected.insert("records/objects/" + std::string(32, 'c') + ".enc");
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
// beside it, and the newer one later. Every record stays at its own name, so the records saved
// meanwhile and those the newer index lists are all there once it is back: nothing is lost,
// whether the older index came back while the records were open or while they were locked.
TEST(SyncTools, AnOlderIndexPutBackThenSavesThenTheNewerOneLoseNothing) {
  for (const bool while_open : {true, false}) {
    SCOPED_TRACE(while_open ? "put back while open" : "put back while locked");
    TempFolder tmp;
    const fs::path records = tmp / "records";
    std::string plan, rules, added, older, newer;
    fs::path index_file;
    {
      auto v = Vault::create_with(records, "pass", kTestKdf).value();
      plan = v.put("budget", "budget", as_bytes("plan 1"), nullptr).value();
      rules = v.put("merchant_rules", "rules", as_bytes("rules 1"), nullptr).value();
      index_file = v.path(v.index_id());
      older = read_text(index_file);
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 2, longer"), nullptr));
      ASSERT_TRUE(v.replace(rules, as_bytes("rules 2"), nullptr));
      added = v.put("statement", "s.csv", as_bytes("rows"), nullptr).value();
      newer = read_text(index_file);
      if (while_open) {
        write_text(index_file, older);
        ASSERT_TRUE(v.replace(plan, as_bytes("plan 3"), nullptr));
      }
    }
    if (!while_open) {
      write_text(index_file, older);
      auto v = Vault::unlock(records, "pass").value();
      // What the older index lists reads as each record's file holds it now.
      EXPECT_EQ(as_text(v.get(plan).value()), "plan 2, longer");
      EXPECT_EQ(v.items().size(), 2u);
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 3"), nullptr));
    }
    write_text(index_file, newer);
    auto v = Vault::unlock(records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(v->items().size(), 3u);
    EXPECT_EQ(as_text(v->get(plan).value()), "plan 3");
    EXPECT_EQ(as_text(v->get(rules).value()), "rules 2");
    EXPECT_EQ(as_text(v->get(added).value()), "rows");
    EXPECT_EQ(tree(records / "objects"),
              (std::set<std::string>{index_file.filename(), plan + ".enc", rules + ".enc", added + ".enc"}));
    EXPECT_FALSE(fs::exists(records / "set-aside"));
  }
}

// The journal of a change, and the temporary files it moved, as they stood at its commit point.
struct Caught {
  std::string journal;
  std::map<std::string, std::string> temporary;  // by name in "objects"
};
Caught g_caught;
fs::path g_records;
std::error_code catch_journal(WriteStep step, const fs::path& path) {
  // The journal is complete and every file it moves is written once the journal is renamed
  // into place; the next step is the first rename it lists.
  if (step == WriteStep::rename && path.filename() != "VAULT.journal" && fs::exists(g_records / "VAULT.journal") &&
      g_caught.journal.empty()) {
    g_caught.journal = read_text(g_records / "VAULT.journal");
    for (const auto& e : fs::directory_iterator(g_records / "objects"))
      if (e.path().extension() == ".tmp") g_caught.temporary[e.path().filename()] = read_text(e.path());
  }
  return {};
}

// A journal put back late by a sync tool, with some or all of the temporary files of its change
// (whole copies seen while it ran), even with the index that change wrote: its change ended long
// ago, so nothing moves and every write acknowledged since reads back.
TEST(SyncTools, AJournalPutBackLateMovesNothing) {
  struct Case {
    const char* what;
    bool records_temporary;  // its records' temporary files put back
    bool index_temporary;    // its index's temporary file put back
    bool its_index;          // the index its change wrote put back in place
  } cases[] = {
      {"alone", false, false, false},
      {"with its records' temporary files", true, false, false},
      {"with every temporary file of its change", true, true, false},
      {"with every temporary file and the index its change wrote", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    g_records = tmp / "records";
    g_caught = {};
    const fs::path objects = g_records / "objects";
    std::string plan, rules, added, index_name, its_index;
    {
      auto v = Vault::create_with(g_records, "pass", kTestKdf).value();
      plan = v.put("budget", "budget", as_bytes("plan 1"), nullptr).value();
      rules = v.put("merchant_rules", "rules", as_bytes("rules 1"), nullptr).value();
      index_name = v.index_id() + ".enc";
      set_write_hook(&catch_journal);
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 2"), nullptr));
      set_write_hook(nullptr);
      ASSERT_FALSE(g_caught.journal.empty());
      ASSERT_EQ(g_caught.temporary.size(), 2u);  // the plan's and the index's
      its_index = read_text(objects / index_name);
      ASSERT_TRUE(v.replace(plan, as_bytes("plan 3"), nullptr));
      ASSERT_TRUE(v.replace(rules, as_bytes("rules 2"), nullptr));
      added = v.put("statement", "s.csv", as_bytes("rows"), nullptr).value();
    }
    ASSERT_FALSE(fs::exists(g_records / "VAULT.journal"));
    // Every record file as the later writes left it.
    auto record_files = [&] {
      std::map<std::string, std::string> out;
      for (const auto& e : fs::directory_iterator(objects))
        if (e.path().filename() != index_name) out[e.path().filename()] = read_text(e.path());
      return out;
    };
    const auto records_before = record_files();
    write_text(g_records / "VAULT.journal", g_caught.journal);
    for (const auto& [name, bytes] : g_caught.temporary)
      if (name == index_name + ".tmp" ? c.index_temporary : c.records_temporary) write_text(objects / name, bytes);
    if (c.its_index) write_text(objects / index_name, its_index);
    auto v = Vault::unlock(g_records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(as_text(v->get(plan).value()), "plan 3");
    EXPECT_EQ(as_text(v->get(rules).value()), "rules 2");
    EXPECT_EQ(as_text(v->get(added).value()), "rows");
    EXPECT_FALSE(fs::exists(g_records / "VAULT.journal"));
    EXPECT_EQ(record_files(), records_before);
    EXPECT_EQ(read_text(objects / index_name) == its_index, c.its_index);
  }
}

// A journal written in the clear, closed by its digest line: as earlier builds wrote one, and as
// anyone without the records' key can write one.
std::string in_the_clear(const std::string& body) { return body + "end " + digest_of(as_bytes(body)) + "\n"; }

// A journal of renames (lines of move_line) in the clear: of the later form earlier builds wrote,
// starting from the index in place `index` (none when nothing), or of the earliest.
std::string journal_of(bool earlier_form, const std::optional<std::string>& index, const std::string& moves) {
  return in_the_clear(earlier_form ? "corvelle journal 1\n" + moves
                                   : "corvelle journal 2\nstart " +
                                         (index ? digest_of(as_bytes(*index)) + " " + std::to_string(index->size())
                                                : std::string("none")) +
                                         "\n" + moves);
}

// A journal's line of the rename of `name`'s temporary file, holding `bytes`, to `name`: without
// the length in the earlier form.
std::string move_line(bool earlier_form, const std::string& name, const std::string& bytes) {
  return name + ".tmp " + name + " " + digest_of(as_bytes(bytes)) +
         (earlier_form ? "" : " " + std::to_string(bytes.size())) + "\n";
}

// A records folder holding one plan, with the index's name and sealed bytes.
struct OnePlan {
  TempFolder tmp;
  fs::path records = tmp / "records";
  fs::path objects = records / "objects";
  std::string plan, index_name, index;

  OnePlan() {
    {
      auto v = Vault::create_with(records, "pass", kTestKdf).value();
      plan = v.put("budget", "budget", as_bytes("plan 1"), nullptr).value();
      index_name = v.index_id() + ".enc";
    }
    index = read_text(objects / index_name);
  }
};

// Whether any of some files is read at all while the watch lasts: the kernel reports every read
// of a watched file.
class ReadWatch {
 public:
  explicit ReadWatch(const fs::path& file) : ReadWatch(std::vector{file}) {}
  explicit ReadWatch(const std::vector<fs::path>& files) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    for (const fs::path& file : files) EXPECT_GE(::inotify_add_watch(fd_, file.c_str(), IN_ACCESS), 0) << file;
  }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;
  ~ReadWatch() { ::close(fd_); }
  bool read_any() const {
    bool read = false;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
      for (char* e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
        read = read || (reinterpret_cast<inotify_event*>(e)->mask & IN_ACCESS) != 0;
    return read;
  }

 private:
  int fd_;
};

// A journal planted in the clear, well formed in either form, that names a 1 GiB file as the
// index's temporary file: opening never reads that file (the kernel reports every read of a watched
// file; none may come), and the records open as they are.
TEST(SyncTools, AJournalNamingAHugeFileOpensWithoutReadingIt) {
  for (const bool earlier_form : {false, true}) {
    SCOPED_TRACE(earlier_form ? "a journal of the earlier form" : "a journal of today's form");
    const OnePlan f;
    const fs::path &records = f.records, &objects = f.objects;
    const std::string &plan = f.plan, &index_name = f.index_name, &index = f.index;
    const fs::path huge = objects / (index_name + ".tmp");
    write_text(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 30), 0);
    const std::string some_digest = digest_of(as_bytes("an index"));
    const std::string move = index_name + ".tmp " + index_name + " " + some_digest;
    // Today's form names the index in place as its start, so only the length can tell.
    write_text(records / "VAULT.journal",
               in_the_clear(earlier_form ? "corvelle journal 1\n" + move + "\n"
                                           : "corvelle journal 2\nstart " + digest_of(as_bytes(index)) + " " +
                                                 std::to_string(index.size()) + "\n" + move + " " +
                                                 std::to_string(index.size()) + "\n"));
    const ReadWatch watch(huge);
    auto v = Vault::unlock(records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(as_text(v->get(plan).value()), "plan 1");
    EXPECT_EQ(read_text(objects / index_name), index);
    EXPECT_FALSE(fs::exists(records / "VAULT.journal"));
    EXPECT_FALSE(watch.read_any()) << "the planted file was read";
  }
}

// A change whose journal is in place is finished by the next opening: the journal is its commit
// point. Here the folder is put back as it stood at that instant (the earlier files, the journal
// and the temporary files it names). The journal as the change wrote it is carried forward. The
// same journal with one byte changed, or the same renames written in the clear, as earlier builds
// wrote journals (which no one but a holder of the key can tell from a planted one), is removed
// with the temporary files: the change is absent, and the records read as before it.
TEST(SyncTools, AChangeCutShortAfterItsJournalIsFinishedAtOpening) {
  enum class Journal { as_written, a_byte_changed, in_the_clear, earlier_form };
  for (const Journal journal : {Journal::as_written, Journal::a_byte_changed, Journal::in_the_clear, Journal::earlier_form}) {
    SCOPED_TRACE(journal == Journal::as_written       ? "as the change wrote it"
                 : journal == Journal::a_byte_changed ? "one byte changed"
                 : journal == Journal::in_the_clear   ? "in the clear, with a start"
                                                      : "in the clear, the earliest form");
    TempFolder tmp;
    g_records = tmp / "records";
    g_caught = {};
    std::string a, b, index_name;
    std::map<std::string, std::string> before;
    {
      auto v = Vault::create_with(g_records, "pass", kTestKdf).value();
      a = v.put("k", "a", as_bytes("a 1"), nullptr).value();
      b = v.put("k", "b", as_bytes("b 1"), nullptr).value();
      index_name = v.index_id() + ".enc";
      for (const auto& e : fs::directory_iterator(g_records / "objects")) before[e.path().filename()] = read_text(e.path());
      Vault::Batch batch(v);
      ASSERT_TRUE(batch.replace(a, as_bytes("a 2"), nullptr));
      ASSERT_TRUE(batch.replace(b, as_bytes("b 2, longer"), nullptr));
      set_write_hook(&catch_journal);
      ASSERT_TRUE(batch.commit());
      set_write_hook(nullptr);
    }
    ASSERT_EQ(g_caught.temporary.size(), 3u);  // a's, b's and the index's
    for (const auto& [name, bytes] : before) write_text(g_records / "objects" / name, bytes);
    for (const auto& [name, bytes] : g_caught.temporary) write_text(g_records / "objects" / name, bytes);
    std::string written = g_caught.journal;
    if (journal == Journal::a_byte_changed) written[written.size() / 2] ^= 1;
    if (journal == Journal::in_the_clear || journal == Journal::earlier_form) {
      const bool earlier = journal == Journal::earlier_form;
      const auto& t = g_caught.temporary;
      written = journal_of(earlier, before.at(index_name),
                           move_line(earlier, a + ".enc", t.at(a + ".enc.tmp")) +
                               move_line(earlier, b + ".enc", t.at(b + ".enc.tmp")) +
                               move_line(earlier, index_name, t.at(index_name + ".tmp")));
    }
    write_text(g_records / "VAULT.journal", written);
    auto v = Vault::unlock(g_records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    const bool finished = journal == Journal::as_written;
    EXPECT_EQ(as_text(v->get(a).value()), finished ? "a 2" : "a 1");
    EXPECT_EQ(as_text(v->get(b).value()), finished ? "b 2, longer" : "b 1");
    EXPECT_EQ(v->items().at(b < a ? 0 : 1).second["size"], finished ? 11 : 3);
    EXPECT_FALSE(fs::exists(g_records / "VAULT.journal"));
    std::set<std::string> names;
    for (const auto& [name, bytes] : before) names.insert(name);
    EXPECT_EQ(tree(g_records / "objects"), names);
    if (!finished) {
      for (const auto& [name, bytes] : before) EXPECT_EQ(read_text(g_records / "objects" / name), bytes) << name;
    }
  }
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


// Files put into the records folder by others: a sync tool carries links between devices, and an
// owner may put anything anywhere. Where a file or folder of ours belongs, at every name the
// program reads or writes: a link to a file outside the folder, a FIFO, a folder, a link to
// nothing or to a folder, a file (one nobody can read, too), a socket.
enum class Planted { link, fifo, folder, dangling_link, link_to_folder, file, unreadable_file, socket };

std::string words_for(Planted what) {
  switch (what) {
    case Planted::link: return "a link to a file";
    case Planted::fifo: return "a FIFO";
    case Planted::folder: return "a folder";
    case Planted::dangling_link: return "a link to nothing";
    case Planted::link_to_folder: return "a link to a folder";
    case Planted::file: return "a file";
    case Planted::unreadable_file: return "a mode-000 file";
    case Planted::socket: return "a socket";
  }
  return {};
}

struct PlantedFolder {
  TempFolder tmp;
  fs::path records = tmp / "records";
  fs::path outside = tmp / "outside.txt";  // the owner's own file, never to be changed
  fs::path elsewhere = tmp / "elsewhere";  // the owner's own folder, never to be changed
  fs::path aside = tmp / "aside";          // what stood at a name of ours, while it is planted
  std::string a, index_id;

  PlantedFolder() {
    auto v = Vault::create_with(records, "pass", kTestKdf).value();
    a = v.put("statement", "a", as_bytes("a 1"), nullptr).value();
    index_id = v.index_id();
    write_text(outside, "the owner's own file");
    fs::permissions(outside, fs::perms(0644));
    fs::create_directory(elsewhere);
    write_text(elsewhere / "keep.txt", "kept");
  }

  // The places the program reads or writes, by a name for the test's trace.
  fs::path place(const std::string& where) const {
    if (where == "record") return records / "objects" / (a + ".enc.tmp");
    if (where == "index") return records / "objects" / (index_id + ".enc.tmp");
    if (where == "record's own") return records / "objects" / (a + ".enc");
    if (where == "index's own") return records / "objects" / (index_id + ".enc");
    return records / where;
  }

  // Plants `what` at `at`, whatever of ours stood there set aside until put_back.
  void plant(const fs::path& at, Planted what) const {
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() != fs::file_type::not_found) fs::rename(at, aside);
    switch (what) {
      case Planted::link:
        fs::create_symlink(outside, at);
        break;
      case Planted::fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
      case Planted::folder:
        fs::create_directory(at);
        write_text(at / "keep.txt", "kept");
        break;
      case Planted::dangling_link:
        fs::create_symlink(tmp / "nothing here", at);
        break;
      case Planted::link_to_folder:
        fs::create_directory_symlink(elsewhere, at);
        break;
      case Planted::file:
      case Planted::unreadable_file:
        write_text(at, "someone's file");
        if (what == Planted::unreadable_file) fs::permissions(at, fs::perms::none);
        break;
      case Planted::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(at.native().size(), sizeof address.sun_path);
        std::copy(at.native().begin(), at.native().end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
      }
    }
  }

  // Moves the planted entry out, and puts back what stood there.
  void put_back(const fs::path& at) const {
    fs::remove_all(at);
    std::error_code ec;
    if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) fs::rename(aside, at);
  }

  void expect_outside_unchanged() const {
    EXPECT_EQ(read_text(outside), "the owner's own file");
    EXPECT_EQ(testing::mode_of(outside), 0644u);
    EXPECT_EQ(read_text(elsewhere / "keep.txt"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 1);
  }
};

// The one message for whatever stands where the program keeps something of its own.
VaultError in_the_way_of(const fs::path& at) { return VaultError::in_the_way(at.string()); }

// A link or a FIFO at a temporary name or at the journal's name, put there before the opening
// or while the records are open: every save is answered (in a child process that a hang would
// end), nothing outside the folder is written, and what was saved reads back.
TEST(PlantedEntries, LinksAndFifosAreNeverWrittenThroughNorWaitedOn) {
  for (const std::string where : {"record", "index", "VAULT.journal", "VAULT.journal.tmp", "VAULT.enc.tmp"})
    for (const Planted what : {Planted::link, Planted::fifo})
      for (const bool while_open : {false, true}) {
        SCOPED_TRACE(where + (what == Planted::link ? ": a link" : ": a FIFO") +
                     (while_open ? ", while open" : ", before opening"));
        PlantedFolder f;
        const fs::path at = f.place(where);
        const std::string answered = vault_core::testing::in_other_program([&]() -> std::string {
          ::alarm(60);  // a save that waits on the FIFO ends the child, and fails the test
          if (!while_open) f.plant(at, what);
          auto v = Vault::unlock(f.records, "pass");
          if (!v) return "unlock: " + v.error().text();
          if (while_open) f.plant(at, what);
          if (auto r = v->replace(f.a, as_bytes("a 2"), nullptr); !r) return "replace: " + r.error().text();
          auto b = v->put("statement", "b", as_bytes("b 1"), nullptr);
          if (!b) return "put: " + b.error().text();
          if (auto k = v->add_keychain_slot(); !k) return "device key: " + k.error().text();
          return "saved " + *b;
        });
        ASSERT_TRUE(answered.starts_with("saved ")) << answered;
        f.expect_outside_unchanged();
        std::error_code ec;
        EXPECT_EQ(fs::symlink_status(at, ec).type(), fs::file_type::not_found);
        auto v = Vault::unlock(f.records, "pass");
        ASSERT_TRUE(v.has_value()) << v.error().text();
        EXPECT_EQ(as_text(v->get(f.a).value()), "a 2");
        EXPECT_EQ(as_text(v->get(answered.substr(6)).value()), "b 1");
        EXPECT_TRUE(Vault::header(f.records)->keychain_wrapped_key.has_value());
      }
}

// What is not ours where the opening reads or writes something of its own (a folder or a link
// where a file of ours belongs, the index's own name included, which must hold the file itself;
// anything but a folder in place of "objects") is nobody's leftover: it stays as it is, and the
// opening names it and says what to do, rather than every save failing with the system's words.
// Once it is moved out, the records open and save.
TEST(PlantedEntries, SomethingInTheWayIsNamedAtOpening) {
  struct Case {
    std::string where;
    Planted what;
  };
  const Case cases[] = {
      {"record", Planted::folder},
      {"index", Planted::folder},
      {"VAULT.journal", Planted::folder},
      {"VAULT.journal.tmp", Planted::folder},
      {"VAULT.enc.tmp", Planted::folder},
      {"VAULT.lock", Planted::folder},
      {"VAULT.lock", Planted::link},
      {"index's own", Planted::folder},
      {"index's own", Planted::link},
      {"index's own", Planted::dangling_link},
      {"index's own", Planted::link_to_folder},
      {"index's own", Planted::fifo},
      {"objects", Planted::file},
      {"objects", Planted::link},
      {"objects", Planted::fifo},
      {"objects", Planted::unreadable_file},
      {"objects", Planted::dangling_link},
      {"objects", Planted::socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(words_for(c.what) + " at " + c.where);
    PlantedFolder f;
    const fs::path at = f.place(c.where);
    f.plant(at, c.what);
    const auto v = Vault::unlock(f.records, "pass");
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind(), VaultError::Kind::InTheWay);
    EXPECT_EQ(v.error().text(), fill("{0} stands where Corvelle keeps a file of its own: move it out of the records "
                                     "folder, then open the records again",
                                     {at.string()}));
    if (c.what == Planted::folder) {
      EXPECT_EQ(read_text(at / "keep.txt"), "kept");
    }
    f.expect_outside_unchanged();
    f.put_back(at);
    auto opened = Vault::unlock(f.records, "pass");
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    ASSERT_TRUE(opened->replace(f.a, as_bytes("a 2"), nullptr));
    EXPECT_EQ(as_text(opened->get(f.a).value()), "a 2");
  }
}

// At a record's own name the opening reads nothing: what is not a record there (a folder, a link
// to nothing or to a folder, a FIFO) is named by the reading and by the save of that record,
// which writes nothing; the other records read and save meanwhile. Once it is moved out, the
// record reads and saves.
TEST(PlantedEntries, SomethingInTheWayOfARecordIsNamedByItsReadingAndItsSave) {
  for (const Planted what : {Planted::folder, Planted::dangling_link, Planted::link_to_folder, Planted::fifo}) {
    SCOPED_TRACE(words_for(what));
    PlantedFolder f;
    const fs::path at = f.place("record's own");
    f.plant(at, what);
    auto v = Vault::unlock(f.records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    const auto read = v->get(f.a);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), in_the_way_of(at));
    const std::string index = read_text(f.place("index's own"));
    const auto saved = v->replace(f.a, as_bytes("a 2"), nullptr);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), in_the_way_of(at));
    EXPECT_EQ(read_text(f.place("index's own")), index);
    EXPECT_FALSE(fs::exists(f.place("record")));
    const auto b = v->put("statement", "b", as_bytes("b 1"), nullptr);
    ASSERT_TRUE(b.has_value()) << b.error().text();
    EXPECT_EQ(as_text(v->get(*b).value()), "b 1");
    f.expect_outside_unchanged();
    f.put_back(at);
    EXPECT_EQ(as_text(v->get(f.a).value()), "a 1");
    ASSERT_TRUE(v->replace(f.a, as_bytes("a 2"), nullptr));
    EXPECT_EQ(as_text(Vault::unlock(f.records, "pass").value().get(f.a).value()), "a 2");
  }
}

// What an owner may keep through a link is kept: "objects" as a link to a folder elsewhere, and
// a record's own name as a link to a file (reads follow it; the record's next save puts the
// record's own file in its place, and the linked file stays as it was).
TEST(PlantedEntries, ALinkToWhatBelongsThereIsFollowed) {
  PlantedFolder f;
  const fs::path objects = f.records / "objects";
  const fs::path moved = f.tmp / "objects elsewhere";
  fs::rename(objects, moved);
  fs::create_directory_symlink(moved, objects);
  const fs::path record = f.place("record's own");
  const fs::path copy = f.tmp / "record copy";
  fs::rename(record, copy);
  fs::create_symlink(copy, record);
  const std::string copied = read_text(copy);
  {
    auto v = Vault::unlock(f.records, "pass");
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(as_text(v->get(f.a).value()), "a 1");
    ASSERT_TRUE(v->replace(f.a, as_bytes("a 2"), nullptr));
    ASSERT_TRUE(v->put("statement", "b", as_bytes("b 1"), nullptr));
  }
  EXPECT_EQ(fs::symlink_status(record).type(), fs::file_type::regular);
  EXPECT_EQ(read_text(copy), copied);
  EXPECT_TRUE(fs::is_symlink(objects));
  auto v = Vault::unlock(f.records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(f.a).value()), "a 2");
  EXPECT_EQ(v->items().size(), 2u);
}

// What is put there while the records are open is named by the save it stops, which changes
// nothing; once it is moved out, the save goes through.
TEST(PlantedEntries, SomethingPutThereWhileOpenIsNamedByTheSave) {
  struct Case {
    std::string where;
    Planted what;
  };
  const Case cases[] = {
      {"record", Planted::folder},      {"index", Planted::folder},       {"VAULT.journal", Planted::folder},
      {"VAULT.journal.tmp", Planted::folder}, {"record's own", Planted::folder}, {"index's own", Planted::folder},
      {"index's own", Planted::link},   {"objects", Planted::file},       {"objects", Planted::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(words_for(c.what) + " at " + c.where);
    PlantedFolder f;
    auto v = Vault::unlock(f.records, "pass").value();
    const fs::path at = f.place(c.where);
    f.plant(at, c.what);
    auto saved = v.replace(f.a, as_bytes("a 2"), nullptr);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), in_the_way_of(at));
    f.put_back(at);
    EXPECT_EQ(as_text(v.get(f.a).value()), "a 1");
    ASSERT_TRUE(v.replace(f.a, as_bytes("a 2"), nullptr));
    EXPECT_EQ(as_text(v.get(f.a).value()), "a 2");
    f.expect_outside_unchanged();
  }
}

// Files far longer than any of their kind, where the index stands or named by a journal planted
// in the clear in either form with their true length: never read.
TEST(SyncTools, HugeFilesAreRefusedByTheirLengthUnread) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{3} << 30;
  for (const std::string planted : {"index", "today's journal", "earlier journal"}) {
    SCOPED_TRACE(planted);
    PlantedFolder f;
    const fs::path objects = f.records / "objects";
    const fs::path index_file = objects / (f.index_id + ".enc");
    const std::string index = read_text(index_file);
    fs::path huge = f.place("record");
    if (planted == "index") {
      huge = index_file;
    } else {
      const std::string record_move = f.a + ".enc.tmp " + f.a + ".enc " + digest_of(as_bytes("a record"));
      // The earlier form finishes a change only when its index's temporary file is there.
      write_text(f.place("index"), "a new index");
      const std::string index_move =
          f.index_id + ".enc.tmp " + f.index_id + ".enc " + digest_of(as_bytes("a new index"));
      write_text(f.records / "VAULT.journal",
                 in_the_clear(planted == "earlier journal"
                                    ? "corvelle journal 1\n" + record_move + "\n" + index_move + "\n"
                                    : "corvelle journal 2\nstart " + digest_of(as_bytes(index)) + " " +
                                          std::to_string(index.size()) + "\n" + record_move + " " +
                                          std::to_string(kHuge) + "\n" + index_move + " 11\n"));
    }
    write_text(huge, "");
    fs::resize_file(huge, kHuge);
    const ReadWatch watch(huge);
    auto v = Vault::unlock(f.records, "pass");
    EXPECT_FALSE(watch.read_any()) << "the planted file was read";
    if (planted == "index") {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), VaultError::damaged("the list of your records"));
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(as_text(v->get(f.a).value()), "a 1");
    EXPECT_EQ(read_text(index_file), index);
    EXPECT_FALSE(fs::exists(f.records / "VAULT.journal"));
    EXPECT_FALSE(fs::exists(huge));
  }
}

// The bytes this process has read so far, as the kernel counts them (read() and the like).
std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// A planted journal that names one file 2,000 times, with the file's true digest and length: as
// the source of every rename, under 2,000 names (hard links to it) as their sources, or as
// their target. Whichever form the journal has, the opening answers and reads that file at
// most once: the bytes it reads, as the kernel counts them, stay under twice the file's length.
// The opening runs in a child process that an alarm ends, should it read the file once per
// rename (hours).
TEST(SyncTools, AJournalNamingOneFileOverAndOverReadsItOnceAtMost) {
  constexpr std::uint64_t kLength = std::uint64_t{256} << 20;
  constexpr int kTimes = 2000;
  enum class Named { one_source, linked_sources, one_target };
  std::string digest;  // of kLength zero bytes
  for (const bool earlier_form : {false, true})
    for (const Named named : {Named::one_source, Named::linked_sources, Named::one_target}) {
      SCOPED_TRACE(std::string(earlier_form ? "earlier form, " : "today's form, ") +
                   (named == Named::one_source       ? "one source"
                    : named == Named::linked_sources ? "hard-linked sources"
                                                     : "one target"));
      PlantedFolder f;
      const fs::path objects = f.records / "objects";
      const fs::path index_file = objects / (f.index_id + ".enc");
      const std::string index = read_text(index_file);
      const std::string file = std::string(32, 'e') + (named == Named::one_target ? ".enc" : ".enc.tmp");
      write_text(objects / file, "");
      fs::resize_file(objects / file, kLength);
      if (digest.empty()) digest = digest_of_file(objects / file).value();
      std::string moves;
      const auto move = [&](const std::string& from, const std::string& to, const std::string& of,
                            std::uint64_t length) {
        moves += from + " " + to + " " + of + (earlier_form ? "" : " " + std::to_string(length)) + "\n";
      };
      for (int i = 0; i < kTimes; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", i + 1);
        const std::string name = std::string(id) + ".enc";
        if (named == Named::one_source) move(file, name, digest, kLength);
        if (named == Named::linked_sources) {
          fs::create_hard_link(objects / file, objects / (name + ".tmp"));
          move(name + ".tmp", name, digest, kLength);
        }
        if (named == Named::one_target) move(name + ".tmp", file, digest, kLength);
      }
      // A rename that cannot be made, then the index's own: not the change it claims to be, so
      // nothing moves.
      move(f.a + ".enc.tmp", f.a + ".enc", digest_of(as_bytes("another a")), 9);
      write_text(f.place("index"), "a new index");
      move(f.index_id + ".enc.tmp", f.index_id + ".enc", digest_of(as_bytes("a new index")), 11);
      write_text(f.records / "VAULT.journal",
                 in_the_clear(earlier_form ? "corvelle journal 1\n" + moves
                                             : "corvelle journal 2\nstart " + digest_of(as_bytes(index)) + " " +
                                                   std::to_string(index.size()) + "\n" + moves));
      const std::string answered = vault_core::testing::in_other_program([&]() -> std::string {
        ::alarm(60);
        const std::uint64_t before = bytes_read_so_far();
        auto v = Vault::unlock(f.records, "pass");
        if (!v) return "unlock: " + v.error().text();
        return std::to_string(bytes_read_so_far() - before);
      });
      ASSERT_FALSE(answered.empty()) << "no answer within the alarm's 60 s";
      ASSERT_FALSE(answered.starts_with("unlock: ")) << answered;
      EXPECT_LT(std::stoull(answered), 2 * kLength) << "bytes read";
      auto v = Vault::unlock(f.records, "pass");
      ASSERT_TRUE(v.has_value()) << v.error().text();
      EXPECT_EQ(as_text(v->get(f.a).value()), "a 1");
      EXPECT_EQ(read_text(index_file), index);
      EXPECT_FALSE(fs::exists(f.records / "VAULT.journal"));
    }
}


// Journals written without the records' key: planted by someone who can write in the folder
// but has no key, or left in the clear by an earlier build. Each names, with true digests and
// lengths, a junk file of the plan's length as the plan's new file, 16 records' new files written
// whole, and a new index that opens under the key: a copy of the index in place (which the
// planter may then have changed by a byte, moved away or deleted, or replaced by a link to
// another copy), the index in place itself under the temporary name (a hard link), or an index
// of ten saves ago. In today's form the journal's start is the index in place as the planter
// left it (or none); the earliest form has none. None is obeyed: nothing moves, no file it names
// is read (the kernel reports every read of a watched file), the journal and the temporary files
// are removed, and the records open as the planter left them, or say what is wrong with them;
// once the index is put back, the plan reads as it was.
TEST(SyncTools, AJournalNotSealedUnderTheKeyMovesNothingAndReadsNothingItNames) {
  enum class Shape { copy, hard_link, grown_by_a_byte, moved_away, deleted, link_to_a_copy, ten_saves_ago };
  const std::pair<Shape, const char*> shapes[] = {
      {Shape::copy, "a copy of the index in place"},
      {Shape::hard_link, "the index in place under a second name"},
      {Shape::grown_by_a_byte, "a copy, and the index in place grown by a byte"},
      {Shape::moved_away, "a copy, and the index in place moved away"},
      {Shape::deleted, "a copy, and the index in place deleted"},
      {Shape::link_to_a_copy, "a copy, and a link to another copy in the index's place"},
      {Shape::ten_saves_ago, "an index of ten saves ago"},
  };
  constexpr int kRecords = 16;
  // Long enough to be no file system's inline data.
  const std::string record(1 << 20, 'r');
  const auto id_of = [](int i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i + 1);
    return std::string(id);
  };
  for (const bool earlier_form : {false, true})
    for (const auto& [shape, what] : shapes) {
      SCOPED_TRACE(std::string(earlier_form ? "the earliest form, " : "today's form, ") + what);
      TempFolder tmp;
      const fs::path records = tmp / "records", objects = records / "objects";
      std::string plan, index_name, older;
      {
        auto v = Vault::create_with(records, "pass", kTestKdf).value();
        plan = v.put("budget", "budget", as_bytes("plan 1"), nullptr).value();
        index_name = v.index_id() + ".enc";
        older = read_text(objects / index_name);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(v.put("statement", std::to_string(i), as_bytes("rows"), nullptr));
      }
      const fs::path index_file = objects / index_name, index_tmp = objects / (index_name + ".tmp");
      const fs::path plan_file = objects / (plan + ".enc");
      const std::string index = read_text(index_file), plan_bytes = read_text(plan_file);
      const std::string junk(plan_bytes.size(), 'j');
      const fs::path away = tmp / "index moved away";

      std::vector<fs::path> named{objects / (plan + ".enc.tmp")};
      write_text(named.back(), junk);
      std::string moves = move_line(earlier_form, plan + ".enc", junk);
      for (int i = 0; i < kRecords; ++i) {
        named.push_back(objects / (id_of(i) + ".enc.tmp"));
        write_text(named.back(), record);
        moves += move_line(earlier_form, id_of(i) + ".enc", record);
      }
      const std::string new_index = shape == Shape::ten_saves_ago ? older : index;
      if (shape == Shape::hard_link) {
        fs::create_hard_link(index_file, index_tmp);
      } else {
        write_text(index_tmp, new_index);
        named.push_back(index_tmp);
      }
      moves += move_line(earlier_form, index_name, new_index);
      // What the planter leaves in the index's place: the start today's form names.
      std::optional<std::string> start = index;
      if (shape == Shape::grown_by_a_byte) write_text(index_file, *(start = index + "x"));
      if (shape == Shape::moved_away || shape == Shape::deleted) {
        if (shape == Shape::moved_away) fs::rename(index_file, away);
        else fs::remove(index_file);
        start.reset();
      }
      if (shape == Shape::link_to_a_copy) {
        write_text(away, index);
        fs::remove(index_file);
        fs::create_symlink(away, index_file);
      }
      write_text(records / "VAULT.journal", journal_of(earlier_form, start, moves));

      const ReadWatch watch(named);
      auto v = Vault::unlock(records, "pass");
      EXPECT_FALSE(watch.read_any()) << "a file the journal names was read";
      EXPECT_FALSE(fs::exists(records / "VAULT.journal"));
      for (const fs::path& file : named) EXPECT_FALSE(fs::exists(file)) << file;
      for (int i = 0; i < kRecords; ++i) EXPECT_FALSE(fs::exists(objects / (id_of(i) + ".enc"))) << id_of(i);
      EXPECT_EQ(read_text(plan_file), plan_bytes);
      switch (shape) {
        case Shape::grown_by_a_byte:
          ASSERT_FALSE(v.has_value());
          EXPECT_EQ(v.error(), VaultError::damaged("the list of your records"));
          break;
        case Shape::moved_away:
        case Shape::deleted:
          ASSERT_FALSE(v.has_value());
          break;
        case Shape::link_to_a_copy:
          ASSERT_FALSE(v.has_value());
          EXPECT_EQ(v.error(), in_the_way_of(index_file));
          break;
        default:
          ASSERT_TRUE(v.has_value()) << v.error().text();
      }
      // The planter's own damage undone: the records are as they were.
      fs::remove(index_file);
      write_text(index_file, index);
      v = Vault::unlock(records, "pass");
      ASSERT_TRUE(v.has_value()) << v.error().text();
      EXPECT_EQ(as_text(v->get(plan).value()), "plan 1");
      EXPECT_EQ(v->items().size(), 11u);
    }
}

}  // namespace
}  // namespace vault_core::vault
