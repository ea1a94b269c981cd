// Where the save dialogs start and the extension a saved name is given: the choice itself, and
// the save commands as they use it, with dialogs that answer as a user would.
#include "save_places.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/base64.h"

#include "harness.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using testing::Env;
using testing::Harness;
using testing::read_text;
using testing::TempDir;

Json service_file(std::string_view name, std::string_view bytes) {
  return Json{{"name", name}, {"b64", vault_core::base64::encode(bytes)}};
}

TEST(SavePlaces, StartsWhereTheUserLastSavedElseDocumentsElseHomeAndNeverInTheRecords) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home", documents = home / "Documents", records = home / "records";
  const fs::path usb = tmp.path() / "usb";
  for (const fs::path& p : {documents, records / "sub", usb}) fs::create_directories(p);
  fs::create_directory_symlink(records, home / "link-to-records");
  struct Case {
    std::string what;
    fs::path documents, records, last;
    fs::path start;
  };
  const std::vector<Case> cases = {
      {"nothing saved yet", documents, records, {}, documents},
      {"the desktop names no documents folder", {}, records, {}, home},
      {"the documents folder named is gone", home / "Gone", records, {}, home},
      {"saved before", documents, records, usb, usb},
      {"saved into a folder gone since", documents, records, usb / "gone", documents},
      {"saved into the records folder", documents, records, records, documents},
      {"saved inside the records folder", documents, records, records / "sub", documents},
      {"saved through a link to the records", documents, records, home / "link-to-records", documents},
      {"a folder whose name starts as the records' does", documents, home / "rec", records, records},
      {"the records hold home and all in it", documents, tmp.path(), usb, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavePlaces places(c.documents, home, c.records);
    if (!c.last.empty()) places.saved_in(c.last);
    EXPECT_EQ(places.start(), c.start);
  }
}

TEST(SavePlaces, ANameWithoutItsKindsExtensionGetsIt) {
  const fs::path in = "/home/sam/Documents";
  struct Case {
    std::string suggested, typed, saved;
  };
  const std::vector<Case> cases = {
      {"Corvelle backup 2026-12-18.corvelle", "Corvelle backup 2026-12-18.corvelle", "Corvelle backup 2026-12-18.corvelle"},
      {"Corvelle backup 2026-12-18.corvelle", "december", "december.corvelle"},
      {"Corvelle backup 2026-12-18.corvelle", "old.vaultbackup", "old.vaultbackup"},
      // The restore dialog lists backups by their extension as written.
      {"Corvelle backup 2026-12-18.corvelle", "BACKUP.CORVELLE", "BACKUP.CORVELLE.corvelle"},
      {"Corvelle backup 2026-12-18.corvelle", "backup.txt", "backup.txt.corvelle"},
      {"Corvelle export 2026-12-18.csv", "statements", "statements.csv"},
      {"Corvelle export 2026-12-18.csv", "STATEMENTS.CSV", "STATEMENTS.CSV"},
      {"Corvelle export 2026-12-18.csv", "statements 18.12.2026", "statements 18.12.2026.csv"},
      {"Corvelle export 2026-12-18.csv", ".csv", ".csv.csv"},
      {"Corvelle export 2026-12-18.pdf", "for the bank", "for the bank.pdf"},
      {"Financial records summary 2026-12-18.pdf", "summary.Pdf", "summary.Pdf"},
      {"Corvelle layout report.txt", "layout", "layout.txt"},
      {"Corvelle layout report.txt", "layout.csv", "layout.csv.txt"},
      {"Corvelle file", "anything", "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested + " typed as " + c.typed);
    EXPECT_EQ(with_kind_extension(in / c.typed, c.suggested), in / c.saved);
  }
}

// The save commands through the router: each dialog opens where the choice says, the name typed
// gets its extension, and the folder saved in is where the next dialog opens.
TEST(SavePlaces, SaveDialogsOpenInDocumentsThenWhereTheUserSaved) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home", documents = home / "Documents", usb = tmp.path() / "usb";
  fs::create_directories(documents);
  fs::create_directories(usb);
  const auto places = std::make_shared<SavePlaces>(documents, home, home / "records");
  Harness h(
      [](const std::string& name, const Json&) -> Answer {
        if (name == "make_backup") return service_file("Corvelle backup 2026-12-18.corvelle", "sealed");
        if (name == "report_csvs") return Json{{"folder", "Summary (CSV)"}, {"files", Json::array({service_file("a.csv", "a")})}};
        return service_file("Corvelle export 2026-12-18.csv", "a,b\n");
      },
      {}, "/nowhere", places);

  h.dialogs->answer = documents / "december";
  auto r = h.call("save_backup");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json((documents / "december.corvelle").string()));
  EXPECT_EQ(read_text(documents / "december.corvelle"), "sealed");
  EXPECT_FALSE(fs::exists(documents / "december"));

  // Saved on the stick: the next dialog, of another kind, opens there.
  h.dialogs->answer = usb / "statements";
  r = h.call("export_csv");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_text(usb / "statements.csv"), "a,b\n");
  h.dialogs->answer = usb;
  r = h.call("export_report_csvs", {{"options", Json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json((usb / "Summary (CSV)").string()));

  // A cancelled dialog, and a dialog that is not a save, leave the folder as it was.
  h.dialogs->answer = std::nullopt;
  EXPECT_TRUE(h.call("export_pdf").value.is_null());
  EXPECT_EQ(h.dialogs->folders, (std::vector<fs::path>{documents, documents, usb, usb}));
  EXPECT_EQ(places->start(), usb);
}

// A name the extension was added to can be one already there, which the dialog did not ask about:
// the dialog is shown again in its folder, with the full name, and what it then says is done.
TEST(SavePlaces, AnExistingFileUnderTheFullNameIsAskedAboutAgain) {
  TempDir tmp;
  const fs::path documents = tmp.path() / "Documents";
  fs::create_directories(documents);
  std::ofstream(documents / "december.corvelle") << "last month's";
  const auto places = std::make_shared<SavePlaces>(documents, tmp.path(), tmp.path() / "records");
  Harness h([](const std::string&, const Json&) -> Answer {
    return service_file("Corvelle backup 2026-12-18.corvelle", "sealed");
  }, {}, "/nowhere", places);

  // Cancelled at the second dialog: nothing is written.
  h.dialogs->answers = {documents / "december", std::nullopt};
  auto r = h.call("save_backup");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(h.dialogs->last_suggested, "december.corvelle");
  EXPECT_EQ(read_text(documents / "december.corvelle"), "last month's");

  // Replacing it confirmed in the second dialog, as its own prompt asks.
  h.dialogs->folders.clear();
  h.dialogs->answers = {documents / "december", documents / "december.corvelle"};
  r = h.call("save_backup");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_text(documents / "december.corvelle"), "sealed");
  EXPECT_EQ(h.dialogs->folders, (std::vector<fs::path>{documents, documents}));
  EXPECT_EQ(h.dialogs->shown, 4);
}

// VAULT_EXPORT_DIR is used as given: the suggested name unchanged, and nothing remembered of it.
TEST(SavePlaces, TheExportFolderOfTheEnvironmentIsLeftAsItWas) {
  TempDir tmp;
  const fs::path documents = tmp.path() / "Documents", out = tmp.path() / "out";
  fs::create_directories(documents);
  const auto places = std::make_shared<SavePlaces>(documents, tmp.path(), tmp.path() / "records");
  Harness h({}, Env{{{"VAULT_EXPORT_DIR", out.string()}}}, "/nowhere", places);
  auto r = h.call("save_report_text", {{"name", "notes"}, {"text", "t"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json((out / "notes").string()));
  EXPECT_EQ(places->start(), documents);
  EXPECT_EQ(h.dialogs->shown, 0);
}

// A save is refused where it would land inside the records folder, links on the way resolved.
TEST(SavePlaces, APlaceInsideTheRecordsIsKnownThroughLinks) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home", documents = home / "Documents", records = home / ".local" / "Corvelle";
  for (const fs::path& p : {documents, records / "objects"}) fs::create_directories(p);
  std::ofstream(records / "VAULT") << "{}";
  fs::create_directory_symlink(records, documents / "records link");
  fs::create_directory_symlink(home / ".local", documents / "local link");
  fs::create_symlink(records / "VAULT", documents / "vault link");
  struct Case {
    std::string what;
    fs::path target;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a new file in the records folder", records / "statements.pdf", true},
      {"a file below it", records / "objects" / "a.csv", true},
      {"over one of the records' own files", records / "VAULT", true},
      {"a file named as the folder itself", records, true},
      {"into a folder below it not made yet", records / "new" / "a.csv", true},
      {"through a link to the folder", documents / "records link" / "a.pdf", true},
      {"through a link to a folder above it", documents / "local link" / "Corvelle" / "a.pdf", true},
      {"over a link to one of its files", documents / "vault link", true},
      {"by a way back up", documents / ".." / ".local" / "Corvelle" / "a.pdf", true},
      {"in the documents folder", documents / "a.pdf", false},
      {"beside the records folder", home / ".local" / "a.pdf", false},
      {"a folder whose name starts as the records' does", home / ".local" / "Corvelle old" / "a.pdf", false},
      {"a file whose name starts as the folder's", home / ".local" / "Corvelle.pdf", false},
  };
  SavePlaces places(documents, home, records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(places.in_records(c.target), c.refused) << c.target;
  }
  EXPECT_FALSE(SavePlaces(documents, home, {}).in_records(records / "a.pdf")) << "no records folder given";
}

// What the records folder holds, names and sizes, to show nothing was written there.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(e.path(), folder).string() + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : ""));
  std::ranges::sort(out);
  return out;
}

// Every save through a dialog: a place inside the records is refused in words and the dialog shown
// again where dialogs start, the name typed kept; what is chosen then is saved. The export folder
// of the environment inside the records is refused with the same words, and nothing is made there.
TEST(SavePlaces, NothingIsSavedInsideTheRecords) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home", documents = home / "Documents", records = home / "records";
  for (const fs::path& p : {documents, records / "objects"}) fs::create_directories(p);
  std::ofstream(records / "VAULT") << "{}";
  fs::create_directory_symlink(records, home / "shortcut");
  const auto before = listing(records);
  const auto places = std::make_shared<SavePlaces>(documents, home, records);
  const auto script = [](const std::string& name, const Json&) -> Answer {
    if (name == "make_backup") return service_file("Corvelle backup 2026-12-18.corvelle", "sealed");
    if (name == "report_csvs") return Json{{"folder", "Summary (CSV)"}, {"files", Json::array({service_file("a.csv", "a")})}};
    if (name == "report_pdf") return service_file("Financial records summary 2026-12-18.pdf", "%PDF");
    return service_file("Corvelle export 2026-12-18.pdf", "%PDF");
  };
  const std::string words(outside_records_text);
  struct Case {
    std::string command;
    Json payload;
    fs::path refused, then, saved;
    std::string suggested_again;
  };
  const std::vector<Case> cases = {
      {"save_backup", Json::object(), records / "december", documents / "december", documents / "december.corvelle",
       "december.corvelle"},
      {"export_pdf", Json::object(), home / "shortcut" / "objects" / "VAULT.pdf", documents / "all",
       documents / "all.pdf", "VAULT.pdf"},
      {"export_report_pdf", {{"options", Json::object()}}, records / "VAULT", documents / "report",
       documents / "report.pdf", "VAULT.pdf"},
      {"save_report_text", {{"name", "Corvelle layout report.txt"}, {"text", "t"}}, records / "layout.txt",
       documents / "layout.txt", documents / "layout.txt", "layout.txt"},
      {"export_report_csvs", {{"options", Json::object()}}, home / "shortcut", documents, documents / "Summary (CSV)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Harness h(script, {}, "/nowhere", places);
    h.dialogs->answers = {c.refused, c.then};
    auto r = h.call(c.command, c.payload);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json(c.saved.string()));
    EXPECT_EQ(h.dialogs->told, std::vector<std::string>{words});
    EXPECT_EQ(h.dialogs->shown, 2);
    // Shown again where dialogs start, not in the records, on the name typed.
    EXPECT_EQ(h.dialogs->folders, (std::vector<fs::path>{documents, documents}));
    if (!c.suggested_again.empty()) {
      EXPECT_EQ(h.dialogs->last_suggested, c.suggested_again);
    }
    EXPECT_EQ(listing(records), before);
    fs::remove_all(c.saved);
  }

  // Cancelled after the refusal: nothing saved anywhere.
  {
    Harness h(script, {}, "/nowhere", places);
    h.dialogs->answers = {records / "x", std::nullopt};
    auto r = h.call("export_csv");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(h.dialogs->told.size(), 1u);
    EXPECT_EQ(listing(records), before);
  }

  // The environment's export folder: inside the records, every save is refused in the same words
  // and no folder is made; outside, saved as ever.
  for (const fs::path& dir : {records, records / "exports", home / "shortcut" / "exports"}) {
    SCOPED_TRACE(dir);
    Harness h(script, Env{{{"VAULT_EXPORT_DIR", dir.string()}}}, "/nowhere", places);
    for (const char* command : {"save_backup", "export_csv", "export_pdf"})
      EXPECT_EQ(h.call(command).error, words) << command;
    EXPECT_EQ(h.call("export_report_pdf", {{"options", Json::object()}}).error, words);
    EXPECT_EQ(h.call("export_report_csvs", {{"options", Json::object()}}).error, words);
    EXPECT_EQ(h.call("save_report_text", {{"name", "notes"}, {"text", "t"}}).error, words);
    EXPECT_EQ(h.dialogs->shown, 0);
    EXPECT_EQ(listing(records), before);
  }
  Harness outside(script, Env{{{"VAULT_EXPORT_DIR", (home / "exports").string()}}}, "/nowhere", places);
  auto r = outside.call("export_pdf");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_text(home / "exports" / "Corvelle export 2026-12-18.pdf"), "%PDF");
}

// The open dialogs start where the save dialogs do, and share one folder with them: a backup
// chosen to restore, or a save, moves where the next dialog of either kind opens. The folder of
// records to open starts there too.
TEST(SavePlaces, OpenDialogsStartWhereTheUsersFilesAre) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home", documents = home / "Documents", records = home / "records";
  const fs::path usb = tmp.path() / "usb";
  for (const fs::path& p : {documents, usb, records}) fs::create_directories(p);
  std::ofstream(usb / "old.corvelle") << "not a backup";
  const auto places = std::make_shared<SavePlaces>(documents, home, records);
  Harness h(
      [](const std::string& name, const Json&) -> Answer {
        if (name == "status") return Json{{"exists", false}};
        if (name == "restore_backup") return std::unexpected("That recovery code doesn't open this backup.");
        return service_file("Corvelle export 2026-12-18.csv", "a,b\n");
      },
      {}, "/nowhere", places);

  // Nothing chosen yet: the documents folder, for the folder of records too; a cancel changes nothing.
  h.dialogs->answer = std::nullopt;
  EXPECT_EQ(h.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}}).value, Json(false));
  EXPECT_EQ(h.call("open_existing_vault", {{"passphrase", "p"}}).value, Json(false));
  // A backup chosen on the stick, refused for its code: the next try, and the next save, start there.
  h.dialogs->answer = usb / "old.corvelle";
  EXPECT_FALSE(h.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}}).ok);
  EXPECT_FALSE(h.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}}).ok);
  h.dialogs->answer = documents / "household";
  ASSERT_TRUE(h.call("export_csv").ok);
  // Saved into the documents folder: the open dialog starts there.
  h.dialogs->answer = std::nullopt;
  h.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}});
  EXPECT_EQ(h.dialogs->folders, (std::vector<fs::path>{documents, documents, documents, usb, usb, documents}));
}

}  // namespace
}  // namespace vault_shell
