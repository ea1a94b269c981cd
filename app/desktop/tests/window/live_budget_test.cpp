// The Budget tab of the program users run, on records that reach today, as a household has them in
// the week after a download: a checking account whose statements end today with a salary on the
// 25th of each month (payday ahead, or today), and one paid every two weeks whose statements end
// yesterday. Under a window manager, driven with clicks and keys through the X server, read from
// the desktop's accessibility bus (AT-SPI). Run under run-with-display and a D-Bus session of its
// own (dbus-run-session), with the accessibility bridge on.
//
// On each: the Budget tab opened (by a click on it on the first records, by the arrow keys in the
// tab list on the second) shows what is safe to spend until payday with the note that says how
// payday was worked out ("… Payday is worked out from …, every N days." or "…, on the … of each
// month."), and the week's panels, none of them saying it couldn't be shown; then every other
// tab, opened the same way, shows its own screen. Records like these reach the part of the safe
// to spend that only statements ending within the last week reach, where the service leaves out
// what is empty: a page that reads an answer otherwise than the service writes it blanks the
// window there, or shows a panel's fault.
//
// Screenshots of each tab go to SHOTS_DIR/live-budget, for a person to look at.
#include <gtest/gtest.h>
// After gtest: X11's headers define a macro of a name gtest uses.
#include <atspi/atspi.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accessible_tree.h"
#include "base/bytes.h"
#include "base/date.h"
#include "library/import.h"
#include "library/profiles.h"
#include "temp_folder.h"
#include "vault/kek.h"
#include "vault/vault.h"
#include "window_manager.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;
using vault_core::Date;

// ---------- the records, dated from today ----------

// Today as the program sees it: the local calendar day.
Date today() { return vault_core::SystemClock().today(); }

// Cents as a CSV amount: -4810 → "-48.10".
std::string amount(long cents) {
  const long whole = std::labs(cents);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%02ld", cents < 0 ? "-" : "", whole / 100, whole % 100);
  return text;
}

struct Row {
  Date date;
  std::string description;
  long cents;
};

// A bank's CSV export of `rows`, oldest first.
std::string csv(std::vector<Row> rows) {
  std::ranges::stable_sort(rows, {}, &Row::date);
  std::string out = "Date,Description,Amount\n";
  for (const Row& r : rows) out += vault_core::format_date(r.date) + "," + r.description + "," + amount(r.cents) + "\n";
  return out;
}

// The day `day` of every month from `from` to `to` (the month's last day where it has fewer).
std::vector<Date> monthly(Date from, Date to, int day) {
  std::vector<Date> out;
  for (Date m = vault_core::first_of_month(from); m <= to; m = vault_core::add_months(m, 1)) {
    const Date last = vault_core::last_of_month(m);
    const Date d =
        day > static_cast<int>(unsigned(last.day())) ? last : Date{m.year(), m.month(), std::chrono::day(day)};
    if (d >= from && d <= to) out.push_back(d);
  }
  return out;
}

// Groceries every four days, a bistro each week, and rent, a streaming service and a phone each
// month: a household's spending between `from` and `to`.
std::vector<Row> spending(Date from, Date to) {
  std::vector<Row> rows;
  int i = 0;
  for (Date d = from; d <= to; d = vault_core::add_days(d, 1), ++i) {
    if (i % 4 == 1) rows.push_back({d, "GREENLEAF GROCERY", -(4800 + (i % 7) * 310)});
    if (i % 7 == 3) rows.push_back({d, "CORNER BISTRO", -(1800 + (i % 5) * 225)});
  }
  for (Date d : monthly(from, to, 1)) rows.push_back({d, "MAPLE PROPERTY RENT", -145000});
  for (Date d : monthly(from, to, 5)) rows.push_back({d, "NETFLIX.COM", -1599});
  for (Date d : monthly(from, to, 20)) rows.push_back({d, "HARBOR MOBILE PHONE", -4500});
  return rows;
}

enum class Pay { on_the_25th, every_two_weeks };

// New records under `passphrase` in `folder`: four months of one checking account's statement up
// to `to`, the pay as `pay` says, imported as the program imports a file, and the statement kept
// under a checking account of the household's own. Answers what went wrong, or nothing.
std::string records_to(const fs::path& folder, Pay pay, Date to) {
  namespace library = vault_core::library;
  auto vault = vault_core::vault::Vault::create_with(folder, passphrase, vault_core::vault::kDefaultKdf);
  if (!vault) return "the records could not be made";
  const Date from = vault_core::add_days(to, -125);
  std::vector<Row> rows = spending(from, to);
  if (pay == Pay::on_the_25th) {
    for (Date d : monthly(from, to, 25)) rows.push_back({d, "NORTHWIND PAYROLL", 320000});
  } else {
    // Paid two days before the statements end, and every fourteen days before that.
    for (Date d = vault_core::add_days(to, -2); d >= from; d = vault_core::add_days(d, -14))
      rows.push_back({d, "NORTHWIND PAYROLL", 148000});
  }
  const std::string file = csv(rows);
  auto imported = library::import(*vault, "checking.csv", vault_core::as_bytes(file));
  if (!imported || imported->size() != 1) return "the statement was not imported";
  vault_core::profiles::Profile us;
  us.id = "us";
  us.label = "Us";
  us.people = {"Sam Rivera"};
  vault_core::profiles::Account checking;
  checking.id = "main";
  checking.name = "Everyday checking";
  checking.account_type = "checking";
  checking.profile = "us";
  if (!library::upsert_profile(*vault, us) || !library::upsert_account(*vault, checking) ||
      !library::assign_statement(*vault, imported->front().id, "main"))
    return "the statement was not kept under its account";
  return "";
}

// ---------- the window ----------

// A day as the page writes it in a heading: "Dec 18".
std::string day_label(Date d) { return vault_core::format_date(d, "%b %-d"); }

// How a tab is opened: a click on it, or the arrow keys in the tab list (Home for the first).
enum class By { click, keys };

// Each tab in the list's order, with something only its own screen shows (a heading, or a row of its
// list): the screen's title above it says the tab's name whatever the screen drew.
struct Tab {
  const char* name;
  std::function<bool(const Node&)> own;
};

std::function<bool(const Node&)> heading(const std::string& words) {
  return [=](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name().starts_with(words); };
}

const std::vector<Tab>& tabs() {
  static const std::vector<Tab> all = {
      {"Statements",
       [](const Node& n) {
         return n.role() == ATSPI_ROLE_TABLE_ROW && n.name().find("checking.csv") != std::string::npos;
       }},
      {"Budget", heading("This week")},
      {"Accounts", heading("Whose money it is")},
      {"Separation report", heading("Records summary for a separation")},
      {"Backup", heading("Export")},
      {"Privacy", heading("How Corvelle looks")},
  };
  return all;
}

// Whether anything the program shows says a screen or a panel couldn't be shown; answers its words.
std::string fault_shown(pid_t pid) {
  const auto faults = find_all(pid, [](const Node& n) {
    return n.role() == ATSPI_ROLE_PARAGRAPH && n.text().find("couldn't be shown") != std::string::npos;
  });
  return faults.empty() ? "" : faults.front().text();
}

// Whether the page is in the window at all: a page that fails with nothing to catch it leaves the
// window one flat colour, with none of its tabs.
bool page_there(pid_t pid) {
  return !find_all(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_PAGE_TAB; }).empty();
}

class LiveBudget : public ::testing::Test {
 protected:
  // The program on `records`, under a window manager, unlocked by keys as a user unlocks it.
  void start(const fs::path& records, const std::string& name) {
    ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
    ASSERT_TRUE(screen.ok()) << "no display: run under xvfb-run";
    ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
    shots = fs::path(SHOTS_DIR) / "live-budget";
    prefix = name;
    ASSERT_EQ(window_manager::start(wm), "");
    program.emplace(program_path(), std::vector<std::pair<std::string, std::string>>{{"VAULT_DIR", records.string()}});
    ASSERT_GT(program->pid(), 0);
    pid = program->pid();
    ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 120)) << "no lock screen";
    ASSERT_NO_FATAL_FAILURE(type_passphrase(screen, pid, "Passphrase"));
    screen.key(XK_Return);
    // The key is derived first, which takes a while in a build with sanitizers on a busy machine.
    ASSERT_TRUE(screen_reader::wait_for(
        pid, screen, 150, "the Statements screen after the unlock",
        [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }, shots,
        prefix + "-unlock"));
  }

  // Opens `tab` as a user does: a click on it, or from the tab before it (`from`, which has the
  // focus) with Down, or Home for the first. Then waits for its own screen and keeps a picture.
  void open(const Tab& tab, By by, const Tab* from = nullptr) {
    SCOPED_TRACE(std::string("the tab ") + tab.name);
    if (by == By::click) {
      const Node it = wait_find(pid, named(ATSPI_ROLE_PAGE_TAB, tab.name), 60);
      ASSERT_TRUE(it) << "no tab " << tab.name;
      const Box b = it.extents();
      ASSERT_FALSE(b.empty()) << "the tab " << tab.name << " is not on screen";
      screen.click((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    } else {
      ASSERT_TRUE(from) << "keys open a tab from the one that has the focus";
      ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PAGE_TAB, from->name), 30))
          << "the focus is not on the tab " << from->name << " but on " << said(focused(pid));
      screen.key(&tab == &tabs().front() ? XK_Home : XK_Down);
    }
    const Node selected = wait_find(
        pid,
        [&](const Node& n) {
          return n.role() == ATSPI_ROLE_PAGE_TAB && n.name() == tab.name && n.has(ATSPI_STATE_SELECTED);
        },
        60);
    if (!selected) screen.save_png(shot(tab, "-not-selected"));
    ASSERT_TRUE(selected) << "the tab " << tab.name << " was not selected"
                          << (page_there(pid) ? "" : ": the window shows no tabs at all, the page is gone from it");
    if (by == By::keys) {
      ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PAGE_TAB, tab.name), 30))
          << "the focus did not follow to the tab " << tab.name << ": it is on " << said(focused(pid));
    }
    const Node own = wait_find(pid, tab.own, 90);
    if (!own) screen.save_png(shot(tab, "-missing"));
    ASSERT_TRUE(own) << "the screen of " << tab.name << " was not drawn (nothing of its own in the tree)"
                     << (page_there(pid) ? "" : ": the window shows no tabs at all, the page is gone from it");
    // Whatever the screen loads after it first draws has come: the picture is of it settled.
    const auto settled = wait_settled(screen, 1.0, 60);
    ASSERT_TRUE(settled) << "the screen of " << tab.name << " did not settle, or stayed blank";
    screen.save_png(shot(tab));
    ASSERT_TRUE(page_there(pid)) << "the window went blank on " << tab.name << ": the page is gone from it";
    ASSERT_EQ(fault_shown(pid), "") << "on " << tab.name;
  }

  // What the Budget tab shows on records that reach today: safe to spend until payday and its
  // note, in the note's own words (into `note`), and the week of `to`, the statements' last day.
  void budget_shows(Date to, std::string& note) {
    // The safe to spend comes after the rest of the screen: waited for, or for a fault in its
    // place, or for the page gone from the window.
    Safe seen;
    int gone = 0;
    for (const auto start = Clock::now(); seconds_since(start) < 60;) {
      seen = safe_now();
      gone = seen.page ? 0 : gone + 1;
      if ((!seen.until.empty() && !seen.note.empty()) || !seen.fault.empty() || gone == 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!seen.page || !seen.fault.empty()) screen.save_png(shot(tabs()[1], "-safe-to-spend"));
    ASSERT_TRUE(seen.page) << "the window went blank on the Budget tab: the page is gone from it";
    ASSERT_EQ(seen.fault, "");
    EXPECT_NE(seen.until, "") << "no \"Safe to spend until payday, …\"";
    // Payday today or ahead, within the month's pay.
    bool ahead = false;
    for (int in = 0; in <= 35 && !ahead; ++in)
      ahead = seen.until == until_words + vault_core::format_date(vault_core::add_days(today(), in), "%a, %b %-d");
    EXPECT_TRUE(ahead) << "payday is not today or in the weeks ahead: " << seen.until;
    EXPECT_NE(seen.note, "") << "no note saying how payday is worked out";
    EXPECT_TRUE(std::regex_match(
        seen.note, std::regex("A plain sum of your own figures, not advice\\. Payday is worked out from "
                              "Northwind Payroll(, every [0-9]+ days|, on the [0-9]+(st|nd|rd|th)( and the "
                              "[0-9]+(st|nd|rd|th))* of each month)\\.")))
        << seen.note;
    // The week's panels, the week ending on the statements' last day, and every panel below them.
    const std::string week = "This week" + day_label(vault_core::week_monday(to)) + " – " + day_label(to);
    const std::vector<std::string> panels = {"Bills before payday",
                                             "Worth a look",
                                             "Spent this week",
                                             "Income your budget is built on",
                                             "Goals",
                                             "Debt payoff plan",
                                             "Split a transaction",
                                             "Merchant rules",
                                             "Bills and subscriptions",
                                             "Trends",
                                             "Limits"};
    EXPECT_TRUE(screen_reader::wait_for(
        pid, screen, 60, "the week's panels, \"" + week + "\" first, and every panel below them",
        [&](const screen_reader::Look& t) {
          return t.has_heading(week) && std::ranges::all_of(panels, [&](const std::string& p) {
                   return std::ranges::any_of(t.headings, [&](const std::string& h) { return h.starts_with(p); });
                 });
        },
        shots, prefix + "-panels"));
    note = seen.note;
  }

  // What the safe to spend shows at one look: the line that names payday, the note that says how
  // it was worked out, a fault said in its place, and whether the page is in the window at all
  // (its tabs).
  struct Safe {
    bool page = false;
    std::string until, note, fault;
  };
  static inline const std::string until_words = "Safe to spend until payday, ";
  static inline const std::string note_words =
      "A plain sum of your own figures, not advice. Payday is worked out from ";
  Safe safe_now() const {
    Safe s;
    find_all(pid, [&](const Node& n) {
      const AtspiRole role = n.role();
      if (role == ATSPI_ROLE_PAGE_TAB) s.page = true;
      // The document's text holds all the page's: only the objects inside it are read.
      if (role == ATSPI_ROLE_PAGE_TAB || role == ATSPI_ROLE_DOCUMENT_WEB) return false;
      const std::string text = n.text();
      if (s.until.empty() && text.starts_with(until_words)) s.until = text;
      if (role == ATSPI_ROLE_PARAGRAPH && text.starts_with(note_words)) s.note = text;
      if (role == ATSPI_ROLE_PARAGRAPH && text.find("couldn't be shown") != std::string::npos) s.fault = text;
      return false;
    });
    return s;
  }

  // Where the picture of `tab` goes: "salary-25th-separation-report.png".
  fs::path shot(const Tab& tab, const std::string& more = "") const {
    std::string name = prefix + "-" + tab.name + more;
    std::ranges::replace(name, ' ', '-');
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return shots / (name + ".png");
  }

  static std::string said(const Node& n) {
    return n ? text_of(atspi_accessible_get_role_name(n.object, nullptr)) + " '" + n.name() + "'" : "nothing";
  }

  VirtualScreen screen;
  std::optional<Program> wm, program;
  pid_t pid = 0;
  fs::path shots;
  std::string prefix;
};

// A salary on the 25th, statements to today: the Budget tab and every tab after it, by clicks.
TEST_F(LiveBudget, SalaryOnThe25thToTodayByClicks) {
  window_test::TempFolder scratch("corvelle-live");
  ASSERT_EQ(records_to(scratch.dir / "vault", Pay::on_the_25th, today()), "");
  ASSERT_NO_FATAL_FAILURE(start(scratch.dir / "vault", "salary-25th"));
  const auto& all = tabs();
  ASSERT_NO_FATAL_FAILURE(open(all[1], By::click));
  std::string note;
  ASSERT_NO_FATAL_FAILURE(budget_shows(today(), note));
  std::printf("[seen] salary on the 25th, statements to %s: %s\n", vault_core::format_date(today()).c_str(),
              note.c_str());
  EXPECT_EQ(fault_shown(pid), "");
  screen.save_png(shot(all[1]));
  for (std::size_t i = 2; i < all.size(); ++i) ASSERT_NO_FATAL_FAILURE(open(all[i], By::click));
  ASSERT_NO_FATAL_FAILURE(open(all[0], By::click));
}

// Pay every two weeks, statements to yesterday: the tab list reached from the keyboard, the
// Budget tab and every tab after it opened with the arrow keys.
TEST_F(LiveBudget, PayEveryTwoWeeksToYesterdayByKeys) {
  window_test::TempFolder scratch("corvelle-live");
  ASSERT_EQ(records_to(scratch.dir / "vault", Pay::every_two_weeks, vault_core::add_days(today(), -1)), "");
  ASSERT_NO_FATAL_FAILURE(start(scratch.dir / "vault", "every-two-weeks"));
  // After the unlock the screen's title has the focus; the tab list comes before it, past the side
  // bar's Lock and its link.
  for (int back = 0; back < 6; ++back) {
    const Node was = focused(pid);
    if (was && was.role() == ATSPI_ROLE_PAGE_TAB) break;
    screen.shifted(XK_Tab);
    wait_focus(
        pid, [&](const Node& n) { return !was || n.name() != was.name() || n.role() != was.role(); }, 10);
  }
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PAGE_TAB, "Statements"), 10))
      << "Shift+Tab did not reach the tab list; the focus is on " << said(focused(pid));
  const auto& all = tabs();
  ASSERT_NO_FATAL_FAILURE(open(all[1], By::keys, &all[0]));
  std::string note;
  ASSERT_NO_FATAL_FAILURE(budget_shows(vault_core::add_days(today(), -1), note));
  std::printf("[seen] pay every two weeks, statements to yesterday: %s\n", note.c_str());
  EXPECT_TRUE(note.ends_with(", every 14 days.")) << note;
  EXPECT_EQ(fault_shown(pid), "");
  screen.save_png(shot(all[1]));
  for (std::size_t i = 2; i < all.size(); ++i) ASSERT_NO_FATAL_FAILURE(open(all[i], By::keys, &all[i - 1]));
  ASSERT_NO_FATAL_FAILURE(open(all[0], By::keys, &all.back()));
}

}  // namespace
