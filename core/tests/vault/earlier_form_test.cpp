// Records folders that earlier builds wrote (fixtures/earlier-build: records replaced several
// times live under other file names, their earlier versions in "set-aside") open with every
// record, and are rewritten once into today's form: each record at its own id, an index of
// "objects" alone. A kill at any instant of the rewrite loses nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "vault/earlier_form.h"
#include "vault/journal.h"
#include "vault/seal.h"
#include "vault_test_util.h"
#include "write_faults.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;

const fs::path kFixture = fs::path(CORE_TEST_DIR) / "vault" / "fixtures" / "earlier-build";

// What the earlier build stored last, by id.
const std::map<std::string, std::string> kRecords = {
    {std::string(32, '1'), "Date,Amount\n2024-01-02,-5.00\n"},
    {std::string(32, '2'), "{\"rows\":1,\"balances\":true}"},
    {std::string(32, '3'), "plan 5!!!!!"},
    {std::string(32, '4'), "rules 1, longer"},
    {std::string(32, '5'), "profiles 0"},
};

fs::path copy_fixture(const TempFolder& tmp) {
  const fs::path records = tmp / "records";
  fs::copy(kFixture, records, fs::copy_options::recursive);
  return records;
}

std::set<std::string> fixture_entries(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Each file of a folder with its bytes.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = read_text(e.path());
  return out;
}

// The folder in today's form holding exactly the earlier build's records.
void expect_todays_form(const fs::path& records) {
  auto v = Vault::unlock(records, "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  std::map<std::string, std::string> read;
  for (const auto& [id, meta] : v->items()) {
    auto got = v->get(id);
    read[id] = got ? std::string(as_text(*got)) : "unreadable: " + got.error().text();
  }
  EXPECT_EQ(read, kRecords);
  std::set<std::string> files{v->index_id() + ".enc"};
  for (const auto& [id, text] : kRecords) files.insert(id + ".enc");
  EXPECT_EQ(fixture_entries(records / "objects"), files);
  const Key key = testing::data_key(records, "pass");
  auto index = open(key, to_bytes(read_text(v->path(v->index_id()))), as_bytes(kIndexLabel));
  ASSERT_TRUE(index.has_value());
  const json::Value parsed = json::parse(as_text(*index)).value();
  EXPECT_FALSE(is_earlier_form(parsed)) << as_text(*index);
  EXPECT_EQ(parsed.size(), 1u);
  EXPECT_FALSE(fs::exists(records / "VAULT.journal"));
}

TEST(EarlierForm, AFolderOfAnEarlierBuildOpensAndIsRewrittenOnce) {
  TempFolder tmp;
  const fs::path records = copy_fixture(tmp);
  const auto set_aside = files_in(records / "set-aside");
  expect_todays_form(records);
  // What was set aside stays for the user, as it was.
  EXPECT_EQ(files_in(records / "set-aside"), set_aside);
  // Opening again changes nothing.
  const auto objects = files_in(records / "objects");
  expect_todays_form(records);
  EXPECT_EQ(files_in(records / "objects"), objects);
}

// An older index put back after the earlier build last opened the folder names a version that
// build had set aside: the rewrite copies it back (the set-aside folder keeps its own copy).
TEST(EarlierForm, ARecordFoundOnlyInTheSetAsideFolderIsCopiedBack) {
  TempFolder tmp;
  const fs::path records = copy_fixture(tmp);
  const std::string plan_file = "055a79a3e5a2261c3045bcb042a8bae9.enc";
  fs::rename(records / "objects" / plan_file, records / "set-aside" / plan_file);
  // A copy of another length under a later number is not the record the index lists.
  testing::write_text(records / "set-aside" / "055a79a3e5a2261c3045bcb042a8bae9.1.enc", "not it");
  expect_todays_form(records);
  EXPECT_TRUE(fs::exists(records / "set-aside" / plan_file));
}

// The rewrite ended (as a kill would) just before each of its write steps in turn: every
// opening after it finds every record, and leaves the folder in today's form. So too when the
// journal it left is one this build cannot open, as an earlier build's was (the same renames in
// the clear): that journal is removed unobeyed, and the rewrite starts again from the earlier
// form's index, still in place, finding each record moved already at its own name.
TEST(EarlierForm, ARewriteEndedAtAnyStepLosesNothing) {
  for (const bool journal_in_the_clear : {false, true})
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(journal_in_the_clear ? "its journal put in the clear, " : "") +
                   "ended before write step " + std::to_string(at));
      TempFolder tmp;
      const fs::path records = copy_fixture(tmp);
      const pid_t child = fork();
      if (child == 0) {
        testing::WriteFaults faults(testing::WriteFaults::Action::exit, at);
        const bool opened = Vault::unlock(records, "pass").has_value();
        _exit(opened ? 7 : 3);  // 7: every step ran before the one at which to end
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_NE(WEXITSTATUS(status), 3);
      if (journal_in_the_clear && fs::exists(records / kJournalFile)) {
        auto text = open(testing::data_key(records, "pass"), to_bytes(read_text(records / kJournalFile)),
                         as_bytes(kJournalLabel));
        ASSERT_TRUE(text.has_value());
        std::string body(as_text(*text));
        body.replace(0, body.find('\n'), "corvelle journal 2");
        testing::write_text(records / kJournalFile, body + "end " + digest_of(as_bytes(body)) + "\n");
      }
      expect_todays_form(records);
      if (WEXITSTATUS(status) == 7) break;
      ASSERT_LT(at, 100) << "the rewrite never finishes";
    }
}

}  // namespace
}  // namespace vault_core::vault
