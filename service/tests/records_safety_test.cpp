// What no failed write and no second program may do to the records: every write request that
// meets a failing store step answers the store's error and leaves the records as they were (or,
// past the change's commit point, wholly changed),
// a second program on the same folder is refused and writes nothing, and a plan argument that
// is no plan never replaces the stored one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "backup/backup.h"
#include "base/base64.h"
#include "base/json.h"
#include "ordinary_user.h"
#include "service.h"
#include "service_test_util.h"
#include "vault/child_process.h"
#include "vault/write_faults.h"

namespace vault_service {
namespace {

namespace fs = std::filesystem;
namespace json = vault_core::json;
using testing::call;
using testing::cheap_vault;
using testing::kPassphrase;
using testing::TempDir;
using vault_core::vault::Vault;
using WriteFaults = vault_core::vault::testing::WriteFaults;

constexpr std::string_view kInUse =
    "These records are open in another Corvelle window. Close that one first.";

std::string b64(std::string_view text) { return vault_core::base64::encode(vault_core::as_bytes(text)); }

const std::string kCard =
    "Transaction Date,Posted Date,Description,Category,Amount\n"
    "2024-02-01,2024-02-02,CORNER BOOKS,Shopping,-25.99\n"
    "2024-02-03,2024-02-04,CITY PARKING,Travel,-8.00\n";
const std::string kOther =
    "Transaction Date,Posted Date,Description,Category,Amount\n"
    "2024-03-01,2024-03-02,CORNER CAFE,Dining,-4.50\n";

// Every record by id: its index entry and its content.
using Records = std::map<std::string, std::pair<Json, std::string>>;
Records records_of(const fs::path& folder) {
  auto v = Vault::unlock(folder, kPassphrase);
  if (!v) return {{"unlock", {nullptr, v.error().text()}}};
  Records out;
  for (const auto& [id, meta] : v->items()) {
    auto got = v->get(id);
    out[id] = {meta, got ? std::string(vault_core::as_text(*got)) : "unreadable: " + got.error().text()};
  }
  return out;
}

// Records holding a statement, a profile, a plan, merchant rules and a split: each request
// below then changes one record that exists.
struct Base {
  TempDir dir;
  fs::path folder = dir.path() / "base";
  std::string statement;
  Base() {
    Service s(Config{folder, {}, std::chrono::seconds(300)});
    s.opened(cheap_vault(folder, kPassphrase));
    auto imported = call(s, "import_file", R"({"name":"card.csv","data_b64":")" + b64(kCard) + "\"}");
    statement = imported.value()[0]["id"].get<std::string>();
    for (auto [request, args] : {
             std::pair<const char*, std::string>{"upsert_profile", R"({"profile":{"id":"me","kind":"me","label":"Me"}})"},
             {"save_budget_plan", R"({"plan":{"limits":[{"name":"Books","categories":["Shopping"],"monthly":"100"}]}})"},
             {"save_merchant_rules", R"({"rules":[{"match":"corner","name":"Corner","category":"Shopping"}]})"},
             {"set_split", R"({"row_id":")" + statement + R"(:0","parts":[{"category":"Shopping","amount":"20.99"},{"category":"Personal","amount":"5"}]})"},
         })
      EXPECT_TRUE(call(s, request, args).has_value()) << request << ": " << call(s, request, args).error();
  }
};

TEST(RecordsSafety, EachFailingWriteStepAnswersTheErrorAndKeepsTheRecords) {
  Base base;
  const Records before = records_of(base.folder);
  const std::pair<const char*, std::string> requests[] = {
      {"import_file", R"({"name":"other.csv","data_b64":")" + b64(kOther) + "\"}"},
      {"set_balances", R"({"id":")" + base.statement + R"(","opening":"100","closing":"66.01"})"},
      {"upsert_account", R"({"account":{"id":"visa","name":"Visa","profile":"me"}})"},
      {"save_budget_plan", R"({"plan":{"limits":[]}})"},
      {"save_merchant_rules", R"({"rules":[]})"},
      {"undo_splits", "{}"},
  };
  for (const auto& [request, args] : requests) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(request) + ", failing write step " + std::to_string(at));
      TempDir trial;
      const fs::path folder = trial.path() / "records";
      fs::copy(base.folder, folder, fs::copy_options::recursive);
      Service s(Config{folder, {}, std::chrono::seconds(300)});
      s.opened(cheap_vault(folder, kPassphrase));
      Answer answer;
      vault_core::vault::WriteStep failed;
      {
        WriteFaults faults(WriteFaults::Action::fail, at);
        answer = call(s, request, args);
        if (answer && faults.steps() < at) break;  // every step has failed once
        failed = faults.last();
      }
      if (answer) continue;  // only the journal of a change wholly in place stayed behind
      EXPECT_EQ(answer.error(), "i/o: Input/output error");
      s.lock();
      // Once its journal is in place the change stands (the next opening finishes it), even if
      // a rename or a flush after it fails: then every record reads.
      if (const Records now = records_of(folder); now != before) {
        EXPECT_TRUE(failed == vault_core::vault::WriteStep::rename ||
                    failed == vault_core::vault::WriteStep::sync_folder);
        for (const auto& [id, record] : now) EXPECT_FALSE(record.second.starts_with("unreadable")) << id;
        continue;
      }
      // The same request works once the store does.
      Service again(Config{folder, {}, std::chrono::seconds(300)});
      again.opened(cheap_vault(folder, kPassphrase));
      EXPECT_TRUE(call(again, request, args).has_value());
    }
  }
}

TEST(RecordsSafety, APlanArgumentThatIsNoPlanIsRefusedAndNothingIsStored) {
  Base base;
  const Records before = records_of(base.folder);
  Service s(Config{base.folder, {}, std::chrono::seconds(300)});
  s.opened(cheap_vault(base.folder, kPassphrase));
  const std::pair<const char*, const char*> cases[] = {
      {R"({"plan":{}})", "bad argument plan: invalid value: map, expected struct Plan"},
      {R"({"plan":{"x":1}})", "bad argument plan: invalid value: map, expected struct Plan"},
      {R"({"plan":[]})", "bad argument plan: invalid length 0, expected struct Plan"},
  };
  for (const auto& [args, text] : cases) EXPECT_EQ(call(s, "save_budget_plan", args).error(), text) << args;
  s.lock();
  EXPECT_EQ(records_of(base.folder), before);
}

// Runs the requests in a child process with a service of its own and answers their answers.
std::vector<std::string> in_other_program(const fs::path& folder,
                                          const std::vector<std::pair<const char*, std::string>>& requests) {
  const std::string text = vault_core::testing::in_other_program([&] {
    Service s(Config{folder, {}, std::chrono::seconds(300)});
    std::string out;
    for (const auto& [request, args] : requests) {
      auto answer = call(s, request, args);
      out += (answer ? "ok" : "err " + answer.error()) + "\n";
    }
    return out;
  });
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST(RecordsSafety, ASecondProgramOnTheFolderIsRefusedAndLosesNothing) {
  Base base;
  Service mine(Config{base.folder, {}, std::chrono::seconds(300)});
  ASSERT_TRUE(call(mine, "unlock", R"({"passphrase":"correct horse"})"));
  ASSERT_TRUE(call(mine, "import_file", R"({"name":"other.csv","data_b64":")" + b64(kOther) + "\"}"));
  const std::string create = R"({"passphrase":"correct horse battery","start_new":true})";
  const auto answers = in_other_program(
      base.folder, {{"unlock", R"({"passphrase":"correct horse"})"},
                    {"unlock", R"({"passphrase":"not the passphrase"})"},
                    {"status", "{}"},
                    {"create_vault", create},
                    {"import_file", R"({"name":"third.csv","data_b64":")" + b64(kCard + "2024-02-05,2024-02-06,X,Travel,-1\n") + "\"}"}});
  EXPECT_EQ(answers, (std::vector<std::string>{"err " + std::string(kInUse), "err " + std::string(kInUse), "ok",
                                               "err Your records are already here: unlock instead.",
                                               "err Corvelle is locked"}));
  // This program keeps writing; what it wrote is all there once it has locked.
  ASSERT_TRUE(call(mine, "save_budget_plan", R"({"plan":{"limits":[]}})"));
  auto statements = call(mine, "statements", "{}");
  ASSERT_TRUE(statements);
  EXPECT_EQ(statements->size(), 2u);
  ASSERT_TRUE(call(mine, "lock", "{}"));
  EXPECT_EQ(in_other_program(base.folder, {{"unlock", R"({"passphrase":"correct horse"})"}}),
            std::vector<std::string>{"ok"});
  EXPECT_EQ(records_of(base.folder).size(), 8u) << "two files, two statements, four single records";
}

// A folder its owner made read-only, with or without the lock file that any folder used before
// holds: neither of two programs opens it, so neither writes, and the folder stays read-only.
TEST(RecordsSafety, TwoProgramsOnAFolderMadeReadOnlyAreBothRefused) {
  for (const bool lock_file : {false, true}) {
    SCOPED_TRACE(lock_file ? "with its lock file" : "without a lock file");
    Base base;
    if (!lock_file) fs::remove(base.folder / vault_core::vault::kLockFile);
    vault_core::testing::hand_over(base.folder);
    ASSERT_EQ(::chmod(base.folder.c_str(), 0500), 0);
    const auto before = vault_core::testing::folder_tree(base.folder);
    const std::string refused =
        "err Corvelle can't write in " + base.folder.string() + ": Permission denied\nerr Corvelle is locked\n";
    for (int program = 0; program < 2; ++program) {
      EXPECT_EQ(vault_core::testing::as_ordinary_user([&] {
                  Service s(Config{base.folder, {}, std::chrono::seconds(300)});
                  std::string out;
                  for (const auto& [request, args] :
                       {std::pair<const char*, std::string>{"unlock", R"({"passphrase":"correct horse"})"},
                        {"import_file", R"({"name":"other.csv","data_b64":")" + b64(kOther) + "\"}"}}) {
                    auto answer = call(s, request, args);
                    out += (answer ? "ok" : "err " + answer.error()) + "\n";
                  }
                  return out;
                }, {base.folder}),
                refused)
          << "program " << program;
    }
    EXPECT_EQ(vault_core::testing::folder_tree(base.folder), before);
    EXPECT_EQ(fs::status(base.folder).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_exec);
    ::chmod(base.folder.c_str(), 0700);
  }
}

// A split with no parts clears the row's split whatever the row id names, and each such request
// is one step to undo, even when nothing was split.
TEST(RecordsSafety, ASplitWithNoPartsIsTakenForAnyRowAndIsOneStep) {
  Base base;
  Service s(Config{base.folder, {}, std::chrono::seconds(300)});
  s.opened(cheap_vault(base.folder, kPassphrase));
  const std::string split_row = base.statement + ":0";
  const Json split = call(s, "set_split", R"({"row_id":"x","parts":[]})").value();
  std::size_t steps = split["history"].size();
  ASSERT_EQ(steps, 2u);  // the stored split, then this one
  ASSERT_EQ(split["by_row"].size(), 1u);
  for (const std::string& row : {std::string("nope:1"), base.statement + ":99", std::string(32, 'a') + ":0",
                                 base.statement + ":1", split_row}) {
    auto cleared = call(s, "set_split", R"({"row_id":")" + row + R"(","parts":[]})");
    ASSERT_TRUE(cleared) << row << ": " << cleared.error();
    EXPECT_EQ((*cleared)["by_row"], row == split_row ? Json::object() : split["by_row"]) << row;
    EXPECT_EQ((*cleared)["history"].size(), ++steps) << row;
  }
  // With parts, the refusals of a split.
  const std::string two = R"(,"parts":[{"category":"Shopping","amount":"1"},{"category":"Personal","amount":"1"}]})";
  EXPECT_EQ(call(s, "set_split", R"({"row_id":"x")" + two).error(), "not a row");
  EXPECT_EQ(call(s, "set_split", R"({"row_id":")" + std::string(32, 'a') + ":0\"" + two).error(), "no such statement");
  EXPECT_EQ(call(s, "set_split", R"({"row_id":")" + base.statement + ":99\"" + two).error(),
            "only a spending or refund line can be split");
  EXPECT_EQ(call(s, "set_split", R"({"row_id":")" + split_row + "\"" + two).error(),
            "not split: the parts add up to 2, but the line is 25.99; they must match to the cent");
  EXPECT_EQ(call(s, "undo_splits", "{}").value()["history"].size(), steps - 1);
}

// A record whose file is gone or does not open: whatever reads it answers the store's own
// text, and every file that would hold it (a backup, the exports, the report's files) is refused
// with that text rather than made without it. The rest keeps working.
TEST(RecordsSafety, ARecordThatCannotBeReadFailsEveryFileThatNeedsIt) {
  struct Case {
    const char* what;
    const char* kind;
    bool remove;  // else one bit of its file is flipped
    std::string text;
  };
  const std::string gone = "i/o: No such file or directory";
  const std::string altered = "could not open: wrong key, or the object was altered";
  const Case cases[] = {
      {"a statement's file gone", "statement", true, gone},
      {"a statement altered", "statement", false, altered},
      {"the merchant rules gone", "merchant_rules", true, gone},
      {"the imported file altered", "statement-file", false, altered},
  };
  const std::string options = R"({"options":{"preparer":"Sam","generated":"","app_version":""}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Base base;
    {
      auto v = cheap_vault(base.folder, kPassphrase);
      ASSERT_TRUE(vault_core::backup::set_up(v).has_value());
      const fs::path file = v.path(v.items(c.kind)[0].first);
      if (c.remove) {
        fs::remove(file);
      } else {
        std::string sealed = vault_core::testing::read_text(file);
        sealed[sealed.size() / 2] ^= 0x10;
        vault_core::testing::write_text(file, sealed);
      }
    }
    Service s(Config{base.folder, {}, std::chrono::seconds(300)});
    ASSERT_TRUE(call(s, "unlock", R"({"passphrase":"correct horse"})"));
    EXPECT_EQ(call(s, "make_backup", "{}").error(), c.text);
    if (std::string_view(c.kind) == "statement") {
      EXPECT_EQ(call(s, "export_csv", "{}").error(), c.text);
      EXPECT_EQ(call(s, "export_pdf", "{}").error(), c.text);
      EXPECT_EQ(call(s, "report_pdf", options).error(), c.text);
      EXPECT_EQ(call(s, "report_csvs", options).error(), c.text);
      EXPECT_EQ(call(s, "statement_rows", R"({"id":")" + base.statement + "\"}").error(), c.text);
    } else if (std::string_view(c.kind) == "merchant_rules") {
      EXPECT_EQ(call(s, "merchant_rules", "{}").error(), c.text);
      EXPECT_EQ(call(s, "budget_week", R"({"as_of":"2024-02-20"})").error(), c.text);
      EXPECT_EQ(call(s, "report_csvs", options).error(), c.text);
    } else {
      for (const char* request : {"export_csv", "export_pdf"}) EXPECT_TRUE(call(s, request, "{}")) << request;
    }
    for (const char* reader : {"profiles", "budget_plan", "backup_status"}) EXPECT_TRUE(call(s, reader, "{}")) << reader;
  }
}

// The passphrase that opened the header is right: a damaged index says so, whatever bit.
TEST(RecordsSafety, AFlippedBitInTheIndexIsDamageNotAWrongPassphrase) {
  Base base;
  fs::path index_file;
  {
    auto v = cheap_vault(base.folder, kPassphrase);
    index_file = v.path(v.index_id());
  }
  std::string index = vault_core::testing::read_text(index_file);
  index[index.size() / 2] ^= 0x04;
  vault_core::testing::write_text(index_file, index);
  Service s(Config{base.folder, {}, std::chrono::seconds(300)});
  EXPECT_EQ(call(s, "unlock", R"({"passphrase":"correct horse"})").error(),
            "part of these records is damaged: the list of your records — restore from a backup");
  EXPECT_EQ(call(s, "unlock", R"({"passphrase":"correct horses"})").error(), "That passphrase doesn't open these records.");
  // An index file that is gone is the system's error.
  fs::remove(index_file);
  EXPECT_EQ(call(s, "unlock", R"({"passphrase":"correct horse"})").error(), "i/o: No such file or directory");
  EXPECT_EQ(call(s, "unlock", R"({"passphrase":"correct horses"})").error(), "That passphrase doesn't open these records.");
}

}  // namespace
}  // namespace vault_service
