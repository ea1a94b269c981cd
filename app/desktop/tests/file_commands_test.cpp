/*
 * Runs the shell's file commands against a scripted service and checks three things: what reaches
 * the disk, what is asked of the service, and what answer the page would get. A call goes through
 * a Harness to the command, which may send a request to the fake transport and may ask a fake
 * dialog for a place. The variables VAULT_EXPORT_DIR, VAULT_RESTORE_FILE and VAULT_ADOPT_DIR name
 * that place instead, so no dialog is needed. The first half covers saving and exporting. The
 * second half covers restore_backup and open_existing_vault, where files are read and sent to the
 * service as base64.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "backup/reading.h"
#include "backup/recovery_code.h"
#include "base/base64.h"
#include "base/bytes.h"
#include "harness.h"
#include "ordinary_user.h"
#include "vault/header.h"
#include "vault/seal.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using testing::Env;
using testing::Harness;
using testing::read_text;
using testing::TempDir;
using vault_core::testing::as_ordinary_user;

// Makes the missing parent folders first, so a test can name a deep path in one call. An earlier
// file at the path is emptied and rewritten.
void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the caller goes on to read, link or resize it.
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string b64(std::string_view s) { return vault_core::base64::encode(s); }

// The shape in which the service returns a file: a name and the content as base64. The tests for
// damaged or incomplete files write the object out by hand instead, because this helper can't
// produce a bad one.
Json file_object(std::string_view name, std::string_view bytes) {
  return Json{{"name", name}, {"b64", b64(bytes)}};
}

// A backup file's first two lines, as the service writes them.
const std::string kBackupStart =
    "VAULT-BACKUP-1\n"
    R"({"format":1,"kdf":"scrypt","kdf_params":{"n":1024,"r":1,"p":1},"salt":"AAAAAAAAAAAAAAAAAAAAAA==","objects":0})"
    "\n";

// A records header, as the store writes one (its key slot is no key: the shell never opens it).
std::string records_header() {
  // The remaining fields keep the defaults of Header. One test below looks for the text of the
  // format field in the written header and changes it, so that field's spelling matters here too.
  vault_core::vault::Header h;
  h.salt = "AAAAAAAAAAAAAAAAAAAAAA==";
  h.wrapped_key = "AAAA";
  return vault_core::vault::write_header(h);
}

// The name comes from the page, so it must not choose a folder. Slashes and NUL bytes are dropped
// and the rest is joined: "../escape.txt" becomes "..escape.txt", a plain name with no way up.
// When nothing is left, or just "." or "..", the name "Corvelle file" is used.
TEST(SaveReportText, WritesExactlyTheTextsBytesIntoTheExportFolderAndNothingOutsideIt) {
  TempDir tmp;
  const fs::path out = tmp.path() / "new" / "deeper";
  Harness h({}, Env{{{"VAULT_EXPORT_DIR", out.string()}}});
  struct Case {
    std::string name;
    std::string stored_as;
  };
  // Two- and three-byte characters and a CR LF beside a lone LF: re-encoding the text or
  // translating its line ends would change the bytes read back.
  const std::string text = "Caf\xc3\xa9 \xe2\x82\xac 12\r\nline two\n";
  // The name with a NUL is built with its length, 8, because a string made from the bare literal
  // would end at the NUL and the case would test "nul" alone. The last four cases share one stored
  // name, so the later ones also show that a second save over the first succeeds.
  const std::vector<Case> cases = {
      {"Corvelle layout report.txt", "Corvelle layout report.txt"},
      {"../escape.txt", "..escape.txt"},
      {"a/b/c.txt", "abc.txt"},
      {std::string("nul\0.txt", 8), "nul.txt"},
      {"..", "Corvelle file"},
      {".", "Corvelle file"},
      {"/", "Corvelle file"},
      {"", "Corvelle file"},
  };
  for (const auto& c : cases) {
    auto r = h.call("save_report_text", {{"name", c.name}, {"text", text}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json((out / c.stored_as).string()));
    EXPECT_EQ(read_text(out / c.stored_as), text);
  }
  // Where "../escape.txt" would have landed had its slash been kept: one level above the export
  // folder.
  EXPECT_FALSE(fs::exists(out.parent_path() / "escape.txt"));
  // The one entry is "new", the parent of the export folder, which the command had to create along
  // with "deeper".
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(h.dialogs->shown, 0);
  // The text is already in the payload, so this command has nothing to ask the service for, unlike
  // the export commands.
  EXPECT_TRUE(h.transport->requests().empty());
}

// The folder can't be created because one part of its path is a plain file. The answer joins a
// fixed opening to the system's own words for the error.
TEST(SaveFile, FolderBelowAPlainFileCannotBeSavedInto) {
  TempDir tmp;
  put(tmp.path() / "plain", "x");
  Harness h({}, Env{{{"VAULT_EXPORT_DIR", (tmp.path() / "plain" / "sub").string()}}});
  auto r = h.call("save_report_text", {{"name", "r.txt"}, {"text", "t"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "couldn't save the file: Not a directory");
}

// The order matters: decoding comes before the dialog, so a person is never asked for a place for
// a file that then can't be written.
TEST(SaveFile, ServiceFilesAreDecodedStrictlyBeforeAnyDialog) {
  struct Case {
    Json file;
    std::string stored_as;  // empty: refused as damaged
    std::string bytes;
  };
  // A missing name, or one that isn't a string, falls back to "Corvelle file", and missing or null
  // content means an empty file. Content that is present must be exact base64. "QR==" is refused
  // because one byte needs just the top two bits of its second character: the R leaves 0001 in the
  // four spare bits, where "QQ==" leaves zeros.
  const std::vector<Case> cases = {
      {file_object("Corvelle export 2026-12-13.csv", "a,b\n"), "Corvelle export 2026-12-13.csv", "a,b\n"},
      {Json{{"b64", b64("xyz")}}, "Corvelle file", "xyz"},
      {Json{{"name", 5}, {"b64", b64("xyz")}}, "Corvelle file", "xyz"},
      {Json{{"name", "empty.csv"}}, "empty.csv", ""},
      {Json{{"name", "e.csv"}, {"b64", nullptr}}, "e.csv", ""},
      {Json{{"name", "x"}, {"b64", "QUI"}}, "", ""},        // no closing "="
      {Json{{"name", "x"}, {"b64", "QR=="}}, "", ""},       // spare bits set
      {Json{{"name", "x"}, {"b64", "QU\nI="}}, "", ""},     // a line break
  };
  // A new folder for each case, so that the check for an empty folder after a refusal can't be
  // upset by an earlier case's file.
  for (const auto& c : cases) {
    TempDir tmp;
    Harness h([&](const std::string&, const Json&) -> Answer { return c.file; });
    h.dialogs->answer = tmp.path() / "picked";
    // The name typed gets the suggested name's extension.
    const fs::path picked = tmp.path() / ("picked" + fs::path(c.stored_as).extension().string());
    // The dialog answers "picked" with no extension, and the file must appear as "picked.csv" when
    // ".csv" was suggested. With "Corvelle file" there is no extension to add, so the path stays
    // as picked.
    auto r = h.call("export_csv");
    EXPECT_EQ(h.transport->names(), std::vector<std::string>{"export_csv"});
    if (c.stored_as.empty()) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "the service returned a damaged file");
      EXPECT_EQ(h.dialogs->shown, 0);
      // Neither the picked file nor a temporary one may be left behind by a refusal.
      EXPECT_TRUE(fs::is_empty(tmp.path()));
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(h.dialogs->last_suggested, c.stored_as);
      EXPECT_EQ(h.dialogs->last_title, "");
      EXPECT_TRUE(h.dialogs->last_filters.empty());
      EXPECT_EQ(r.value, Json(picked.string()));
      EXPECT_EQ(read_text(picked), c.bytes);
    }
  }
}

// No answer is set on the fake dialogs, so each one is cancelled. Cancelling counts as success
// with a null value, which lets the page tell it from an error.
TEST(SaveFile, EachCommandAsksItsRequestAndCancelAnswersNull) {
  struct Case {
    std::string command;
    Json payload;
    std::string request;
    Json args;
  };
  const Json options = {{"preparer", "Ann"}};
  // The command and the request differ in name for some rows, as save_backup asks make_backup. The
  // options go through untouched, and a null is passed on as null: it counts as given, whereas
  // leaving the key out is refused.
  const std::vector<Case> cases = {
      {"save_backup", Json::object(), "make_backup", Json::object()},
      {"export_csv", Json::object(), "export_csv", Json::object()},
      {"export_pdf", Json::object(), "export_pdf", Json::object()},
      {"export_report_pdf", {{"options", options}}, "report_pdf", {{"options", options}}},
      {"export_report_csvs", {{"options", nullptr}}, "report_csvs", {{"options", nullptr}}},
  };
  for (const auto& c : cases) {
    // One reply serves both kinds of command: name and b64 are for the single files, folder and
    // files for the CSV set.
    Harness h([](const std::string&, const Json&) -> Answer {
      return Json{{"name", "f"}, {"b64", ""}, {"folder", "d"}, {"files", Json::array()}};
    });
    auto r = h.call(c.command, c.payload);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    EXPECT_TRUE(r.value.is_null()) << c.command;
    EXPECT_EQ(h.dialogs->shown, 1) << c.command;
    ASSERT_EQ(h.transport->requests().size(), 1u);
    EXPECT_EQ(h.transport->requests()[0].name, c.request);
    EXPECT_EQ(h.transport->requests()[0].args, c.args);
  }
}

// The refusal must come back word for word, with nothing added in front, since the page shows the
// service's own reason.
TEST(SaveFile, ServiceRefusalIsAnsweredWithoutADialog) {
  Harness h([](const std::string&, const Json&) -> Answer {
    return std::unexpected("Corvelle is locked");
  });
  for (const char* command : {"save_backup", "export_csv", "export_pdf"}) {
    auto r = h.call(command);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Corvelle is locked");
  }
  auto csvs = h.call("export_report_csvs", {{"options", Json::object()}});
  EXPECT_EQ(csvs.error, "Corvelle is locked");
  EXPECT_EQ(h.dialogs->shown, 0);
  // The script would refuse this request as well, so getting the argument error instead shows that
  // the payload is checked before the service's answer can count.
  auto missing = h.call("export_report_pdf");
  EXPECT_EQ(missing.error, "invalid argument \"options\" of command \"export_report_pdf\": it is missing");
}

// The set is merged into a folder that already exists: files not in the set stay, and files of the
// same name are replaced.
TEST(ExportReportCsvs, WritesEachFileInOrderIntoTheSuggestedFolder) {
  TempDir tmp;
  const fs::path existing = tmp.path() / "Financial records summary 2026-12-13 (CSV)";
  put(existing / "keep.txt", "mine");
  put(existing / "income.csv", "old");
  // Entries are taken in order, so of the two named "twice.csv" the second one's content remains.
  // An entry that is no object is passed over without ending the export, one without a name
  // becomes "section.csv", and "../up.csv" loses its slash and stays inside the folder.
  Json set = {{"folder", "Financial records summary 2026-12-13 (CSV)"},
              {"files", Json::array({file_object("income.csv", "new income"),
                                     file_object("twice.csv", "first"),
                                     file_object("twice.csv", "second"),
                                     Json("not an object"),
                                     Json{{"b64", b64("unnamed")}},
                                     file_object("../up.csv", "up")})}};
  Harness h([&](const std::string&, const Json&) -> Answer { return set; },
            Env{{{"VAULT_EXPORT_DIR", tmp.path().string()}}});
  auto r = h.call("export_report_csvs", {{"options", Json::object()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json(existing.string()));
  EXPECT_EQ(read_text(existing / "keep.txt"), "mine");
  EXPECT_EQ(read_text(existing / "income.csv"), "new income");
  EXPECT_EQ(read_text(existing / "twice.csv"), "second");
  EXPECT_EQ(read_text(existing / "section.csv"), "unnamed");
  EXPECT_EQ(read_text(existing / "..up.csv"), "up");
  EXPECT_EQ(h.dialogs->shown, 0);
}

// Covers the fallbacks for a poor set, then a set that goes bad in the middle.
TEST(ExportReportCsvs, DefaultsEmptySetsAndADamagedFileHalfWay) {
  TempDir tmp;
  struct Case {
    Json set;
    std::string folder;
    std::vector<std::string> written;
    std::string error;
  };
  // A missing folder name and ".." both give the default name, and "files" that is no array counts
  // as an empty list. In the last row b.csv can't be decoded: a.csv, written before it, stays, and
  // c.csv is not reached.
  const std::vector<Case> cases = {
      {Json{{"files", Json::array()}}, "Financial records summary (CSV)", {}, ""},
      {Json{{"folder", ".."}, {"files", "x"}}, "Financial records summary (CSV)", {}, ""},
      {Json{{"folder", "half"},
            {"files", Json::array({file_object("a.csv", "a"), Json{{"name", "b.csv"}, {"b64", "@@@@"}},
                                   file_object("c.csv", "c")})}},
       "half", {"a.csv"}, "the service returned a damaged file"},
  };
  for (const auto& c : cases) {
    // The first two cases use the same default folder, so it is removed first. Otherwise the
    // second could pass on the folder made by the first.
    fs::remove_all(tmp.path() / c.folder);
    Harness h([&](const std::string&, const Json&) -> Answer { return c.set; });
    // The dialog picks the parent folder, and the command makes the set's own folder inside it.
    h.dialogs->answer = tmp.path();
    auto r = h.call("export_report_csvs", {{"options", Json::object()}});
    EXPECT_EQ(r.ok, c.error.empty()) << r.error;
    if (!c.error.empty()) EXPECT_EQ(r.error, c.error);
    else EXPECT_EQ(r.value, Json((tmp.path() / c.folder).string()));
    std::vector<std::string> names;
    // Iterating over a folder that doesn't exist throws, so this also proves that the folder is
    // made for an empty set. The names are compared unsorted, which works because no case expects
    // more than one file.
    for (const auto& e : fs::directory_iterator(tmp.path() / c.folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, c.written);
  }
  // The export folder is itself a plain file here, so making a folder in it fails. That has its
  // own wording, apart from the one for a file that can't be saved.
  put(tmp.path() / "file", "x");
  Harness blocked([](const std::string&, const Json&) -> Answer { return Json{{"folder", "f"}}; },
                  Env{{{"VAULT_EXPORT_DIR", (tmp.path() / "file").string()}}});
  auto r = blocked.call("export_report_csvs", {{"options", Json::object()}});
  EXPECT_EQ(r.error, "couldn't make the folder: Not a directory");
}

// The names in a folder, sorted.
std::set<std::string> names_in(const fs::path& folder) {
  // A set, because directory order is unspecified. It looks one level deep and counts folders as
  // well as files, so a stray temporary file would show up in the comparison.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// The files are written one after another: a file that cannot be written ends the export with
// its text, the files before it stay as written, whole, and the ones after it are not written.
// Nothing is removed, and no half-written file is left under any name.
TEST(ExportReportCsvs, AFailureHalfWayKeepsTheFilesWrittenBeforeIt) {
  TempDir tmp;
  const fs::path out = tmp.path() / "exports";
  const fs::path folder = out / "report";
  // A folder can't be replaced by a file, so this makes the third write fail for any user, root
  // included, without touching permissions.
  fs::create_directories(folder / "c.csv");  // the third file's name, taken by a folder
  put(folder / "c.csv" / "inside.txt", "mine");
  const std::string big(200 * 1024, 'b');
  const Json set = {{"folder", "report"},
                    {"files", Json::array({file_object("a.csv", "a,1\n"), file_object("b.csv", big),
                                           file_object("c.csv", "c"), file_object("d.csv", "d")})}};
  Harness h([&](const std::string&, const Json&) -> Answer { return set; },
            Env{{{"VAULT_EXPORT_DIR", out.string()}}});
  auto r = h.call("export_report_csvs", {{"options", Json::object()}});
  EXPECT_EQ(r.error, "couldn't save the file: " + (folder / "c.csv").string() + " isn't a regular file");
  // The c.csv in this list is still the folder that stood in the way. The absence of d.csv shows
  // that the export stopped there, and the absence of other names that no temporary file was left.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));
  EXPECT_EQ(read_text(folder / "a.csv"), "a,1\n");
  EXPECT_EQ(read_text(folder / "b.csv"), big);
  EXPECT_EQ(names_in(folder / "c.csv"), std::set<std::string>{"inside.txt"});
  EXPECT_EQ(names_in(out), std::set<std::string>{"report"});
}

// A disk that fills while a file is written (here: a limit on the size of any file this
// process writes, in a child) ends the export with the system's text: the files written before
// stay, the one that failed keeps its earlier content (or is not there), and none after it is
// written.
TEST(ExportReportCsvs, AFullDiskHalfWayKeepsTheFilesWrittenBeforeIt) {
  // Runs the export twice: into a folder that doesn't exist yet, and into one that holds an
  // earlier export plus a file of the user's own.
  TempDir tmp;
  const fs::path out = tmp.path() / "exports";
  const fs::path earlier = out / "earlier";
  put(earlier / "a.csv", "old a");
  put(earlier / "b.csv", "old b");
  put(earlier / "c.csv", "old c");
  put(earlier / "mine.txt", "mine");
  const std::string big(64 * 1024, 'x');
  for (const char* name : {"new", "earlier"}) {
    const Json set = {{"folder", name},
                      {"files", Json::array({file_object("a.csv", "a"), file_object("b.csv", big),
                                             file_object("c.csv", "c")})}};
    // The child sends the command's error text back through this pipe, because a failed test
    // assertion in the child would not be counted by the parent.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The size limit holds for a whole process and its hard part can't be raised again by an
    // ordinary user, so it is set in a child that then ends. The Harness is built after the fork
    // too, since a fork copies just the calling thread.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      // 16 KiB lets the one-byte a.csv through and stops b.csv at 64 KiB. With SIGXFSZ ignored,
      // the write that crosses the limit fails with an error the command can report. By default
      // that signal would end the child.
      const rlimit small{16 * 1024, 16 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
      Harness h([&](const std::string&, const Json&) -> Answer { return set; },
                Env{{{"VAULT_EXPORT_DIR", out.string()}}});
      const std::string text = h.call("export_report_csvs", {{"options", Json::object()}}).error;
      if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
      // _exit skips destructors, so the child doesn't remove the temporary folder that the parent
      // is about to inspect. The codes tell the failures apart: 3 when the limit couldn't be set,
      // 2 when the text wasn't written whole.
      _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    // Reads until end of file, which comes once no process holds the write end. The parent must
    // therefore have closed its own copy first, or this loop would wait for ever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked before the text, so a child that failed to set itself up isn't mistaken for a wrong
    // message.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    EXPECT_EQ(text, "couldn't save the file: File too large") << name;
    EXPECT_EQ(read_text(out / name / "a.csv"), "a") << name;
  }
  // In the new folder b.csv must be missing altogether, not there with its first 16 KiB.
  EXPECT_EQ(names_in(out / "new"), std::set<std::string>{"a.csv"});
  // In the earlier folder b.csv and c.csv keep their old content. Only a.csv, which was finished
  // before the failure, has been replaced.
  EXPECT_EQ(names_in(earlier), (std::set<std::string>{"a.csv", "b.csv", "c.csv", "mine.txt"}));
  EXPECT_EQ(read_text(earlier / "b.csv"), "old b");
  EXPECT_EQ(read_text(earlier / "c.csv"), "old c");
  EXPECT_EQ(read_text(earlier / "mine.txt"), "mine");
  EXPECT_EQ(names_in(out), (std::set<std::string>{"earlier", "new"}));
}

// Whatever was put in the export folder in place of a file (a link to a file elsewhere, a
// pipe, a device) or of the CSV folder (a link to a folder elsewhere) is refused with a clear
// text: nothing outside the folder is written, and nothing waits on a pipe.
TEST(SaveFile, LinksPipesAndDevicesInTheExportFolderAreRefused) {
  TempDir tmp;
  const fs::path out = tmp.path() / "exports";
  const fs::path elsewhere = tmp.path() / "elsewhere";
  put(elsewhere / "private.txt", "mine");
  fs::create_directories(out);
  fs::create_symlink(elsewhere / "private.txt", out / "linked.txt");
  // Following this link would create a file outside the export folder, so a link must be noticed
  // even when its target doesn't exist.
  fs::create_symlink(elsewhere / "nothing yet.txt", out / "dangling.txt");
  // Opening a pipe for writing normally blocks until someone reads from it. Nobody does here, so a
  // command that opened it plainly would hang the test.
  ASSERT_EQ(::mkfifo((out / "pipe.txt").c_str(), 0600), 0);
  // The device is reached through a link, so the expected refusal is the one for links, not the
  // one for irregular files.
  fs::create_symlink("/dev/null", out / "device.txt");
  fs::create_directory_symlink(elsewhere, out / "Linked (CSV)");
  // The reply is for the CSV export alone, as save_report_text sends no request.
  Harness h([](const std::string&, const Json&) -> Answer {
    return Json{{"folder", "Linked (CSV)"}, {"files", Json::array({file_object("a.csv", "x")})}};
  }, Env{{{"VAULT_EXPORT_DIR", out.string()}}});
  struct Case {
    std::string name;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"linked.txt", (out / "linked.txt").string() + " is a link, which Corvelle doesn't follow"},
      {"dangling.txt", (out / "dangling.txt").string() + " is a link, which Corvelle doesn't follow"},
      {"device.txt", (out / "device.txt").string() + " is a link, which Corvelle doesn't follow"},
      {"pipe.txt", (out / "pipe.txt").string() + " isn't a regular file"},
  };
  for (const auto& c : cases) {
    auto r = h.call("save_report_text", {{"name", c.name}, {"text", "report"}});
    EXPECT_EQ(r.error, "couldn't save the file: " + c.error) << c.name;
  }
  // Here the folder is the link, not the file. Writing a.csv below it would land in "elsewhere",
  // although a.csv itself is no link.
  auto csvs = h.call("export_report_csvs", {{"options", Json::object()}});
  EXPECT_EQ(csvs.error, "couldn't save the file: " + (out / "Linked (CSV)").string() +
                            " is a link, which Corvelle doesn't follow");
  EXPECT_EQ(read_text(elsewhere / "private.txt"), "mine");
  EXPECT_FALSE(fs::exists(elsewhere / "nothing yet.txt"));
  EXPECT_FALSE(fs::exists(elsewhere / "a.csv"));
}

// A file already at the target is replaced, never written into: a hard link to it planted in
// the export folder, or another program that has it open, keeps the old content.
TEST(SaveFile, AnExistingFileIsReplacedNotWrittenThrough) {
  TempDir tmp;
  const fs::path out = tmp.path() / "exports";
  const fs::path elsewhere = tmp.path() / "elsewhere" / "private.txt";
  put(elsewhere, "mine");
  fs::create_directories(out);
  // Both names now stand for the same file on disk, so opening report.txt and writing to it would
  // change private.txt as well.
  fs::create_hard_link(elsewhere, out / "report.txt");
  put(out / "open.txt", "before");
  // Opened before the save and read after it. The open stream stays with the old file even when
  // its name is given to a new one.
  std::ifstream held(out / "open.txt", std::ios::binary);
  Harness h({}, Env{{{"VAULT_EXPORT_DIR", out.string()}}});
  for (const char* name : {"report.txt", "open.txt"}) {
    auto r = h.call("save_report_text", {{"name", name}, {"text", "the new text"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_text(out / name), "the new text");
  }
  EXPECT_EQ(read_text(elsewhere), "mine");
  // The count was 2 after linking. It drops to 1 because report.txt now names a new file, which
  // proves the replacement more directly than the content does.
  EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
  std::stringstream was;
  was << held.rdbuf();
  EXPECT_EQ(was.str(), "before");
  // Nothing else is left in the folder.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"open.txt", "report.txt"}));
}

// A save that fails half-way leaves the file that was there, and nothing of its own.
TEST(SaveFile, AFailedSaveLeavesTheTargetAsItWas) {
  TempDir tmp;
  const fs::path out = tmp.path() / "exports";
  put(out / "Corvelle file", "earlier");
  fs::create_directories(out / "a folder");
  Harness h([](const std::string&, const Json&) -> Answer { return Json{{"b64", b64("new")}}; },
            Env{{{"VAULT_EXPORT_DIR", out.string()}}});
  // A folder in the target's place is refused, and it has to survive: it is still in the list of
  // names at the end.
  auto r = h.call("save_report_text", {{"name", "a folder"}, {"text", "x"}});
  EXPECT_EQ(r.error, "couldn't save the file: " + (out / "a folder").string() + " isn't a regular file");
  // A folder the save may not write in, seen by an ordinary user (root writes anywhere), who
  // may reach it: the folder above lets every user through.
  fs::permissions(tmp.path(), fs::perms::others_exec, fs::perm_options::add);
  // Reading and entering stay allowed but writing doesn't, so no new file can be made here. The
  // service's reply has no name, so the save is aimed at "Corvelle file", which already exists and
  // must keep its content.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  EXPECT_EQ(as_ordinary_user([&] {
              Harness child([](const std::string&, const Json&) -> Answer { return Json{{"b64", b64("new")}}; },
                            Env{{{"VAULT_EXPORT_DIR", out.string()}}});
              return child.call("export_csv").error;
            }, {out}),
            "couldn't save the file: Permission denied");
  // TempDir restores the permissions of its own top folder alone, so without this an ordinary
  // user's clean-up couldn't delete what is in here.
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(read_text(out / "Corvelle file"), "earlier");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"Corvelle file", "a folder"}));
}

TEST(SaveFile, SeveralSavesRunAtOnce) {
  // Each export waits inside its request until both have arrived: only side-by-side tasks
  // can finish.
  std::atomic<int> arrived{0};
  Harness h([&](const std::string&, const Json&) -> Answer {
    ++arrived;
    // Waits up to about ten seconds, 10,000 turns of 1 ms, for the other request. If the commands
    // ran one after another, the first would give up and answer "ran alone", so the test fails
    // instead of hanging.
    for (int i = 0; i < 10000 && arrived.load() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (arrived.load() < 2) return std::unexpected("ran alone");
    return Json{{"name", "x"}, {"b64", ""}};
  });
  std::promise<CommandResult> a, b;
  // invoke gives its answer through a callback, so both exports can be started before either is
  // waited for. The promises carry the results back to this thread.
  h.router.invoke("export_csv", Json::object(), [&](CommandResult r) { a.set_value(std::move(r)); });
  h.router.invoke("export_csv", Json::object(), [&](CommandResult r) { b.set_value(std::move(r)); });
  auto status = h.call("backup_status");  // answered while both wait
  EXPECT_TRUE(status.ok);
  // The dialogs are cancelled, which still counts as ok, so a false value here means that the
  // request itself was refused.
  EXPECT_TRUE(a.get_future().get().ok);
  EXPECT_TRUE(b.get_future().get().ok);
}

// ---- restore_backup and open_existing_vault ---------------------------------------------

Answer records_here(bool exists, const std::string& n) {
  // Answers the status request, by which restore_backup learns whether this device already has
  // records, and gives null to anything else.
  if (n == "status") return Json{{"exists", exists}};
  return Json(nullptr);
}

TEST(RestoreBackup, RefusesWithRecordsHereAndCancelSendsOnlyStatus) {
  TempDir tmp;
  put(tmp.path() / "b.corvelle", "VAULT-BACKUP-1\n...");
  // Run with and without a file named in the environment, to show that naming one doesn't get
  // round the check for existing records.
  for (bool with_env : {false, true}) {
    Env env;
    if (with_env) env.vars["VAULT_RESTORE_FILE"] = (tmp.path() / "b.corvelle").string();
    Harness here([](const std::string& n, const Json&) { return records_here(true, n); }, env);
    auto r = here.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}});
    EXPECT_EQ(r.error, "Corvelle already has records on this device");
    EXPECT_EQ(here.transport->names(), std::vector<std::string>{"status"});
    EXPECT_EQ(here.dialogs->shown, 0);
  }
  // No file is named and no dialog answer is set, so the dialog is cancelled. The result is false,
  // not an error, and the service hears nothing beyond the status request.
  Harness cancel([](const std::string& n, const Json&) { return records_here(false, n); });
  auto r = cancel.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, Json(false));
  EXPECT_EQ(cancel.transport->names(), std::vector<std::string>{"status"});
  ASSERT_EQ(cancel.dialogs->last_filters.size(), 1u);
  EXPECT_EQ(cancel.dialogs->last_filters[0].name, "Corvelle backup");
  EXPECT_EQ(cancel.dialogs->last_filters[0].patterns,
            (std::vector<std::string>{"*.corvelle", "*.vaultbackup"}));
}

TEST(RestoreBackup, SendsTheWholeFileAndPassesTheServiceTextOn) {
  TempDir tmp;
  // The NUL and the 0xff byte after the header lines would be lost or changed if the file were
  // handled as text.
  const std::string content = kBackupStart + std::string("\0\xff", 2);
  put(tmp.path() / "b.corvelle", content);
  Harness h(
      [](const std::string& n, const Json& args) -> Answer {
        // The script answers by request and then by code, so one Harness covers both an accepted
        // restore and a refused one. Neither the code nor the short passphrase is judged by the
        // shell: both are passed on as typed.
        if (n == "status") return Json{{"exists", false}};
        if (args["code"] == "bad") return std::unexpected("this isn't a Corvelle backup file");
        return Json(nullptr);
      },
      Env{{{"VAULT_RESTORE_FILE", (tmp.path() / "b.corvelle").string()}}});
  auto ok = h.call("restore_backup", {{"code", "ABCDE"}, {"passphrase", "short"}});
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, Json(true));
  auto reqs = h.transport->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].name, "restore_backup");
  // A file this small is sent whole without a look at its seal, which is why a code as short as
  // "ABCDE" gets through.
  EXPECT_EQ(reqs[1].args, (Json{{"code", "ABCDE"}, {"passphrase", "short"}, {"data_b64", b64(content)}}));
  auto bad = h.call("restore_backup", {{"code", "bad"}, {"passphrase", "p"}});
  EXPECT_EQ(bad.error, "this isn't a Corvelle backup file");

  Harness missing([](const std::string& n, const Json&) { return records_here(false, n); },
                  Env{{{"VAULT_RESTORE_FILE", (tmp.path() / "gone.corvelle").string()}}});
  auto r = missing.call("restore_backup", {{"code", "c"}, {"passphrase", "p"}});
  EXPECT_EQ(r.error, "couldn't read the backup: No such file or directory");
}

// A backup whose payload is `payload` sealed under `code` (the shell looks at the seal alone,
// never inside it), with kBackupStart's header line, or `line` when one is given.
std::string sealed_backup(std::string_view code, std::string_view payload, std::string line = "") {
  // Cuts the header line out of kBackupStart: the first line takes 15 characters with its newline,
  // and the closing newline is one more, hence the size less 16.
  if (line.empty()) line = kBackupStart.substr(15, kBackupStart.size() - 16);
  const vault_core::Bytes zeros(16, 0);
  // The salt and the three scrypt numbers must be those the header line names (n 1024, r 1, p 1),
  // because a reader derives the key from that line. A caller's own line must keep them too.
  const auto key = vault_core::backup::derive(code, zeros, {1024, 1, 1}).value();
  // The header line goes into the seal along with the payload, so it has to be the same text that
  // is written to the file.
  const auto sealed = vault_core::vault::seal(key, vault_core::as_bytes(payload), vault_core::as_bytes(line));
  return "VAULT-BACKUP-1\n" + line + "\n" + std::string(vault_core::as_text(sealed));
}

constexpr std::string_view kCode = "0123456789ABCDEFGHJKMNPQR";

// What is not a backup is known from its first bytes: the service is sent those alone, however
// large the file (a 16 GB file that takes no disk here), and answers them in its own order. A
// backup longer than its first bytes is sent whole when its seal opens with the typed code;
// otherwise (another code, a code that is no code, a changed file) the service is sent its
// first two lines alone, which it answers as it would the whole file.
TEST(RestoreBackup, ALargeBackupIsSentWholeOnlyWhenItsSealOpens) {
  TempDir tmp;
  const std::size_t most = vault_core::backup::kMostStartBytes;
  // Three times the size of the first bytes, so that the file can't be sent whole without its seal
  // being opened.
  const std::string payload(3 * most, 'p');
  const std::string good = sealed_backup(kCode, payload);
  // The size less 17 drops the closing brace along with the newline, so that another field can be
  // added before the brace is put back. The seal is made over this longer line, so it still opens.
  const std::string earlier_line = kBackupStart.substr(15, kBackupStart.size() - 17) +
                                   ",\"payload_bytes\":" + std::to_string(payload.size() + 32) + "}";
  const std::string earlier = sealed_backup(kCode, payload, earlier_line);
  // scrypt needs n to be a power of two, and 1000 isn't, so no key can be derived from this
  // header. The sealed bytes after it are unchanged.
  const std::string unusable_line =
      std::regex_replace(kBackupStart.substr(15, kBackupStart.size() - 16), std::regex("1024"), "1000");
  const std::string unusable = "VAULT-BACKUP-1\n" + unusable_line + "\n" + good.substr(kBackupStart.size());
  std::string changed = good;
  // Flips one bit half-way through the file, which lies beyond its first bytes. A check that
  // looked at the start alone would miss it.
  changed[changed.size() / 2] ^= 0x01;
  const std::size_t lines = kBackupStart.size();
  struct Case {
    const char* name;
    std::string content;
    std::string code;
    std::size_t sent;  // how many of its first bytes are sent
  };
  // The counts follow from the text. For notes.corvelle, 15 for the first line, 18 for the second
  // and 1,000 more make 1,033, the whole file, as it is shorter than the limit. For the unusable
  // parameters, the header line plus 16 is the 15 of the first line and one newline. The loosely
  // typed code is kCode in lower case with spaces, and the other code differs in its last
  // character alone.
  const Case cases[] = {
      {"movie.corvelle", "", std::string(kCode), most},  // grown to 16 GB below
      {"notes.corvelle", "VAULT-BACKUP-1\nnot a header line\n" + std::string(1000, 'x'), std::string(kCode), 1033},
      {"first line.corvelle", "VAULT-BACKUP-1\n", std::string(kCode), 15},
      {"small.corvelle", kBackupStart + "abcd", "not even a code", lines + 4},
      {"sealed.corvelle", good, std::string(kCode), good.size()},
      {"sealed, code typed loosely.corvelle", good, "01234 56789 abcde fghjk mnpqr", good.size()},
      {"sealed, earlier build.corvelle", earlier, std::string(kCode), earlier.size()},
      {"sealed, another code.corvelle", good, "0123456789ABCDEFGHJKMNPQS", lines},
      {"sealed, no code.corvelle", good, "hello", lines},
      {"sealed, a byte more.corvelle", good + "x", std::string(kCode), lines},
      {"sealed, cut short.corvelle", good.substr(0, good.size() - 1), std::string(kCode), lines},
      {"sealed, a byte changed.corvelle", changed, std::string(kCode), lines},
      {"sealed, unusable parameters.corvelle", unusable, std::string(kCode), unusable_line.size() + 16},
  };
  for (const Case& c : cases) {
    const fs::path file = tmp.path() / c.name;
    put(file, c.content);
    // Empty content marks the one case whose file is grown afterwards. It then reads as zeros, so
    // the bytes expected from it are zeros too.
    const bool movie = c.content.empty();
    if (movie) fs::resize_file(file, std::uint64_t{16} << 30);
    Harness h([](const std::string& n, const Json&) -> Answer {
                if (n == "status") return Json{{"exists", false}};
                return std::unexpected("the service's answer");
              },
              Env{{{"VAULT_RESTORE_FILE", file.string()}}});
    auto r = h.call("restore_backup", {{"code", c.code}, {"passphrase", "p"}});
    // All cases end in the service's answer: the shell sends less when the seal doesn't open, but
    // it doesn't refuse the file itself.
    EXPECT_EQ(r.error, "the service's answer") << c.name;
    auto reqs = h.transport->requests();
    ASSERT_EQ(reqs.size(), 2u) << c.name;
    EXPECT_EQ(reqs[1].args["code"], c.code) << c.name;
    const std::string sent(vault_core::as_text(vault_core::base64::decode(reqs[1].args["data_b64"].get<std::string>()).value()));
    EXPECT_EQ(sent.size(), c.sent) << c.name;
    EXPECT_EQ(sent, movie ? std::string(most, '\0') : c.content.substr(0, c.sent)) << c.name;
  }
}

// The most resident memory the process held while `run` ran, above what it held before; -1
// where the peak cannot be reset.
std::int64_t peak_growth(const std::function<void()>& run) {
  // Finds the line that starts with the key and reads the number after it. stoll skips the spaces
  // before the number and stops at the unit, so the result is in kB, or -1 when there is no such
  // line.
  auto kb = [](std::string_view key) -> std::int64_t {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
    return -1;
  };
  {
    // Writing 5 to this file sets the peak back to the memory in use now. Without it, VmHWM would
    // still hold the peak of earlier tests and hide what this run adds.
    std::ofstream reset("/proc/self/clear_refs");
    // The flush makes the write happen here, so a system that refuses it is noticed at once and
    // not when the stream closes.
    if (!(reset << "5" << std::flush)) return -1;
  }
  const std::int64_t before = kb("VmRSS:");
  run();
  const std::int64_t peak = kb("VmHWM:");
  // The kernel counts in kB and the result is in bytes: a rise from 20,000 to 21,000 kB gives
  // 1,024,000.
  return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

// A file behind a backup's first lines that is far larger than they are (here a real backup
// followed by 256 MiB of zeros, a sparse file that takes no disk) is read a piece at a time to
// check its seal and is never held: it is answered from its first two lines, and memory does
// not grow with it.
TEST(RestoreBackup, AHugeFileBehindABackupsStartIsNotHeld) {
  TempDir tmp;
  const std::string good = sealed_backup(kCode, std::string(100000, 'p'));
  const fs::path file = tmp.path() / "huge.corvelle";
  put(file, good);
  const std::uint64_t pad = std::uint64_t{256} << 20;
  // The zeros come after a good seal, so its end no longer matches and the file can be judged only
  // by reading all of it.
  fs::resize_file(file, good.size() + pad);
  Harness h([](const std::string& n, const Json&) -> Answer {
              if (n == "status") return Json{{"exists", false}};
              return std::unexpected("that recovery code doesn't open this backup, or the file was changed");
            },
            Env{{{"VAULT_RESTORE_FILE", file.string()}}});
  CommandResult r;
  const std::int64_t growth = peak_growth([&] { r = h.call("restore_backup", {{"code", kCode}, {"passphrase", "p"}}); });
  EXPECT_EQ(r.error, "that recovery code doesn't open this backup, or the file was changed");
  auto reqs = h.transport->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].args["data_b64"], b64(kBackupStart));
  // Comes after the other checks, so they still count where memory can't be measured.
  if (growth < 0) GTEST_SKIP() << "the peak of this process's memory cannot be reset here";
  // 32 MiB leaves room for ordinary work but not for the 256 MiB file. The key costs little:
  // scrypt with n 1024 and r 1 needs about 128 KiB.
  EXPECT_LT(growth, std::int64_t{32} << 20) << "the file was held in memory";
}

TEST(OpenExistingVault, RefusesAFolderWithoutARecordsFileAndSendsNothing) {
  TempDir tmp;
  put(tmp.path() / "plain", "x");
  // A folder named VAULT doesn't count as a records file.
  fs::create_directories(tmp.path() / "vault-is-folder" / "VAULT");
  fs::create_directories(tmp.path() / "empty");
  // The four ways to have no records file: an empty folder, a folder in the file's place, a path
  // that is a plain file, and a path that doesn't exist. All get the same text.
  for (const char* name : {"empty", "vault-is-folder", "plain", "missing"}) {
    const fs::path dir = tmp.path() / name;
    Harness h({}, Env{{{"VAULT_ADOPT_DIR", dir.string()}}});
    auto r = h.call("open_existing_vault", {{"passphrase", "p"}});
    EXPECT_EQ(r.error, dir.string() + " isn't a Corvelle folder (there's no records file in it).");
    EXPECT_TRUE(h.transport->requests().empty());
  }
  // A records file that is no records header, or one far larger than any header: nothing else
  // in the folder is read, and the service is sent that file alone (its start), to answer as
  // it would the whole folder.
  put(tmp.path() / "not-header" / "VAULT", "header");
  // A second file in the folder, which would be in the request if the shell had gone on to read
  // the rest.
  put(tmp.path() / "not-header" / "objects" / "x", "x");
  put(tmp.path() / "huge-header" / "VAULT", records_header());
  put(tmp.path() / "huge-header" / "objects" / "x", "x");
  fs::resize_file(tmp.path() / "huge-header" / "VAULT", std::uintmax_t{16} << 30);
  for (const char* name : {"not-header", "huge-header"}) {
    const fs::path dir = tmp.path() / name;
    Harness h([](const std::string&, const Json&) -> Answer { return std::unexpected("the service's answer"); },
              Env{{{"VAULT_ADOPT_DIR", dir.string()}}});
    auto r = h.call("open_existing_vault", {{"passphrase", "p"}});
    EXPECT_EQ(r.error, "the service's answer") << name;
    auto reqs = h.transport->requests();
    ASSERT_EQ(reqs.size(), 1u) << name;
    EXPECT_EQ(reqs[0].name, "adopt_vault");
    ASSERT_EQ(reqs[0].args["files"].size(), 1u) << name;
    EXPECT_EQ(reqs[0].args["files"][0]["path"], "VAULT");
    const std::string sent(vault_core::as_text(vault_core::base64::decode(reqs[0].args["files"][0]["b64"].get<std::string>()).value()));
    // The short file is sent whole. Of the 16 GiB file 65,537 bytes are sent, one more than 64
    // KiB.
    if (std::string_view(name) == "not-header") EXPECT_EQ(sent, "header");
    else EXPECT_EQ(sent.size(), 64u * 1024 + 1);
  }
  // A header of a format this version does not know is the service's to answer.
  std::string later = records_header();
  const std::string format_1 = "\"format\": 1";
  // If the header were ever written with other spacing, find would fail and replace would throw,
  // so the test can't go on with an unchanged header.
  later.replace(later.find(format_1), format_1.size(), "\"format\": 2");
  put(tmp.path() / "later" / "VAULT", later);
  Harness from_later({}, Env{{{"VAULT_ADOPT_DIR", (tmp.path() / "later").string()}}});
  EXPECT_TRUE(from_later.call("open_existing_vault", {{"passphrase", "p"}}).ok);
  // No status request comes first, unlike in restore_backup.
  EXPECT_EQ(from_later.transport->names(), std::vector<std::string>{"adopt_vault"});

  Harness cancel;
  auto r = cancel.call("open_existing_vault", {{"passphrase", "p"}});
  EXPECT_EQ(r.value, Json(false));
  EXPECT_EQ(cancel.dialogs->last_title, "Choose the folder that holds your records");
  EXPECT_TRUE(cancel.transport->requests().empty());
}

// Turns the files of a request into a map from path to decoded content, so that tests can compare
// them without regard to the order in which the folder was read.
std::map<std::string, std::string> sent_files(const Json& args) {
  std::map<std::string, std::string> out;
  for (const auto& f : args["files"]) {
    auto bytes = vault_core::base64::decode(f["b64"].get<std::string>());
    out[f["path"]] = std::string(bytes->begin(), bytes->end());
  }
  return out;
}

TEST(OpenExistingVault, SendsEveryFileUnderTheFolderAndSkipsLinks) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "records";
  put(dir / "VAULT", records_header());
  put(dir / "objects" / "ab12", "sealed 1");
  put(dir / "objects" / "cd34", "sealed 2");
  put(dir / ".hidden", "h");
  // Folders are not sent as such, so these two leave no trace in the request.
  fs::create_directories(dir / "empty" / "deeper");
  put(tmp.path() / "outside.txt", "secret");
  fs::create_symlink(tmp.path() / "outside.txt", dir / "link.txt");
  // This link leads back to a folder that contains the records folder. Following it would go round
  // in circles and would also pick up outside.txt.
  fs::create_directory_symlink(tmp.path(), dir / "objects" / "loop");
  Harness h({}, Env{{{"VAULT_ADOPT_DIR", dir.string()}}});
  auto r = h.call("open_existing_vault", {{"passphrase", "pass phrase"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json(true));
  auto reqs = h.transport->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].name, "adopt_vault");
  EXPECT_EQ(reqs[0].args["passphrase"], "pass phrase");
  const std::map<std::string, std::string> want = {
      {"VAULT", records_header()}, {"objects/ab12", "sealed 1"}, {"objects/cd34", "sealed 2"}, {".hidden", "h"}};
  EXPECT_EQ(sent_files(reqs[0].args), want);
  // Depth first: a sub-folder's files follow one another.
  std::vector<std::string> order;
  for (const auto& f : reqs[0].args["files"]) order.push_back(f["path"]);
  auto first = std::find(order.begin(), order.end(), "objects/ab12") - order.begin();
  auto second = std::find(order.begin(), order.end(), "objects/cd34") - order.begin();
  // The two may come in either order, as directory order is unspecified, but no file from another
  // folder may stand between them.
  EXPECT_EQ(std::abs(first - second), 1);
}

TEST(OpenExistingVault, LinkedRecordsFileIsSkippedAndUnreadableFilesStopEverything) {
  TempDir tmp;
  const fs::path linked = tmp.path() / "linked";
  put(tmp.path() / "real" / "VAULT", records_header());
  fs::create_directories(linked);
  fs::create_symlink(tmp.path() / "real" / "VAULT", linked / "VAULT");
  put(linked / "objects" / "x", "x");
  Harness h({}, Env{{{"VAULT_ADOPT_DIR", linked.string()}}});
  // A link named VAULT is enough for the folder to be accepted, yet it isn't sent. The service
  // gets the other files and has to judge them without a header.
  ASSERT_TRUE(h.call("open_existing_vault", {{"passphrase", "p"}}).ok);
  EXPECT_EQ(sent_files(h.transport->requests()[0].args), (std::map<std::string, std::string>{{"objects/x", "x"}}));

  const fs::path fifo_dir = tmp.path() / "fifo";
  put(fifo_dir / "VAULT", records_header());
  ASSERT_EQ(::mkfifo((fifo_dir / "pipe").c_str(), 0600), 0);
  Harness f({}, Env{{{"VAULT_ADOPT_DIR", fifo_dir.string()}}});
  auto r = f.call("open_existing_vault", {{"passphrase", "p"}});
  // A link is passed over, but a pipe stops the whole command: the folder is sent complete or not
  // at all, and the text names the entry to blame.
  EXPECT_EQ(r.error, "couldn't read that folder: " + (fifo_dir / "pipe").string() + " isn't a regular file");
  EXPECT_TRUE(f.transport->requests().empty());

  if (::geteuid() != 0) {  // root reads anything
    const fs::path locked = tmp.path() / "locked";
    put(locked / "VAULT", records_header());
    put(locked / "objects" / "y", "y");
    // The records file stays readable, so the failure comes later, while the sub-folder is being
    // walked. Even then nothing may have been sent.
    fs::permissions(locked / "objects", fs::perms::none);
    Harness u({}, Env{{{"VAULT_ADOPT_DIR", locked.string()}}});
    auto ru = u.call("open_existing_vault", {{"passphrase", "p"}});
    EXPECT_EQ(ru.error, "couldn't read that folder: Permission denied");
    EXPECT_TRUE(u.transport->requests().empty());
    // Gives access back so that TempDir can delete the folder's content, as it restores the
    // permissions of its top folder alone.
    fs::permissions(locked / "objects", fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace vault_shell
