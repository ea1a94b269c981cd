// What a screen reader finds of the program users run in places a walk with Tab does not show:
// where the focus is once the desktop's file dialog has closed, and once a control has added what
// it adds; whether controls that look alike are told apart; what an empty date field holds; and
// what the licences' disclosure is. The program runs under a window manager, as on a desktop,
// driven with keys through the X server (the file dialog too); everything is read from the
// desktop's accessibility bus (AT-SPI). Run under run-with-display and a D-Bus session of its own
// (dbus-run-session), with the accessibility bridge on.
//
// - After a statement file is chosen in the file dialog that "Choose files…" opens, the focus is
//   back on "Choose files…".
// - "Add a limit" takes the focus to the new limit's Name field.
// - Each line's "Split" button is named by its words, the line's description and its amount.
// - What an empty date field holds, printed for a person to compare: the web view puts today's
//   date in its month, day and year as a stand-in, and gives a page no way to leave it out of the
//   parts that take the focus (hidden from the tree, they can no longer take it).
// - The licences' summary is a button that says whether it is expanded, and changes as it opens.
#include <gtest/gtest.h>
// After gtest: X11's headers define a macro of a name gtest uses.
#include <atspi/atspi.h>
#include <stdlib.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "accessible_tree.h"
#include "temp_folder.h"
#include "window_manager.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;

std::string role_name(const Node& n) { return n ? text_of(atspi_accessible_get_role_name(n.object, nullptr)) : ""; }

// Its role and name, and what it holds when that is other than its name.
std::string told(const Node& n) {
  if (!n) return "nothing";
  const std::string text = n.text();
  return role_name(n) + " '" + n.name() + "'" + (text.empty() || text == n.name() ? "" : " holding '" + text + "'");
}

// The object a screen reader takes as focused: the last that the bus said gained the focus, told,
// once it is what `want` takes and still has the focus, or after `limit` seconds.
std::string focus_once(FocusEvents& focus, const std::function<bool(const Node&)>& want, double limit) {
  Node last;
  for (const auto start = Clock::now(); seconds_since(start) < limit;
       std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    last = focus.last();
    if (last && want(last) && last.has(ATSPI_STATE_FOCUSED)) break;
  }
  return told(last);
}

// States as the program tells them now, not as the bus last heard.
bool has_now(const Node& n, AtspiStateType state) {
  atspi_accessible_clear_cache(n.object);
  return n.has(state);
}

// Types a file's path as a keyboard does: capitals with Shift.
void type_path(VirtualScreen& keys, const std::string& path) {
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/') keys.key(XK_slash);
    else if (c == '.') keys.key(XK_period);
    else if (c == '-') keys.key(XK_minus);
    else if (c == '_') keys.shifted(XK_minus);
    else if (std::isupper(u)) keys.shifted(XStringToKeysym(std::string(1, static_cast<char>(std::tolower(u))).c_str()));
    else keys.key(XStringToKeysym(std::string(1, c).c_str()));
  }
}

// Whether `n` is `of` or lies inside it.
bool within(const Node& n, const Node& of) {
  Node at = n;
  for (int depth = 0; at && depth < 80; ++depth) {
    if (at.object == of.object) return true;
    at = Node(atspi_accessible_get_parent(at.object, nullptr));
  }
  return false;
}

// Gives `n` the keyboard focus, as Tab would, and waits until the tree says it has it (or a part
// of it, as a date field's month).
bool focus_on(pid_t program, const Node& n) {
  AtspiComponent* c = atspi_accessible_get_component_iface(n.object);
  if (!c) return false;
  atspi_component_grab_focus(c, nullptr);
  g_object_unref(c);
  return static_cast<bool>(wait_focus(program, [&](const Node& f) { return within(f, n); }, 30));
}

// The words of the cells of the row that holds `n` (a control in one of its cells), in order.
std::vector<std::string> row_words(const Node& n) {
  Node row(atspi_accessible_get_parent(n.object, nullptr));
  while (row && row.role() != ATSPI_ROLE_TABLE_ROW) row = Node(atspi_accessible_get_parent(row.object, nullptr));
  std::vector<std::string> words;
  if (!row) return words;
  const gint cells = atspi_accessible_get_child_count(row.object, nullptr);
  for (gint i = 0; i < cells; ++i) {
    Node cell(atspi_accessible_get_child_at_index(row.object, i, nullptr));
    words.push_back(cell ? cell.text() : "");
  }
  return words;
}

// Everything below `n`, told, one line each, indented by depth (what a screen reader can read
// of a composite control).
std::string inside(const Node& n, int depth = 0) {
  std::string out;
  const gint count = depth < 6 ? atspi_accessible_get_child_count(n.object, nullptr) : 0;
  for (gint i = 0; i < count; ++i) {
    Node child(atspi_accessible_get_child_at_index(n.object, i, nullptr));
    if (!child) continue;
    out += std::string(2 * depth + 4, ' ') + told(child) + "\n" + inside(child, depth + 1);
  }
  return out;
}

// Today as the web view writes a date's parts: month, day and year.
std::vector<std::string> todays_parts() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {std::to_string(local.tm_mon + 1), std::to_string(local.tm_mday), std::to_string(local.tm_year + 1900)};
}

// Whether `spoken` holds today's date as numbers (month, day and year, each as a word of its own).
bool holds_today(const std::string& spoken) {
  std::vector<std::string> numbers;
  std::string at;
  for (char c : spoken + " ") {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      at += c;
      continue;
    }
    if (!at.empty()) numbers.push_back(std::to_string(std::stoi(at)));
    at.clear();
  }
  for (const std::string& part : todays_parts())
    if (std::ranges::find(numbers, part) == numbers.end()) return false;
  return true;
}

TEST(ReaderDetails, TheFocusComesBackFromTheFileDialogAndControlsAreToldApart) {
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  const fs::path shots = fs::path(SHOTS_DIR) / "reader-details";
  std::error_code ec;
  fs::remove_all(shots, ec);
  window_test::TempFolder scratch{"corvelle-details"};
  std::optional<Program> wm, program;
  ASSERT_EQ(window_manager::start(wm), "");
  program.emplace(program_path(), std::vector<std::pair<std::string, std::string>>{
                                      {"VAULT_DIR", (scratch.dir / "vault").string()}});
  ASSERT_GT(program->pid(), 0);
  const pid_t pid = program->pid();
  ASSERT_NO_FATAL_FAILURE(first_run(keys, pid, shots));

  // A month of a current account with three lines of spending, chosen in the file dialog from
  // the keyboard: its location typed, then Enter.
  const fs::path file = scratch.dir / "september.csv";
  std::ofstream(file) << "Date,Description,Amount\n2026-09-07,PAYROLL NORTHWIND,2450.00\n"
                         "2026-09-08,CORNER BISTRO,-23.50\n2026-09-09,HARBOR FOODS,-61.20\n"
                         "2026-09-10,CITY PARKING,-8.00\n";
  const Node choose = wait_find(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…"));
  ASSERT_TRUE(choose) << "no \"Choose files…\" on the Statements screen";
  ASSERT_TRUE(focus_on(pid, choose)) << "\"Choose files…\" took no focus";
  keys.key(XK_Return);
  const auto dialog_shown = [](const Node& n) {
    return n.role() == ATSPI_ROLE_FILE_CHOOSER && n.has(ATSPI_STATE_SHOWING);
  };
  ASSERT_TRUE(wait_find(pid, dialog_shown, 60)) << "no file dialog";
  // The dialog has the keyboard once its window does: a typed "/" opens its location field.
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return !inside_of(n, ATSPI_ROLE_DOCUMENT_WEB); }, 30))
      << "the file dialog has no focus";
  type_path(keys, file.string());
  const Node location = wait_focus(
      pid, [&](const Node& n) { return n.role() == ATSPI_ROLE_TEXT && n.text() == file.string(); }, 30);
  keys.save_png(shots / "dialog.png");
  ASSERT_TRUE(location) << "the dialog's location holds no '" << file.string() << "'; the focus is on "
                        << told(focused(pid));
  FocusEvents focus;
  keys.key(XK_Return);
  ASSERT_TRUE(wait_find(pid, [](const Node& n) {
    return n.role() != ATSPI_ROLE_DOCUMENT_WEB && n.text().starts_with("september.csv: 1 statement");
  })) << "the chosen file was not imported";
  const std::string after_dialog = focus_once(focus, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…"), 20);
  keys.save_png(shots / "after-dialog.png");
  std::printf("[measure] focus once the file dialog closed: %s\n", after_dialog.c_str());
  EXPECT_EQ(after_dialog, "push button 'Choose files…'");

  // The Budget screen: each line's Split button, by the line's words.
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Budget"))) << "no Budget tab";
  ASSERT_TRUE(wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name() == "Split a transaction"; }))
      << "no Split panel on the Budget screen";
  const auto split_button = [](const Node& n) {
    return n.role() == ATSPI_ROLE_PUSH_BUTTON && (n.name() == "Split" || n.name().starts_with("Split "));
  };
  std::vector<Node> splits;
  for (const auto start = Clock::now(); splits.size() < 3 && seconds_since(start) < 60;
       std::this_thread::sleep_for(std::chrono::milliseconds(200)))
    splits = find_all(pid, split_button);
  ASSERT_EQ(splits.size(), 3u) << "not one Split button for each of the three lines of spending";
  for (const Node& s : splits) {
    const auto words = row_words(s);
    std::printf("[measure] Split button of the line '%s': '%s'\n",
                words.size() >= 3 ? (words[1] + " " + words[2]).c_str() : "?", s.name().c_str());
    ASSERT_GE(words.size(), 3u) << "the button '" << s.name() << "' is in no line of the table";
    // Date, description, amount, category: the button's name holds the description and the amount.
    EXPECT_EQ(s.name(), "Split " + words[1] + " " + words[2]);
  }

  // "Add a limit", in the limits' editor, takes the focus to the new limit's Name field.
  const Node own = wait_find(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Set my own"));
  ASSERT_TRUE(own && focus_on(pid, own)) << "no \"Set my own\" to open the limits' editor";
  keys.key(XK_Return);
  const Node add = wait_find(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Add a limit"));
  ASSERT_TRUE(add && focus_on(pid, add)) << "no \"Add a limit\" in the limits' editor";
  keys.key(XK_Return);
  const std::string after_add = focus_once(focus, [](const Node& n) {
    return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name";
  }, 20);
  std::printf("[measure] focus after \"Add a limit\": %s\n", after_add.c_str());
  EXPECT_EQ(after_add, "entry 'Name'");
  keys.save_png(shots / "limit-added.png");
  keys.key(XK_Escape);

  // The Privacy screen: the empty date fields (printed), and the licences' summary.
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Privacy"))) << "no Privacy tab";
  for (const std::string label : {"From", "To"}) {
    SCOPED_TRACE(label);
    const Node field = wait_find(pid, [&](const Node& n) {
      return n.name() == label && inside_of(n, ATSPI_ROLE_DOCUMENT_WEB) && n.role() != ATSPI_ROLE_LABEL &&
             n.role() != ATSPI_ROLE_STATIC;
    });
    ASSERT_TRUE(field) << "no field " << label;
    ASSERT_TRUE(focus_on(pid, field)) << "the field took no focus; it is on " << told(focused(pid));
    const Node now = focused(pid);
    const std::string parts = inside(field);
    const std::string spoken = told(field) + "\n" + parts + "  focused: " + told(now);
    std::printf("[measure] the empty date field %s%s:\n  %s\n", label.c_str(),
                holds_today(spoken) ? " (holding today's date)" : "", spoken.c_str());
  }
  keys.save_png(shots / "date-fields.png");

  // The summary as the tree tells it now (the web view may give it a new object as it opens).
  const auto summary_now = [&] {
    return wait_find(pid, [](const Node& n) {
      return n.name() == "Third-party licences" && n.role() != ATSPI_ROLE_LANDMARK &&
             n.role() != ATSPI_ROLE_SECTION && inside_of(n, ATSPI_ROLE_DOCUMENT_WEB);
    }, 20);
  };
  const auto state_of = [](const Node& n) {
    if (!n) return std::string("nothing");
    return role_name(n) + " '" + n.name() + "'" + (has_now(n, ATSPI_STATE_EXPANDABLE) ? ", expandable" : "") +
           (has_now(n, ATSPI_STATE_EXPANDED) ? ", expanded" : "");
  };
  const Node summary = summary_now();
  ASSERT_TRUE(summary) << "no licences' summary";
  const std::string closed = state_of(summary);
  ASSERT_TRUE(focus_on(pid, summary)) << "the summary took no focus: " << closed;
  keys.key(XK_Return);
  ASSERT_TRUE(wait_find(pid, [](const Node& n) { return n.text().starts_with("Corvelle: third-party licences"); }))
      << "Enter on the summary showed no licences";
  std::string opened = state_of(summary_now());
  for (const auto start = Clock::now(); opened.find("expanded") == std::string::npos && seconds_since(start) < 10;
       std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    opened = state_of(summary_now());
  std::printf("[measure] the licences' summary: closed %s; opened %s\n", closed.c_str(), opened.c_str());
  EXPECT_EQ(closed, "push button 'Third-party licences', expandable");
  EXPECT_EQ(opened, "push button 'Third-party licences', expandable, expanded");
  keys.save_png(shots / "licences.png");
}

}  // namespace
