// Adopting records from another folder through the driver: every refusal leaves nothing behind,
// and a successful adopt copies the source byte for byte without touching it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "base/json.h"
#include "service_test_util.h"
#include "ordinary_user.h"

namespace vault_service {
namespace {

namespace fs = std::filesystem;
using testing::drive;
using testing::kPassphrase;
using testing::TempDir;
using vault_core::testing::read_text;

// Every file below a folder, by its relative path, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // The map orders its keys and compares both names and bytes, so two snapshots are equal only
  // when the same files hold the same content. Folders are walked but not recorded, so an empty
  // folder leaves no trace in a snapshot.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = read_text(e.path());
  return files;
}

// An "adopt_vault" line for the source's files; `backslash` writes object paths with "\".
std::string adopt_line(const fs::path& source, const std::string& passphrase, bool backslash) {
  // Only the paths from the snapshot are used here. The content goes as an "@file:" reference, so
  // the request line names each file on disk instead of carrying its Base64.
  vault_core::json::Value files = vault_core::json::Value::array();
  for (const auto& [path, bytes] : snapshot(source)) {
    std::string sent = path;
    if (backslash)
      for (char& c : sent)
        if (c == '/') c = '\\';
    // Only the path sent to the service gets the backslashes. The "@file:" reference is still
    // built from the untouched path, because that one has to open on this machine.
    files.push_back({{"path", sent}, {"b64", "@file:" + (source / path).string()}});
  }
  return "adopt_vault " +
         vault_core::json::dump(vault_core::json::Value{{"passphrase", passphrase}, {"files", files}}) +
         "\n";
}

// The path is placed between single quotes as it stands, so a folder whose own name held a single
// quote would break the quoting.
std::string flags_for(const fs::path& records) { return "--dir '" + records.string() + "'"; }

// The members are initialised in the order they are declared, so `dir` has to stay first: the
// three paths are built from it. The source and the target share the last name "Corvelle" but sit
// in different parents. The fixture does not create `records` or `staging`; a test that needs them
// there makes them itself.
struct AdoptFixture {
  TempDir dir;
  fs::path source = dir.path() / "moved" / "Corvelle";
  fs::path records = dir.path() / "Corvelle";
  fs::path staging = dir.path() / "Corvelle.incoming";
  // Filled at the end of the constructor, once the source is complete, so a later comparison shows
  // whether the adoption touched the source.
  std::map<std::string, std::string> original;

  // The source is made by another driver process, or (quicker to open) at a small cost here.
  explicit AdoptFixture(bool by_driver = false) {
    if (by_driver) {
      const auto made = drive(flags_for(source),
                              "create_vault {\"passphrase\":\"correct horse\"}\n", dir.path());
      // An EXPECT rather than an ASSERT, because a fatal assertion returns from the enclosing
      // function, which a constructor does not permit.
      EXPECT_EQ(made, std::vector<std::string>{"ok null"});
    } else {
      testing::cheap_vault(source, kPassphrase);
    }
    original = snapshot(source);
  }
  // One entry list holding VAULT and one other path.
  std::string entries(const std::string& other_path) {
    // The passphrase is the right one and VAULT is the real file, so a refusal can only come from
    // the other path. That path goes through `dump` because some callers pass backslashes, which
    // have to be escaped inside a JSON string. Its content, "QQ==", is valid Base64, so it cannot
    // be the reason either.
    return "adopt_vault {\"passphrase\":\"correct horse\",\"files\":[{\"path\":\"VAULT\",\"b64\":\"@file:" +
           (source / "VAULT").string() + "\"},{\"path\":" + vault_core::json::dump(vault_core::json::Value(other_path)) +
           ",\"b64\":\"QQ==\"}]}\n";
  }
};

// A records folder the owner made read-only: its lock cannot be made, so nothing is copied
// into it, and it is left exactly as it was, read-only.
TEST(Adopt, ARecordsFolderThatCannotBeWrittenIsRefusedAndLeftAsItWas) {
  AdoptFixture f;
  fs::create_directories(f.records);
  vault_core::testing::hand_over(f.dir.path());
  // Mode 0500 leaves the owner reading and searching but not writing. It is set after `hand_over`,
  // and the last line of the test gives write permission back.
  ASSERT_EQ(::chmod(f.records.c_str(), 0500), 0);
  // Permission bits do not hold back root, so the driver has to run as an ordinary user; under
  // root the copy could succeed and the test would prove nothing. The lambda hands back only the
  // first answer, or an empty string if the driver printed nothing, which then fails the
  // comparison below.
  const std::string answer = vault_core::testing::as_ordinary_user(
      {PROBE_PATH},
      [&](const std::vector<fs::path>& probe) {
        const auto lines = drive(flags_for(f.records), adopt_line(f.source, kPassphrase, false), f.dir.path(),
                                 probe.front());
        return lines.empty() ? std::string() : lines.front();
      },
      {f.dir.path()});
  EXPECT_EQ(answer, "err Corvelle can't write in " + f.records.string() + ": Permission denied");
  EXPECT_TRUE(fs::is_empty(f.records));
  // The mask drops the other mode bits, so the comparison is exactly with the 0500 set above.
  EXPECT_EQ(fs::status(f.records).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(f.staging));
  EXPECT_EQ(snapshot(f.source), f.original);
  ::chmod(f.records.c_str(), 0700);
}

// One driver process takes every refusal in turn, so a trace left by one request would still be
// there for the next. The expected answers follow the script: five malformed requests, nine paths,
// one wrong passphrase, then the status line.
TEST(Adopt, RefusalsLeaveNothingBehind) {
  AdoptFixture f;
  // These cover climbing out, absolute paths, drive letters with and without a slash, a network
  // share, backslash separators and the empty path. "./VAULT" and "objects/../VAULT" would end up
  // inside the folder, yet they are refused too: a dot component is enough, wherever it leads.
  const std::string refused_paths[] = {"../x", "/x", "C:/x", "c:x", "./VAULT", "objects/../VAULT",
                                       "\\\\server\\share\\x", "objects\\..\\..\\x", ""};
  // The first line shows that the name is case-sensitive, since "vault" does not count as VAULT
  // and gets the same answer as an empty list. The fourth has Base64 without its padding. In the
  // last, the missing passphrase is answered ahead of the empty list.
  std::string script = "adopt_vault {\"passphrase\":\"p\",\"files\":[{\"path\":\"vault\",\"b64\":\"\"}]}\n"
                       "adopt_vault {\"passphrase\":\"p\",\"files\":[]}\n"
                       "adopt_vault {\"passphrase\":\"p\",\"files\":[{\"b64\":\"\"}]}\n"
                       "adopt_vault {\"passphrase\":\"p\",\"files\":[{\"path\":\"VAULT\",\"b64\":\"QQ\"}]}\n"
                       "adopt_vault {\"files\":[]}\n";
  for (const auto& p : refused_paths) script += f.entries(p);
  // Everything in this request is well formed, so it gets as far as trying the passphrase, and the
  // checks below also cover what that attempt might have left.
  script += adopt_line(f.source, "wrong passphrase", false);
  script += "status\n";
  const auto lines = drive(flags_for(f.records), script, f.dir.path());
  std::vector<std::string> expected = {
      "err That folder isn't a Corvelle folder (there's no records file in it).",
      "err That folder isn't a Corvelle folder (there's no records file in it).",
      "err bad argument path: invalid type: null, expected a string",
      "err the file couldn't be passed to Corvelle",
      "err bad argument passphrase: invalid type: null, expected a string",
  };
  // The path is quoted back as JSON, so a backslash appears doubled in the answer and the empty
  // path appears as "".
  for (const auto& p : refused_paths)
    expected.push_back("err Couldn't copy the records: " + vault_core::json::dump(vault_core::json::Value(p)) +
                       " isn't a file inside the Corvelle folder. The original is unchanged.");
  expected.push_back("err That passphrase doesn't open the records in that folder.");
  expected.push_back("ok {\"dir\":\"" + f.records.string() +
                     "\",\"exists\":false,\"found_elsewhere\":[],\"idle_lock_secs\":300,"
                     "\"missing\":false,\"unlocked\":false}");
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(fs::exists(f.records));
  EXPECT_FALSE(fs::exists(f.staging));
  // Where "../x" and "objects\..\..\x" would land if they were followed from the records folder or
  // from the staging folder beside it.
  EXPECT_FALSE(fs::exists(f.dir.path() / "x"));
  EXPECT_EQ(snapshot(f.source), f.original);
}

// A single hidden file is enough to make the target count as not empty.
TEST(Adopt, TheTargetMustBeEmptyAndHaveNoRecords) {
  AdoptFixture f;
  fs::create_directories(f.records);
  vault_core::testing::write_text(f.records / ".hidden", "mine");
  const auto lines = drive(flags_for(f.records), adopt_line(f.source, kPassphrase, false), f.dir.path());
  EXPECT_EQ(lines, std::vector<std::string>{"err " + f.records.string() +
                                            " has other files in it, so nothing was copied."});
  EXPECT_EQ(read_text(f.records / ".hidden"), "mine");
  EXPECT_FALSE(fs::exists(f.staging));

  // Records already here: whatever else is sent.
  const auto here = drive(flags_for(f.source), adopt_line(f.source, kPassphrase, false), f.dir.path());
  // Source and target are the same folder here, and the passphrase is right, but the records
  // already in the target decide the answer.
  EXPECT_EQ(here, std::vector<std::string>{"err Your records are already here: unlock instead."});
}

TEST(Adopt, ARefusedAdoptionLeavesTheTargetByteIdentical) {
  AdoptFixture f;
  // Leftovers of a creation cut short beside a file of the user's: refused, and not tidied.
  fs::create_directories(f.records / "objects");
  // The names are shaped like stored objects, 32 characters and ".enc", with a ".tmp" form for a
  // write that was cut short. The second half of the test relies on these being recognised as
  // leftovers, while notes.txt is not.
  vault_core::testing::write_text(f.records / "objects" / (std::string(32, 'a') + ".enc"), "left over");
  vault_core::testing::write_text(f.records / "objects" / (std::string(32, 'b') + ".enc.tmp"), "half");
  vault_core::testing::write_text(f.records / "VAULT.enc.tmp", "half a header");
  vault_core::testing::write_text(f.records / "notes.txt", "mine");
  // Taken after the last write and before the driver runs, so the comparison below covers the
  // leftovers as well as the user's file.
  const auto before = vault_core::testing::folder_tree(f.records);
  const auto lines = drive(flags_for(f.records), adopt_line(f.source, kPassphrase, false), f.dir.path());
  EXPECT_EQ(lines, std::vector<std::string>{"err " + f.records.string() +
                                            " has other files in it, so nothing was copied."});
  EXPECT_EQ(vault_core::testing::folder_tree(f.records), before);
  EXPECT_FALSE(fs::exists(f.staging));

  // The leftovers alone are no one's: the adoption goes ahead and clears them.
  fs::remove(f.records / "notes.txt");
  const auto adopted = drive(flags_for(f.records), adopt_line(f.source, kPassphrase, true), f.dir.path());
  EXPECT_EQ(adopted, std::vector<std::string>{"ok null"});
  // A leftover that survived would be an extra key in the target's map, so equality shows both
  // that the copy is complete and that the leftovers are gone.
  EXPECT_EQ(snapshot(f.records), snapshot(f.source));
}

TEST(Adopt, BackslashPathsIntoAFolderThatIsNotThereYet) {
  AdoptFixture f;
  const fs::path records = f.dir.path() / "new" / "place" / "Corvelle";
  // The wrong passphrase goes first, while the parent folders do not exist either. The second run
  // then shows that the refusal left nothing in the way of a proper adoption.
  const auto wrong = drive(flags_for(records), adopt_line(f.source, "wrong passphrase", true), f.dir.path());
  EXPECT_EQ(wrong, std::vector<std::string>{"err That passphrase doesn't open the records in that folder."});
  EXPECT_FALSE(fs::exists(records));
  EXPECT_FALSE(fs::exists(records.parent_path() / "Corvelle.incoming"));
  const auto lines = drive(flags_for(records), adopt_line(f.source, kPassphrase, true) + "status\n", f.dir.path());
  // Only the number of answers is checked for the status line; its text is compared in the test
  // that follows. The ASSERT stops the test before it indexes a missing line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ok null");
  EXPECT_EQ(snapshot(records), f.original);
}

// The source comes from a driver's own `create_vault` here, so this covers records made by the
// service as well as those from the test helper. `kPassphrase` has to match the literal "correct
// horse" used to create and unlock them.
TEST(Adopt, CopiesTheSourceAndOpensIt) {
  AdoptFixture f(true);
  // An empty records folder and a staging folder left from an interrupted attempt are replaced.
  fs::create_directories(f.records);
  fs::create_directories(f.staging / "objects");
  vault_core::testing::write_text(f.staging / "stale", "x");
  const auto lines = drive(flags_for(f.records),
                           adopt_line(f.source, kPassphrase, true) + "status\nlock\n" +
                               "unlock {\"passphrase\":\"correct horse\"}\n",
                           f.dir.path());
  // A successful adoption leaves the records open: status says "unlocked" is true with no unlock
  // in between. The lock and unlock after it show that the copy opens again from disk with the
  // same passphrase.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ok null",
                       "ok {\"dir\":\"" + f.records.string() +
                           "\",\"exists\":true,\"found_elsewhere\":[],\"idle_lock_secs\":300,"
                           "\"missing\":false,\"unlocked\":true}",
                       "ok null", "ok null"}));
  // This also shows that the "stale" file from the old staging folder was not carried into the
  // records.
  EXPECT_EQ(snapshot(f.records), f.original);
  EXPECT_EQ(snapshot(f.source), f.original);
  EXPECT_FALSE(fs::exists(f.staging));
}

// The insertion offset of 9 is the length of `"files":[`, so both extra entries go ahead of the
// real ones, and each ends in a comma to keep the list valid. The search relies on `dump` writing
// no space after the colon.
TEST(Adopt, TrailingSeparatorsAndLaterEntriesWin) {
  AdoptFixture f;
  // The records folder configured with a trailing "/": the staging folder is still a sibling.
  std::string script = adopt_line(f.source, kPassphrase, false);
  // The same path twice: the later content is the one written.
  script.insert(script.find("\"files\":[") + 9,
                "{\"path\":\"objects/extra.bin\",\"b64\":\"QQ==\"},"
                "{\"path\":\"objects/extra.bin\",\"b64\":\"QUI=\"},");
  const auto lines = drive("--dir '" + f.records.string() + "/'", script, f.dir.path());
  EXPECT_EQ(lines, std::vector<std::string>{"ok null"});
  // "QQ==" is "A" and "QUI=" is "AB", so "AB" shows that the second entry replaced the first
  // instead of being ignored or appended.
  EXPECT_EQ(read_text(f.records / "objects" / "extra.bin"), "AB");
  EXPECT_FALSE(fs::exists(f.staging));
}

TEST(Adopt, IdsThatDifferOnlyInCaseAreRefused) {
  AdoptFixture f;
  {
    // The inner scope ends `v` before the driver starts, so the test's own handle on the source is
    // gone by the time its files are read.
    auto v = testing::cheap_vault(f.source, kPassphrase);
    ASSERT_TRUE(v.put_with_id(std::string(32, 'a'), "statement", "one", vault_core::as_bytes("1"), nullptr));
    // The ids are 32 times "a" and 32 times "A". The source can hold both, but on a file system
    // that ignores case their names would collide, so the whole adoption is refused rather than
    // one of the two records being lost.
    ASSERT_TRUE(v.put_with_id(std::string(32, 'A'), "statement", "two", vault_core::as_bytes("2"), nullptr));
  }
  const auto lines = drive(flags_for(f.records), adopt_line(f.source, kPassphrase, false), f.dir.path());
  EXPECT_EQ(lines, std::vector<std::string>{"err bad data: bad object id"});
  EXPECT_FALSE(fs::exists(f.records));
  EXPECT_FALSE(fs::exists(f.staging));
}

}  // namespace
}  // namespace vault_service
