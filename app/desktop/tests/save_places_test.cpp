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

}  // namespace
}  // namespace vault_shell
