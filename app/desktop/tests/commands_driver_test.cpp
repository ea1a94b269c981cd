// Transcripts of `corvelle-probe commands`: the program's router, Backend and service, with
// settings from the environment, as the page would drive them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "backup/reading.h"
#include "base/base64.h"
#include "vault/header.h"
#include "driver.h"
#include "memory_scan.h"
#include "fakes.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Driver;
using testing::read_text;
using testing::TempDir;

constexpr const char* kPass = "correct horse battery";

// Builds the whole answer of a successful call, so comparing with it fails on a missing, extra or
// different field. A command with nothing to report is expected as ok(nullptr), and tests that
// care about one part of an answer index into "ok" or "value" instead.
Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

// Gives the local calendar date, which the names of exported files are expected to carry.
// localtime_r fills the tm passed in and not storage shared by the process. The text is ten
// characters and a terminator, as in 2026-11-12, so it fits the 16 bytes.
std::string today() {
  auto t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// A fresh per-user folder and records folder for one test; more drivers may share them.
struct Home {
  // Declared before records, whose initializer calls tmp.path(): members are initialized in the
  // order of their declaration, so swapping the two would read tmp before it is built.
  TempDir tmp;
  fs::path records = tmp.path() / "records";
  // Gives the settings for one driver, with the data folder and the records folder both inside
  // this home. An entry without a value means the variable is not set, which differs from an empty
  // string: with VAULT_CRASH unset selftest_leave_crash answers false, while with it set to "" the
  // answer is the error "not available".
  std::map<std::string, std::optional<std::string>> env(
      std::map<std::string, std::optional<std::string>> extra = {}) const {
    std::map<std::string, std::optional<std::string>> e = {
        {"XDG_DATA_HOME", (tmp.path() / "data").string()},
        {"VAULT_DIR", records.string()},
        {"VAULT_IDLE_SECS", std::nullopt},
        {"VAULT_EXPORT_DIR", std::nullopt},
        {"VAULT_RESTORE_FILE", std::nullopt},
        {"VAULT_ADOPT_DIR", std::nullopt},
        {"VAULT_CRASH", std::nullopt},
        {"VAULT_DEVICE_CHECK", std::nullopt},
    };
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }
};

std::string fixture_b64(const char* name = "checking.csv") {
  return vault_core::base64::encode(read_text(fs::path(SHELL_TEST_DIR) / "fixtures" / name));
}

// A statement of a few thousand rows: its records make a backup several times longer than a
// backup's first lines, which a restore checks before it reads the file whole.
std::string long_statement_b64() {
  std::string csv = "Date,Description,Amount\n";
  // Writes dates that exist in the calendar: the month runs from 1 to 12 and the day stops at 28,
  // with a zero put before one-digit numbers. Row 0 is "2026-01-01,GREENLEAF GROCERY 0,-10.10" and
  // row 2999 is "2026-12-04,GREENLEAF GROCERY 2999,-39.72". The row number in the description
  // keeps two rows from being the same.
  for (int i = 0; i < 3000; ++i)
    csv += "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-" +
           std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + ",GREENLEAF GROCERY " +
           std::to_string(i) + ",-" + std::to_string(10 + i % 90) + "." + std::to_string(10 + i % 89) + "\n";
  return vault_core::base64::encode(csv);
}

TEST(CommandsDriver, RecordsAndBudgetThroughTheRouter) {
  Home home;
  Driver d(home.env());
  ASSERT_TRUE(d.running());
  EXPECT_EQ(d.call("unlock"), err("invalid argument \"passphrase\" of command \"unlock\": it is missing"));
  EXPECT_FALSE(fs::exists(home.records));
  EXPECT_EQ(d.call("Status"), err("no command named \"Status\""));
  auto status = d.call("status");
  EXPECT_EQ(status["value"]["exists"], false);
  EXPECT_EQ(status["value"]["idle_lock_secs"], 300);
  EXPECT_EQ(status["value"]["found_elsewhere"], Json::array());
  EXPECT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));

  auto imported = d.call("import_file", {{"name", "checking.csv"}, {"dataB64", fixture_b64()}});
  ASSERT_EQ(imported["ok"], true) << imported.dump();
  ASSERT_EQ(imported["value"].size(), 1u);
  const std::string id = imported["value"][0]["id"];
  auto statements = d.call("statements");
  ASSERT_EQ(statements["value"].size(), 1u);
  EXPECT_EQ(statements["value"][0]["rows"], 5);
  EXPECT_EQ(statements["value"][0]["file_name"], "checking.csv");

  // The week starts on Monday, 2026-11-09, and ends on the day asked for, Thursday the 12th, not
  // on the Sunday after it. A date that has the right shape but is not in the calendar, such as 30
  // February, is refused instead of being moved to March.
  auto week = d.call("budget_week", {{"asOf", "2026-11-12"}});
  ASSERT_EQ(week["ok"], true) << week.dump();
  EXPECT_EQ(week["value"]["start"], "2026-11-09");
  EXPECT_EQ(week["value"]["end"], "2026-11-12");
  EXPECT_EQ(d.call("budget_week", {{"asOf", "2026-02-30"}}), err("\"2026-02-30\" isn't a date"));
  EXPECT_EQ(d.call("budget_trends", {{"months", 5}}), err("trends cover 3, 6 or 12 months"));

  auto rows = d.call("spending_rows", {{"from", "2026-11-01"}, {"to", "2026-11-30"}});
  ASSERT_EQ(rows["ok"], true) << rows.dump();
  ASSERT_FALSE(rows["value"].empty());
  const std::string row = rows["value"][0]["row_id"];
  // An empty list of parts is accepted even though a list with a single part is refused (see
  // BudgetTabOverTwoMonths), so the rule of at least two parts does not apply to it.
  auto split = d.call("set_split", {{"rowId", row}, {"parts", Json::array()}});
  EXPECT_EQ(split["ok"], true) << split.dump();
  EXPECT_EQ(d.call("set_split", {{"rowId", "nope"},
                                 {"parts", {{{"category", "Dining"}, {"amount", "1"}},
                                            {{"category", "Groceries"}, {"amount", "1"}}}}}),
            err("not a row"));

  EXPECT_EQ(d.call("lock"), ok(nullptr));
  EXPECT_EQ(d.call("statements"), err("Corvelle is locked"));
  EXPECT_EQ(d.call("unlock", {{"passphrase", "wrong passphrase"}}), err("That passphrase doesn't open these records."));
  EXPECT_EQ(d.call("is_test_build"), ok(false));
  EXPECT_EQ(d.call("selftest_leave_crash"), ok(false));
  d.close_input();
  EXPECT_EQ(d.wait(20s), 0);
}

// The Budget tab's requests over two imported months (October and November 2026 of one
// account); the figures of "now" rest on the last row, 2026-11-12, as long as today is later.
TEST(CommandsDriver, BudgetTabOverTwoMonths) {
  Home home;
  Driver d(home.env());
  ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
  for (const char* file : {"checking-october.csv", "checking.csv"}) {
    auto imported = d.call("import_file", {{"name", file}, {"dataB64", fixture_b64(file)}});
    ASSERT_EQ(imported["ok"], true) << imported.dump();
  }

  const Json plan = {{"limits", {{{"name", "Food"}, {"categories", {"Groceries", "Dining"}}, {"monthly", "400.00"}}}}};
  auto saved = d.call("save_budget_plan", {{"plan", plan}});
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(d.call("budget_plan"), saved);
  EXPECT_EQ(saved["value"]["limits"][0]["monthly"], "400.00");

  auto week = d.call("budget_week", {{"asOf", nullptr}});
  ASSERT_EQ(week["ok"], true) << week.dump();
  EXPECT_EQ(week["value"]["start"], "2026-11-09");
  EXPECT_EQ(week["value"]["end"], "2026-11-12");
  ASSERT_EQ(week["value"]["limits"].size(), 1u);
  EXPECT_EQ(week["value"]["limits"][0]["week"], "61.45");
  EXPECT_EQ(week["value"]["limits"][0]["month_to_date"], "169.05");

  auto safe = d.call("budget_safe");
  ASSERT_EQ(safe["ok"], true) << safe.dump();
  EXPECT_EQ(safe["value"]["as_of"], "2026-11-12");
  // What is left is the monthly limit less the month so far: 400.00 - 169.05 = 230.95. Changing
  // the fixture or the plan moves these figures together.
  EXPECT_EQ(safe["value"]["money_left"], "230.95");
  auto bills = d.call("budget_bills");
  ASSERT_EQ(bills["ok"], true) << bills.dump();
  EXPECT_TRUE(bills["value"].is_array());
  auto odd = d.call("budget_odd");
  ASSERT_EQ(odd["ok"], true) << odd.dump();
  EXPECT_TRUE(odd["value"].is_array());
  auto income = d.call("budget_income");
  ASSERT_EQ(income["ok"], true) << income.dump();
  EXPECT_EQ(income["value"]["limits_total"], "400.00");
  auto trends = d.call("budget_trends", {{"months", 3}});
  ASSERT_EQ(trends["ok"], true) << trends.dump();
  // Three months are counted back from the month of the last row, so September is in the list
  // although no file covers it. It is then named in "missing", which lets the page tell a month
  // without records from a month without spending.
  EXPECT_EQ(trends["value"]["months"], Json({"2026-09", "2026-10", "2026-11"}));
  EXPECT_EQ(trends["value"]["missing"], Json({"2026-09"}));
  EXPECT_EQ(d.call("goal_accounts"), ok(Json({"checking-october.csv", "checking.csv"})));
  EXPECT_EQ(d.call("debt_suggestions"), ok(Json::array()));
  EXPECT_EQ(d.call("budget_goals"), ok(Json::array()));

  // Merchant rules: saved, seen on the spending rows, undone.
  const Json rules = {{{"match", "greenleaf"}, {"name", "Greenleaf"}, {"category", "Groceries"}}};
  auto with_rules = d.call("save_merchant_rules", {{"rules", rules}});
  ASSERT_EQ(with_rules["ok"], true) << with_rules.dump();
  EXPECT_EQ(with_rules["value"]["rules"], rules);
  EXPECT_EQ(d.call("merchant_rules"), with_rules);
  auto rows = d.call("spending_rows", {{"from", "2026-11-01"}, {"to", "2026-11-30"}});
  ASSERT_EQ(rows["ok"], true) << rows.dump();
  ASSERT_EQ(rows["value"].size(), 4u);
  EXPECT_EQ(rows["value"][0]["label"], "Greenleaf");
  // One rule set was saved, so the first undo gives back the empty state and the second finds
  // nothing to undo. That is answered with null and not with an error; undo_splits below keeps the
  // same rule.
  EXPECT_EQ(d.call("undo_merchant_rules"), ok({{"history", Json::array()}, {"rules", Json::array()}}));
  EXPECT_EQ(d.call("undo_merchant_rules"), ok(nullptr));

  // A split set, shown on its row, and undone.
  const std::string grocery = rows["value"][2]["row_id"];
  EXPECT_EQ(rows["value"][2]["amount"], "-84.10");
  const Json parts = {{{"category", "Groceries"}, {"amount", "50.00"}}, {{"category", "Shopping"}, {"amount", "34.10"}}};
  auto split = d.call("set_split", {{"rowId", grocery}, {"parts", parts}});
  ASSERT_EQ(split["ok"], true) << split.dump();
  EXPECT_EQ(split["value"]["by_row"][grocery], parts);
  rows = d.call("spending_rows", {{"from", "2026-11-05"}, {"to", "2026-11-05"}});
  EXPECT_EQ(rows["value"][0]["parts"], parts);
  EXPECT_EQ(d.call("set_split", {{"rowId", grocery}, {"parts", {parts[0]}}}),
            err("not split: split a line into at least two parts; the parts add up to 50.00, but the line is 84.10; "
                "they must match to the cent"));
  // One undo leads from the saved split straight to no splits, so the refused call above left the
  // split as it was and added no step to undo.
  auto undone = d.call("undo_splits");
  ASSERT_EQ(undone["ok"], true) << undone.dump();
  EXPECT_EQ(undone["value"]["by_row"], Json::object());
  EXPECT_EQ(d.call("undo_splits"), ok(nullptr));

  // The payoff plan needs no records.
  EXPECT_EQ(d.call("lock"), ok(nullptr));
  EXPECT_EQ(d.call("budget_week", {{"asOf", nullptr}}), err("Corvelle is locked"));
  // With no interest the plan can be checked by hand: 900 / 300 = 3 months, and the total paid is
  // the 900 owed. With a single debt there is nothing to order, so both methods come to the same
  // figures. A leading dollar sign is accepted in the monthly amount, but a blank between the
  // digits is not.
  const Json debts = {{{"name", "Visa"}, {"balance", "900"}, {"apr", "0"}, {"minimum", "25"}}};
  auto payoff = d.call("budget_payoff", {{"debts", debts}, {"monthly", "$300"}});
  ASSERT_EQ(payoff["ok"], true) << payoff.dump();
  EXPECT_EQ(payoff["value"]["snowball"]["months"], 3);
  EXPECT_EQ(payoff["value"]["avalanche"]["total_paid"], "900");
  EXPECT_EQ(d.call("budget_payoff", {{"debts", debts}, {"monthly", "3 00"}}), err("the monthly amount isn't a number"));
}

TEST(CommandsDriver, VaultLockedEventFollowsTheIdleLimit) {
  Home home;
  Driver d(home.env({{"VAULT_IDLE_SECS", "2"}, {"VAULT_CRASH", ""}}));
  EXPECT_EQ(d.call("selftest_leave_crash"), err("not available"));
  ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
  EXPECT_EQ(d.call("touch"), ok(nullptr));
  // The clock is started after the answer to touch has come back, so the program began counting
  // its 2 seconds slightly earlier. That is why the lower bound is 1900 ms and not 2 s. Waiting up
  // to 6 s for the line, longer than the 4 s upper bound, lets a late event arrive and fail on its
  // time.
  const auto last = std::chrono::steady_clock::now();
  auto event = d.line(6s);
  const auto waited = std::chrono::steady_clock::now() - last;
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, "{\"event\":\"vault-locked\",\"payload\":null}");
  EXPECT_GE(waited, 1900ms);
  EXPECT_LE(waited, 4s);
  EXPECT_EQ(d.call("status")["value"]["unlocked"], false);
}

TEST(CommandsDriver, CreateGuardAndEarlierFolders) {
  // No VAULT_DIR: the records folder is the data folder's "Corvelle"; an earlier build's
  // folder that holds records blocks creating new ones unless the page starts fresh.
  Home home;
  const fs::path share = home.tmp.path() / "data";
  const fs::path earlier = share / "com.example.vault.dev" / "Corvelle";
  fs::create_directories(earlier);
  // One byte that is no real header is enough: a folder counts as holding records because a file
  // named VAULT is in it, not because of what the file says.
  std::ofstream(earlier / "VAULT") << "x";
  fs::create_directories(share / "org.corvelle.vault" / "vault");  // the legacy name, renamed
  Driver d(home.env({{"VAULT_DIR", std::nullopt}}));
  auto status = d.call("status");
  EXPECT_EQ(status["value"]["dir"], (share / "org.corvelle.vault" / "Corvelle").string());
  EXPECT_EQ(status["value"]["found_elsewhere"], Json::array({earlier.string()}));
  EXPECT_TRUE(fs::is_directory(share / "org.corvelle.vault" / "Corvelle"));
  EXPECT_FALSE(fs::exists(share / "org.corvelle.vault" / "vault"));
  const std::string refusal = "There are records at " + earlier.string() +
                              " from an earlier version of this app. Nothing was created. To use them, "
                              "choose \"Open records from another folder\" and pick that folder.";
  // Leaving startNew out and passing false give the same refusal, and the text "true" is no
  // substitute for the boolean. After the three refused calls there must be no VAULT file; the
  // fourth, with a real true, creates the records.
  EXPECT_EQ(d.call("create_vault", {{"passphrase", kPass}}), err(refusal));
  EXPECT_EQ(d.call("create_vault", {{"passphrase", kPass}, {"startNew", false}}), err(refusal));
  EXPECT_EQ(d.call("create_vault", {{"passphrase", kPass}, {"startNew", "true"}})["ok"], false);
  EXPECT_FALSE(fs::exists(share / "org.corvelle.vault" / "Corvelle" / "VAULT"));
  EXPECT_EQ(d.call("create_vault", {{"passphrase", kPass}, {"startNew", true}}), ok(nullptr));
  EXPECT_EQ(d.call("status")["value"]["found_elsewhere"], Json::array());
}

TEST(CommandsDriver, FilesSavedWhereTheEnvironmentSays) {
  Home home;
  const fs::path out = home.tmp.path() / "out";
  Driver d(home.env({{"VAULT_EXPORT_DIR", out.string()}}));
  // Locked: the text is still saved, byte for byte, and never outside the folder.
  const std::string text = "r\xc3\xa9sum\xc3\xa9\r\n\xe2\x82\xac 5\n";
  EXPECT_EQ(d.call("save_report_text", {{"name", "Corvelle layout report.txt"}, {"text", text}}),
            ok((out / "Corvelle layout report.txt").string()));
  EXPECT_EQ(read_text(out / "Corvelle layout report.txt"), text);
  // The slash is dropped and the dots stay, so "../escape.txt" becomes the file "..escape.txt"
  // inside the folder. The check after it confirms that nothing was written one level up.
  EXPECT_EQ(d.call("save_report_text", {{"name", "../escape.txt"}, {"text", "x"}}),
            ok((out / "..escape.txt").string()));
  EXPECT_FALSE(fs::exists(home.tmp.path() / "escape.txt"));
  EXPECT_EQ(d.call("save_backup"), err("Corvelle is locked"));

  ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
  auto imported = d.call("import_file", {{"name", "checking.csv"}, {"dataB64", fixture_b64()}});
  ASSERT_EQ(imported["ok"], true);
  auto not_set_up = d.call("save_backup");
  EXPECT_EQ(not_set_up, err("backups aren't set up yet: create a recovery code first"));
  auto code = d.call("setup_backup");
  ASSERT_TRUE(code["value"].is_string()) << code.dump();
  const fs::path backup = out / ("Corvelle backup " + today() + ".corvelle");
  EXPECT_EQ(d.call("save_backup"), ok(backup.string()));
  EXPECT_TRUE(read_text(backup).starts_with("VAULT-BACKUP-1\n"));
  // Only its owner may read a backup, also when it replaces a file that others could read.
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(backup, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(d.call("save_backup"), ok(backup.string()));
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  auto csv = d.call("export_csv");
  EXPECT_EQ(csv, ok((out / ("Corvelle export " + today() + ".csv")).string()));

  // An empty "generated" is filled in with today's date, as the preview below shows. The preparer
  // is judged differently by the commands: the PDF refuses a name made of blanks, while the
  // preview accepts an empty one.
  auto csvs = d.call("export_report_csvs", {{"options", {{"preparer", "Ann Example"}, {"generated", ""}, {"app_version", ""}}}});
  const fs::path folder = out / ("Financial records summary " + today() + " (CSV)");
  ASSERT_EQ(csvs, ok(folder.string()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 10);
  EXPECT_EQ(d.call("export_report_pdf", {{"options", {{"preparer", " "}, {"generated", ""}, {"app_version", ""}}}}),
            err("Type your name in \"Prepared by\" first: the summary says who prepared it."));
  EXPECT_EQ(d.call("export_report_pdf", {{"options", {{"preparer", "Ann Example"}, {"generated", ""}, {"app_version", ""}}}}),
            ok((out / ("Financial records summary " + today() + ".pdf")).string()));
  EXPECT_TRUE(read_text(out / ("Financial records summary " + today() + ".pdf")).starts_with("%PDF-1.4\n"));
  auto preview = d.call("report_preview", {{"options", {{"preparer", ""}, {"generated", ""}, {"app_version", ""}}}});
  ASSERT_EQ(preview["ok"], true) << preview.dump();
  EXPECT_EQ(preview["value"]["generated"], today());
  EXPECT_EQ(preview["value"]["excluded_unassigned"], 1);

  // Without VAULT_EXPORT_DIR the dialogs answer "cancelled".
  Driver cancelled(home.env());
  EXPECT_EQ(cancelled.call("save_report_text", {{"name", "x.txt"}, {"text", "t"}}), ok(nullptr));
  // A regular file stands where a folder is needed, so "plain/sub" cannot be made. This gives the
  // same system error, "Not a directory", whoever runs the tests, whereas taking away write
  // permission would not stop root.
  std::ofstream(home.tmp.path() / "plain") << "x";
  Driver blocked(home.env({{"VAULT_EXPORT_DIR", (home.tmp.path() / "plain" / "sub").string()}}));
  EXPECT_EQ(blocked.call("save_report_text", {{"name", "x.txt"}, {"text", "t"}}),
            err("couldn't save the file: Not a directory"));
}

// Makes records in the home's folder with a backup, saves the backup into `out` and answers
// the recovery code and the backup's path, or the first failed answer.
struct Made {
  std::string code;
  fs::path backup;
  Json failed;
  Json statements;
};
// Uses a driver of its own that goes away on return, so callers work with the folder and the
// backup file and not through this driver. The statements are read before that, for comparison
// with a restored copy. On a failure the code is empty, which callers test before they use the
// other fields.
Made records_with_backup(const Home& home, const fs::path& out) {
  Driver d(home.env({{"VAULT_EXPORT_DIR", out.string()}}));
  d.call("create_vault", {{"passphrase", kPass}});
  auto imported = d.call("import_file", {{"name", "checking.csv"}, {"dataB64", long_statement_b64()}});
  if (imported["ok"] != true) return {"", "", imported, Json()};
  auto code = d.call("setup_backup");
  if (code["ok"] != true) return {"", "", code, Json()};
  auto path = d.call("save_backup");
  if (path["ok"] != true) return {"", "", path, Json()};
  return {code["value"].get<std::string>(), path["value"].get<std::string>(), Json(),
          d.call("statements")["value"]};
}

TEST(CommandsDriver, RestoreABackupIntoAnEmptyFolder) {
  Home home;
  auto [code, backup, failed, statements] = records_with_backup(home, home.tmp.path() / "out");
  ASSERT_FALSE(code.empty()) << failed.dump();
  // If the backup fitted in its checked start, the restore would never reach the separate step of
  // reading the file whole, and the test would pass without covering it.
  ASSERT_GT(fs::file_size(backup), vault_core::backup::kMostStartBytes);
  Driver here(home.env({{"VAULT_RESTORE_FILE", backup.string()}}));
  EXPECT_EQ(here.call("restore_backup", {{"code", code}, {"passphrase", kPass}}),
            err("Corvelle already has records on this device"));

  Home fresh;
  Driver missing(fresh.env({{"VAULT_RESTORE_FILE", (fresh.tmp.path() / "gone").string()}}));
  EXPECT_EQ(missing.call("restore_backup", {{"code", code}, {"passphrase", kPass}}),
            err("couldn't read the backup: No such file or directory"));
  Driver cancelled(fresh.env());
  EXPECT_EQ(cancelled.call("restore_backup", {{"code", code}, {"passphrase", kPass}}), ok(false));

  Driver d(fresh.env({{"VAULT_RESTORE_FILE", backup.string()}}));
  // These calls go to one process and one folder in turn: a passphrase that is too short, then a
  // well-formed code that is the wrong one, then the right pair. The last can succeed because the
  // refused attempts left no records behind. Its passphrase is not the one the records were
  // created with; it is a new one for this device.
  EXPECT_EQ(d.call("restore_backup", {{"code", code}, {"passphrase", "short"}}),
            err("Choose a passphrase of at least 10 characters for this device."));
  EXPECT_EQ(d.call("restore_backup", {{"code", "AAAAA-AAAAA-AAAAA-AAAAA-AAAAA"}, {"passphrase", "another long pass"}}),
            err("that recovery code doesn't open this backup, or the file was changed"));
  EXPECT_EQ(d.call("restore_backup", {{"code", code}, {"passphrase", "another long pass"}}), ok(true));
  EXPECT_EQ(d.call("status")["value"]["unlocked"], true);
  // The same statements under the same ids.
  EXPECT_EQ(d.call("statements")["value"], statements);
  EXPECT_EQ(statements.size(), 1u);
}

// A restore and an adoption through the window are answered in the service's order and with
// its texts, though a file that is no backup, or a records file that is no header, is never
// read further than its start, and a backup whose seal does not open is never read whole.
TEST(CommandsDriver, RestoreAndAdoptionAnswerInTheServicesOrder) {
  Home home;
  auto [code, backup, failed, statements] = records_with_backup(home, home.tmp.path() / "out");
  ASSERT_FALSE(code.empty()) << failed.dump();
  // A real backup followed by 256 MiB of zeros (a sparse file: no disk taken).
  const fs::path padded = home.tmp.path() / "padded.corvelle";
  fs::copy_file(backup, padded);
  // The padding is added to a copy. The wide unsigned type holds the shifted value: 256 << 20 is
  // 268,435,456 bytes. The start of the file is still that of a real backup, so it passes as one
  // until the code is tried.
  fs::resize_file(padded, fs::file_size(backup) + (std::uintmax_t{256} << 20));
  const fs::path not_backup = home.tmp.path() / "notes.corvelle";
  {
    std::ofstream(not_backup) << "these are my notes\n";
  }
  const std::string kWrongCode = "that recovery code doesn't open this backup, or the file was changed";
  const std::string kNotABackup = "this isn't a Corvelle backup file";
  const std::string kBadCode = "a recovery code is 25 letters and digits, in five groups of five";
  const std::string kShort = "Choose a passphrase of at least 10 characters for this device.";
  struct Case {
    fs::path file;
    std::string code;
    std::string passphrase;
    std::string answer;
  };
  // Several rows have more than one thing wrong, which fixes the order of the checks: length of
  // the passphrase, whether the file is a backup, the form of the code, and last whether the code
  // opens the file. For example, "hello" is a malformed code in the second and fourth rows, yet
  // the second answers about the file because that check comes first. The fifth has the right code
  // but a changed file, which shares its text with a wrong code.
  const Case cases[] = {
      {not_backup, code, "short", kShort},
      {not_backup, "hello", "another long pass", kNotABackup},
      {padded, code, "short", kShort},
      {padded, "hello", "another long pass", kBadCode},
      {padded, code, "another long pass", kWrongCode},
  };
  for (const Case& c : cases) {
    Home fresh;
    Driver d(fresh.env({{"VAULT_RESTORE_FILE", c.file.string()}}));
    EXPECT_EQ(d.call("restore_backup", {{"code", c.code}, {"passphrase", c.passphrase}}), err(c.answer))
        << c.file << " " << c.code << " " << c.passphrase;
    EXPECT_FALSE(fs::exists(fresh.records / "VAULT"));
  }
  // Records here come first, whatever the file.
  Driver here(home.env({{"VAULT_RESTORE_FILE", not_backup.string()}}));
  EXPECT_EQ(here.call("restore_backup", {{"code", code}, {"passphrase", "short"}}),
            err("Corvelle already has records on this device"));

  // A folder whose records file is no records header: the JSON reader's text, once the service
  // has found no records here.
  const fs::path other = home.tmp.path() / "other";
  fs::create_directories(other / "objects");
  {
    std::ofstream(other / "VAULT") << "not a header";
    std::ofstream(other / "objects" / "x.enc") << "x";
  }
  // The expected text is taken from the header reader itself, run here on the same bytes, so a
  // change in its wording after the prefix does not break this test. The check that it failed has
  // to come first, since error() is meaningful just for a failed result.
  const auto reader = vault_core::vault::read_header("not a header");
  ASSERT_FALSE(reader.has_value());
  Home fresh;
  Driver adopt(fresh.env({{"VAULT_ADOPT_DIR", other.string()}}));
  EXPECT_EQ(adopt.call("open_existing_vault", {{"passphrase", kPass}}), err(reader.error().text()));
  EXPECT_TRUE(reader.error().text().starts_with("bad data: ")) << reader.error().text();
  EXPECT_FALSE(fs::exists(fresh.records));
  EXPECT_FALSE(fs::exists(fresh.records.string() + ".incoming"));
  Driver adopt_here(home.env({{"VAULT_ADOPT_DIR", other.string()}}));
  EXPECT_EQ(adopt_here.call("open_existing_vault", {{"passphrase", kPass}}),
            err("Your records are already here: unlock instead."));
}

TEST(CommandsDriver, OpenRecordsFromAnotherFolder) {
  Home source;
  {
    Driver d(source.env());
    ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
    auto imported = d.call("import_file", {{"name", "checking.csv"}, {"dataB64", fixture_b64()}});
    ASSERT_EQ(imported["ok"], true);
  }
  Home target;
  const fs::path no_vault = target.tmp.path() / "empty";
  fs::create_directories(no_vault);
  Driver empty(target.env({{"VAULT_ADOPT_DIR", no_vault.string()}}));
  EXPECT_EQ(empty.call("open_existing_vault", {{"passphrase", kPass}}),
            err(no_vault.string() + " isn't a Corvelle folder (there's no records file in it)."));
  Driver cancelled(target.env());
  EXPECT_EQ(cancelled.call("open_existing_vault", {{"passphrase", kPass}}), ok(false));

  const fs::path linked = target.tmp.path() / "linked";
  fs::create_directories(linked);
  // The link leads to a real records file and the passphrase is right, so the refusal comes from
  // VAULT being a symbolic link. The text also differs from that for a folder with no such file,
  // which names the path.
  fs::create_symlink(source.records / "VAULT", linked / "VAULT");
  Driver link(target.env({{"VAULT_ADOPT_DIR", linked.string()}}));
  EXPECT_EQ(link.call("open_existing_vault", {{"passphrase", kPass}}),
            err("That folder isn't a Corvelle folder (there's no records file in it)."));

  Driver d(target.env({{"VAULT_ADOPT_DIR", source.records.string()}}));
  // A wrong passphrase must leave nothing half done, neither the ".incoming" folder nor a VAULT
  // file, and the same process then adopts the same folder with the right one. After that the
  // records count as being here, so a second adoption is refused.
  EXPECT_EQ(d.call("open_existing_vault", {{"passphrase", "not the passphrase"}}),
            err("That passphrase doesn't open the records in that folder."));
  EXPECT_FALSE(fs::exists(target.records.string() + ".incoming"));
  EXPECT_FALSE(fs::exists(target.records / "VAULT"));
  EXPECT_EQ(d.call("open_existing_vault", {{"passphrase", kPass}}), ok(true));
  EXPECT_EQ(d.call("statements")["value"].size(), 1u);
  EXPECT_EQ(d.call("open_existing_vault", {{"passphrase", kPass}}),
            err("Your records are already here: unlock instead."));
}

TEST(CommandsDriver, BackupCodeExportsAndHandOff) {
  Home home;
  const fs::path out = home.tmp.path() / "out";
  Driver d(home.env({{"VAULT_EXPORT_DIR", out.string()}}));
  EXPECT_EQ(d.call("backup_status"), err("Corvelle is locked"));
  EXPECT_EQ(d.call("handoff_summary", {{"extra", Json::array()}}), err("Corvelle is locked"));
  ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
  auto imported = d.call("import_file", {{"name", "checking.csv"}, {"dataB64", fixture_b64()}});
  ASSERT_EQ(imported["ok"], true);

  EXPECT_EQ(d.call("backup_status"), ok(false));
  auto code = d.call("setup_backup");
  ASSERT_TRUE(code["value"].is_string()) << code.dump();
  EXPECT_TRUE(std::regex_match(code["value"].get<std::string>(),
                               std::regex("[0-9A-Z]{5}(-[0-9A-Z]{5}){4}")))
      << code.dump();
  EXPECT_EQ(d.call("setup_backup"), err("a recovery code already exists for these records"));
  EXPECT_EQ(d.call("backup_status"), ok(true));
  auto backup = d.call("save_backup");
  ASSERT_EQ(backup["ok"], true) << backup.dump();
  const std::string file = read_text(backup["value"].get<std::string>());
  EXPECT_EQ(file.substr(0, file.find('\n')), "VAULT-BACKUP-1");

  auto pdf = d.call("export_pdf");
  EXPECT_EQ(pdf, ok((out / ("Corvelle export " + today() + ".pdf")).string()));
  EXPECT_TRUE(read_text(out / ("Corvelle export " + today() + ".pdf")).starts_with("%PDF-1.4\n"));

  auto summary = d.call("handoff_summary", {{"extra", Json::array()}});
  ASSERT_EQ(summary["ok"], true) << summary.dump();
  EXPECT_EQ(summary["value"]["blocked"], Json::array());
  EXPECT_NE(summary["value"]["text"].get<std::string>().find(
                "Monthly income by type:\n- 2026-11: Wages 2,450.00\n"),
            std::string::npos)
      << summary.dump();
  // The user's extra term is on the spending line, which withholds the whole text.
  EXPECT_EQ(d.call("handoff_summary", {{"from", "2026-11-01"}, {"extra", {"groceries"}}}),
            ok({{"blocked", {{8, "a word or phrase from your deny-list"}}}, {"text", ""}}));
  EXPECT_EQ(d.call("handoff_summary", {{"to", "2026-11-31"}, {"extra", Json::array()}}),
            err("\"2026-11-31\" isn't a date"));
}

TEST(CommandsDriver, DeviceCheckPrivacyAndCrashReports) {
  Home home;
  // The setting supplies the outcome of the device check, so no real prompt is needed. This home
  // never gets records, and the answers below must hold without them: an id with a path in it is
  // refused as a crash report, and there is no folder to reveal.
  Driver d(home.env({{"VAULT_DEVICE_CHECK", "cancelled"}}));
  EXPECT_EQ(d.call("unlock_with_keychain"), err("The check was cancelled. Use your passphrase, or try again."));
  auto reach = d.call("reach_info");
  EXPECT_EQ(reach["value"]["firewall"], true);  // the driver starts under the network filter
  EXPECT_EQ(d.call("crash_reports"), ok(Json::array()));
  EXPECT_EQ(d.call("delete_crash_report", {{"id", "../crash-1.txt"}}), err("not a crash report"));
  EXPECT_EQ(d.call("reveal_folder"), err("the Corvelle folder isn't there"));
  EXPECT_EQ(d.call("hide_now"), ok(nullptr));
}

TEST(CommandsDriver, DeviceKeyAfterAConfirmedCheck) {
  Home home;
  Driver d(home.env({{"VAULT_DEVICE_CHECK", "confirmed"}}));
  EXPECT_EQ(d.call("enable_keychain"), err("Corvelle is locked"));
  ASSERT_EQ(d.call("create_vault", {{"passphrase", kPass}}), ok(nullptr));
  auto enabled = d.call("enable_keychain");
  EXPECT_EQ(enabled, ok(nullptr));
  EXPECT_EQ(d.call("keychain_status")["value"]["enabled"], true);
  EXPECT_EQ(d.call("lock"), ok(nullptr));
  EXPECT_EQ(d.call("unlock_with_keychain"), ok(nullptr));
  EXPECT_EQ(d.call("status")["value"]["unlocked"], true);
  EXPECT_EQ(d.call("disable_keychain"), ok(nullptr));
  EXPECT_EQ(d.call("keychain_status")["value"]["enabled"], false);
}

}  // namespace
}  // namespace vault_shell

namespace vault_shell {
namespace {

// Once the records are locked, no passphrase and no recovery code is left anywhere in the
// memory of the process that ran the commands (its router, the service and the command
// lines in and out): every buffer that carried one was wiped, not just freed. Freed copies
// count too (test_memory::traces_of), and this program does not clear what it frees, so a
// buffer left unwiped is found. Reading another process's memory needs root, or a run through
// app/desktop/tests/with-memory-access; elsewhere this is skipped.
TEST(CommandsDriver, NoPassphraseNorRecoveryCodeLeftAfterLock) {
  Home home;
  Driver d(home.env());
  const std::string passphrase = "quiet lantern orchard 7291 tide";
  ASSERT_EQ(d.call("create_vault", {{"passphrase", passphrase}, {"startNew", true}})["ok"], true);
  Json code = d.call("setup_backup")["value"];
  ASSERT_TRUE(code.is_string()) << code.dump();
  ASSERT_EQ(d.call("lock")["ok"], true);
  ASSERT_EQ(d.call("unlock", {{"passphrase", passphrase}})["ok"], true);
  // This restore is expected to fail, because the folder already has records. It still sends the
  // recovery code and the passphrase through the program, so the refused path has to wipe them as
  // well.
  ASSERT_EQ(d.call("restore_backup", {{"code", code}, {"passphrase", passphrase}})["ok"], false);
  ASSERT_EQ(d.call("lock")["ok"], true);
  // The input's buffer holds the start of the last line read: a long harmless one.
  ASSERT_EQ(d.call("status", {{"pad", std::string(400, '-')}})["ok"], true);
  // The counts come in the order of the texts given. An empty result means the memory could not be
  // read, which is not the same as finding no copies, so it must be handled before copies[0] is
  // used.
  const auto copies = test_memory::copies_of_each(d.pid(), {passphrase, code.get<std::string>()});
  if (copies.empty()) {
    // Where the wrapper promises access, an unreadable process is a failure; a skip there would
    // hide that the search never took place.
    ASSERT_FALSE(test_memory::reading_promised())
        << "the driver's memory cannot be read, though with-memory-access runs this test";
    GTEST_SKIP() << "the driver's memory cannot be read here (this needs root, or "
                    "app/desktop/tests/with-memory-access)";
  }
  EXPECT_EQ(copies[0], 0) << "the passphrase";
  EXPECT_EQ(copies[1], 0) << "the recovery code";
}

// Every way into the records leaves nothing behind once they are locked again: creating them,
// unlocking, restoring a backup, adopting records from another folder and unlocking with the
// device key. Each runs in a process of its own, which is searched after the lock.
TEST(CommandsDriver, NoSecretLeftAfterLockOnAnyWayIn) {
  const std::string passphrase = "amber window kettle 5530 dusk";
  Home made;
  const fs::path out = made.tmp.path() / "out";
  std::string code, backup;
  {
    Driver d(made.env({{"VAULT_EXPORT_DIR", out.string()}}));
    ASSERT_EQ(d.call("create_vault", {{"passphrase", passphrase}})["ok"], true);
    ASSERT_EQ(d.call("import_file", {{"name", "checking.csv"}, {"dataB64", long_statement_b64()}})["ok"], true);
    code = d.call("setup_backup")["value"].get<std::string>();
    backup = d.call("save_backup")["value"].get<std::string>();
  }
  ASSERT_FALSE(backup.empty());
  // Long enough that the restore checks its seal with the code before it reads it whole.
  ASSERT_GT(fs::file_size(backup), vault_core::backup::kMostStartBytes);

  struct Case {
    const char* way;
    std::map<std::string, std::optional<std::string>> env;
    bool fresh;  // into an empty records folder, else into `made`'s
    std::vector<std::pair<std::string, Json>> calls;
  };
  const Json with_passphrase = {{"passphrase", passphrase}};
  // The device key has to be enabled with the records open, hence unlock, enable_keychain and lock
  // before the unlock that the last row is about. The rows that are not fresh work on the records
  // of made.
  const Case cases[] = {
      {"create", {}, true, {{"create_vault", {{"passphrase", passphrase}, {"startNew", true}}}}},
      {"unlock", {}, false, {{"unlock", with_passphrase}}},
      {"restore",
       {{"VAULT_RESTORE_FILE", backup}},
       true,
       {{"restore_backup", {{"code", code}, {"passphrase", passphrase}}}}},
      {"adopt",
       {{"VAULT_ADOPT_DIR", made.records.string()}},
       true,
       {{"open_existing_vault", with_passphrase}}},
      {"device unlock",
       {{"VAULT_DEVICE_CHECK", "confirmed"}},
       false,
       {{"unlock", with_passphrase},
        {"enable_keychain", Json::object()},
        {"lock", Json::object()},
        {"unlock_with_keychain", Json::object()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Home fresh;
    Driver d(c.fresh ? fresh.env(c.env) : made.env(c.env));
    for (const auto& [name, payload] : c.calls) {
      const Json answer = d.call(name, payload);
      // Success alone is not enough: a cancelled dialog answers ok with false, and the row would
      // then search a process that never opened the records. A null value, as from unlock, passes.
      ASSERT_TRUE(answer["ok"] == true && answer["value"] != false) << name << ": " << answer.dump();
    }
    ASSERT_EQ(d.call("lock"), ok(nullptr));
    ASSERT_EQ(d.call("status", {{"pad", std::string(400, '-')}})["ok"], true);
    const auto copies = test_memory::copies_of_each(d.pid(), {passphrase, code});
    if (copies.empty()) {
      ASSERT_FALSE(test_memory::reading_promised())
          << "the driver's memory cannot be read, though with-memory-access runs this test";
      // Skipping returns from the whole test and not just from this pass of the loop, so the rows
      // after this one do not run either.
      GTEST_SKIP() << "the driver's memory cannot be read here (this needs root, or "
                      "app/desktop/tests/with-memory-access)";
    }
    EXPECT_EQ(copies[0], 0) << "the passphrase";
    EXPECT_EQ(copies[1], 0) << "the recovery code";
  }
}

}  // namespace
}  // namespace vault_shell
