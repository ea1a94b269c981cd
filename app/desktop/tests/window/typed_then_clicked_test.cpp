// Letters typed at a person's pace and a click soon after the last of them, in the program users
// run, on ten years of a household's records, under a window manager: every letter typed before
// the click lands in the field it was typed in, and what the click does (moving to the next
// field, adding an account) comes after all of them. Keys and clicks go through the X server
// (XTest); what the fields hold is read from the desktop's accessibility bus (AT-SPI). Run under
// run-with-display and a D-Bus session of its own (dbus-run-session), with the accessibility
// bridge on.
//
// - The limits' editor on the Budget screen: 15 letters in a new limit's Name at 8, 10 and 12
//   keys a second, then a click on its "Per month" 100 ms after the last key: Name holds all of
//   them, "Per month" none.
// - Accounts: a new account's name typed the same way, then "Add account" clicked 100 ms after the
//   last key: the account is added under the whole name.
//
// - Both again with the letters pressed as a burst, a key every 3 ms (faster than any page takes
//   them), and the click 50 ms after the last: every letter still lands before the click.
//
// The web view hands a key to the page only once the page has taken the one before, while a
// click travels apart from the keys: a page slow to take keys would let a click overtake them.
// The window holds a click back until the page has taken every key passed on before it; the
// bursts show it does, where ten years of records make the screens heavy.
//
// TypedThenClicked.DISABLED_Measure (run with --gtest_also_run_disabled_tests) counts letters lost
// or moved over a grid of paces and delays in every editor and on the lock screen, for a person
// to read: TYPED_RUNS runs a cell (3 when unset), TYPED_EDITORS a list of editors (plan, rules,
// goals, accounts, detail, unlock; all when unset), TYPED_RATES keys a second (8,10,12) and
// TYPED_DELAYS the click's delay in ms (100,200); each cell also prints the page's processor time
// a key. The editor "click" times clicks with no key waiting instead: from the button's press to
// the focus event of the field clicked, TYPED_RUNS x 10 clicks, min, median and max. CORVELLE_PROGRAM runs another build (the release one, say); TYPED_MONTHS keeps only the
// records' last months, for a quicker look at the test itself.
#include <gtest/gtest.h>
// After gtest: X11's headers define a macro of a name gtest uses.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accessible_tree.h"
#include "household_bench_data.h"
#include "temp_folder.h"
#include "window_manager.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;

// Fifteen letters, as a passphrase too (the lock screen's runs type it).
const std::string secret = "quietlanternoak";

// The household's ten years (600 monthly statements of five accounts, its profile and accounts),
// written straight into new records under `secret`.
std::string ten_years_of_records(const fs::path& folder) {
  namespace household = vault_core::bench::household;
  auto vault = vault_core::vault::Vault::create_with(folder, secret, vault_core::vault::kDefaultKdf);
  if (!vault) return "the records could not be made";
  auto files = household::statements();
  // TYPED_MONTHS keeps only the last months, for a quicker look at the test itself.
  if (const char* months = getenv("TYPED_MONTHS"))
    files.erase(files.begin(), files.end() - std::min<std::ptrdiff_t>(std::atoi(months) * 5, std::ssize(files)));
  household::fill(*vault, files);
  return "";
}

// Keys and clicks through XTest on a connection of its own, at a person's pace.
class Hands {
 public:
  Hands() : display_(XOpenDisplay(nullptr)) {}
  ~Hands() {
    if (display_) XCloseDisplay(display_);
  }
  Hands(const Hands&) = delete;
  Hands& operator=(const Hands&) = delete;
  bool ok() const { return display_ != nullptr; }

  // Each letter pressed and let go, one every `every_ms` (the first at once); answers when the
  // last was let go.
  Clock::time_point type(const std::string& letters, int every_ms) {
    auto next = Clock::now();
    for (char c : letters) {
      std::this_thread::sleep_until(next);
      const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(std::string(1, c).c_str()));
      XTestFakeKeyEvent(display_, code, True, 0);
      XFlush(display_);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(30, every_ms / 3)));
      XTestFakeKeyEvent(display_, code, False, 0);
      XFlush(display_);
      next += std::chrono::milliseconds(every_ms);
    }
    return Clock::now();
  }
  void click(const Box& b) {
    XTestFakeMotionEvent(display_, -1, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XFlush(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }
  // The button pressed on the middle of `b` and held; let go by release().
  void press_on(const Box& b) {
    XTestFakeMotionEvent(display_, -1, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XFlush(display_);
  }
  void release() {
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }
  void wheel_down(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XTestFakeButtonEvent(display_, 5, True, 0);
    XTestFakeButtonEvent(display_, 5, False, 0);
    XFlush(display_);
  }
  // Everything in the focused field chosen and deleted.
  void empty_field() {
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode a = XKeysymToKeycode(display_, XK_a);
    const KeyCode back = XKeysymToKeycode(display_, XK_BackSpace);
    XTestFakeKeyEvent(display_, control, True, 0);
    XTestFakeKeyEvent(display_, a, True, 0);
    XTestFakeKeyEvent(display_, a, False, 0);
    XTestFakeKeyEvent(display_, control, False, 0);
    XTestFakeKeyEvent(display_, back, True, 0);
    XTestFakeKeyEvent(display_, back, False, 0);
    XFlush(display_);
  }

 private:
  Display* display_;
};

// The entry labelled `label`, shown.
Node entry(pid_t pid, const std::string& label, double limit = 60) {
  return wait_find(
      pid, [&](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == label && n.has(ATSPI_STATE_SHOWING); },
      limit);
}
Node button(pid_t pid, const std::string& label, double limit = 60) {
  return wait_find(
      pid, [&](const Node& n) { return n.role() == ATSPI_ROLE_PUSH_BUTTON && n.name() == label && n.has(ATSPI_STATE_SHOWING); },
      limit);
}

// Whether the focus is on the entry labelled `label`. (The tree may answer the focused field as an
// object other than the one found before: it is known by its role and label.)
bool focus_in(pid_t pid, const std::string& label, double limit) {
  return static_cast<bool>(
      wait_focus(pid, [&](const Node& f) { return f.role() == ATSPI_ROLE_ENTRY && f.name() == label; }, limit));
}

// The entry labelled `label` clicked as a person clicks it (found anew: an object found before may
// no longer tell where it is), and the focus seen on it.
bool click_into(Hands& hands, pid_t pid, const std::string& label) {
  const Node n = entry(pid, label, 30);
  if (!n) return false;
  hands.click(n.extents());
  const bool in = focus_in(pid, label, 30);
  if (!in) {
    const Node f = focused(pid);
    const Box b = n.extents();
    std::printf("[debug] clicked %d,%d-%d,%d for '%s': focus on %s '%s'\n", b.x0, b.y0, b.x1, b.y1, label.c_str(),
                f ? text_of(atspi_accessible_get_role_name(f.object, nullptr)).c_str() : "nothing", f ? f.name().c_str() : "");
  }
  return in;
}

// The text of `n` as the program holds it now.
std::string text_now(const Node& n) {
  if (!n) return "";
  atspi_accessible_clear_cache(n.object);
  return n.text();
}

// Processor time of the program's web processes so far, in ms (the page's work: each key, the
// redrawing it causes, and the accessibility tree's part).
double page_cpu_ms(pid_t group) {
  double ms = 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1).find("WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // From the state on: state ppid pgrp ... utime (12th) stime (13th).
    if (fields.size() < 13 || std::stol(fields[2]) != group) continue;
    ms += (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / tick;
  }
  return ms;
}

double typing_cpu_ms = 0;

// Letters lost and moved in one run: `kept` is what the first field (or the saved record) holds.
struct Count {
  int lost = 0, moved = 0;
};
Count count(const std::string& typed, const std::string& kept, const std::string& elsewhere) {
  Count c;
  c.moved = static_cast<int>(elsewhere.size());
  c.lost = static_cast<int>(typed.size()) - static_cast<int>(kept.size()) - c.moved;
  if (c.lost < 0) c.lost = 0;
  return c;
}

// Types into the focused field, then clicks `second` `after_ms` after the last key.
void type_then_click(Hands& hands, const std::string& letters, int every_ms, int after_ms,
                     const Node& second) {
  const Box target = second.extents();
  const auto last = hands.type(letters, every_ms);
  std::this_thread::sleep_until(last + std::chrono::milliseconds(after_ms));
  hands.click(target);
}

struct Fields {
  Node first, second;
  std::string first_label, second_label;
};

// The program on ten years of records, unlocked, under a window manager.
class Session {
 public:
  void start(const fs::path& shots) {
    ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
    ASSERT_TRUE(keys.ok() && hands.ok()) << "no display: run under xvfb-run";
    ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
    shots_ = shots;
    std::error_code ec;
    fs::remove_all(shots_, ec);
    const auto made = Clock::now();
    ASSERT_EQ(ten_years_of_records(scratch.dir / "vault"), "");
    std::printf("[measure] ten years of records made in %.1f s\n", seconds_since(made));
    ASSERT_EQ(window_manager::start(wm), "");
    program.emplace(program_path(), std::vector<std::pair<std::string, std::string>>{
                                        {"VAULT_DIR", (scratch.dir / "vault").string()}});
    ASSERT_GT(program->pid(), 0);
    pid = program->pid();
    ASSERT_NO_FATAL_FAILURE(unlock());
  }
  // From the lock screen, the passphrase typed at once and Enter.
  void unlock() {
    ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_PASSWORD_TEXT; }, 120))
        << "no lock screen";
    keys.type(secret);
    keys.key(XK_Return);
    ASSERT_TRUE(wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name() == "Statements"; }, 180))
        << "the records did not open";
  }
  void tab(const std::string& name) {
    ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, name))) << "no tab " << name;
  }
  void shot(const std::string& name) { keys.save_png(shots_ / (name + ".png")); }

  VirtualScreen keys;
  Hands hands;
  window_test::TempFolder scratch{"corvelle-typed"};
  std::optional<Program> wm, program;
  pid_t pid = 0;

 private:
  fs::path shots_;
};

// The limits' editor opened with one new limit, the focus in its Name.
void open_limits(Session& s, Fields& f) {
  ASSERT_NO_FATAL_FAILURE(s.tab("Budget"));
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Edit limits"), 120)) << "no \"Edit limits\"";
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Add a limit"))) << "no \"Add a limit\"";
  f.first_label = "Name";
  f.second_label = "Per month";
  f.first = entry(s.pid, f.first_label);
  f.second = entry(s.pid, f.second_label);
  ASSERT_TRUE(f.first && f.second) << "no new limit's Name and Per month";
}

// The merchant rules' editor with one new rule.
void open_rules(Session& s, Fields& f) {
  ASSERT_NO_FATAL_FAILURE(s.tab("Budget"));
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Edit rules"), 120)) << "no \"Edit rules\"";
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Add a rule"))) << "no \"Add a rule\"";
  f.first_label = "When the description contains";
  f.second_label = "Show as";
  f.first = entry(s.pid, f.first_label);
  f.second = entry(s.pid, f.second_label);
  ASSERT_TRUE(f.first && f.second) << "no new rule's fields";
}

// The goals' editor with one new goal: its Name, then its Amount.
void open_goals(Session& s, Fields& f) {
  ASSERT_NO_FATAL_FAILURE(s.tab("Budget"));
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Edit goals"), 120)) << "no \"Edit goals\"";
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Add a goal"))) << "no \"Add a goal\"";
  f.first_label = "Name";
  f.second_label = "Amount";
  f.first = entry(s.pid, f.first_label);
  f.second = entry(s.pid, f.second_label);
  ASSERT_TRUE(f.first && f.second) << "no new goal's fields";
}

// A statement's detail (the list's first row opened): its Opening, then its Closing.
void open_detail(Session& s, Fields& f) {
  ASSERT_NO_FATAL_FAILURE(s.tab("Statements"));
  // The list's first row, below ten years of months: the page scrolled with the wheel until it
  // shows.
  Node row = wait_find(s.pid, [](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW && n.name().find(".csv") != std::string::npos; }, 120);
  ASSERT_TRUE(row) << "no statement in the list";
  const std::string name = row.name();
  const auto that_row = [&](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW && n.name() == name; };
  Box b = row.extents();
  for (int notch = 0; notch < 80 && !(b.y0 > 60 && b.y1 > b.y0 && b.y1 < height - 10); ++notch) {
    s.hands.wheel_down(width / 2, height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    row = wait_find(s.pid, that_row, 30);
    b = row ? row.extents() : Box{};
  }
  s.hands.click(b);
  f.first_label = "Opening";
  f.second_label = "Closing";
  f.first = entry(s.pid, f.first_label, 120);
  f.second = entry(s.pid, f.second_label);
  ASSERT_TRUE(f.first && f.second) << "no Opening and Closing in the statement's detail";
}

// One run in a pair of fields: both emptied, letters typed in the first, the second clicked.
Count run_fields(Session& s, const Fields& f, const std::string& letters, int every_ms, int after_ms) {
  Count none{static_cast<int>(letters.size()), 0};
  if (!click_into(s.hands, s.pid, f.second_label)) return none;
  s.hands.empty_field();
  if (!click_into(s.hands, s.pid, f.first_label)) return none;
  s.hands.empty_field();
  for (const auto start = Clock::now(); seconds_since(start) < 30 && !text_now(f.first).empty();)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (getenv("TYPED_DEBUG")) {
    const Node now = focused(s.pid);
    std::printf("[debug] before typing: focus on %s '%s'\n", now ? text_of(atspi_accessible_get_role_name(now.object, nullptr)).c_str() : "nothing", now ? now.name().c_str() : "");
  }
  const Node second = entry(s.pid, f.second_label, 10);
  const double cpu = page_cpu_ms(s.pid);
  type_then_click(s.hands, letters, every_ms, after_ms, second);
  // The keys' work, without the tree's questions below: the processor time of the page from the
  // first key to a second after the click.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  typing_cpu_ms += page_cpu_ms(s.pid) - cpu;
  if (!focus_in(s.pid, f.second_label, 60)) return none;
  // Whatever reaches the second field arrives in the next moments, if at all.
  const std::string kept = text_now(entry(s.pid, f.first_label, 10));
  std::string elsewhere;
  for (const auto start = Clock::now(); seconds_since(start) < 1.5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    elsewhere = text_now(entry(s.pid, f.second_label, 10));
  }
  return count(letters, kept, elsewhere);
}

// Accounts: a new account's name typed, "Add account" clicked; answers the name it was saved
// under ("" when none came within the limit).
std::string add_account(Session& s, const std::string& letters, int every_ms, int after_ms) {
  // The form lies below the lists: the page scrolled with the wheel until its button shows, then
  // its field clicked.
  const auto add_button = [](const Node& n) { return n.role() == ATSPI_ROLE_PUSH_BUTTON && n.name() == "Add account"; };
  for (int notch = 0; notch < 30; ++notch) {
    const Node add = wait_find(s.pid, add_button);
    if (!add) return "";
    const Box b = add.extents();
    if (b.y1 > b.y0 && b.y1 < height - 10) break;
    s.hands.wheel_down(width / 2, height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  if (!click_into(s.hands, s.pid, "Account name")) return "";
  const Node add = wait_find(s.pid, add_button);
  const double cpu = page_cpu_ms(s.pid);
  type_then_click(s.hands, letters, every_ms, after_ms, add);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  typing_cpu_ms += page_cpu_ms(s.pid) - cpu;
  const std::string start_of = letters.substr(0, 3);
  const Node saved = wait_find(
      s.pid,
      [&](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_CELL && n.text().starts_with(start_of); }, 60);
  return saved ? saved.text() : "";
}

// The lock screen: the passphrase typed, "Unlock" clicked; whether the records opened.
std::optional<bool> unlock_clicked(Session& s, int every_ms, int after_ms) {
  if (!press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Lock"), 60)) return std::nullopt;
  const Node field = wait_focus(s.pid, [](const Node& n) { return n.role() == ATSPI_ROLE_PASSWORD_TEXT; }, 60);
  const Node unlock = button(s.pid, "Unlock");
  if (!field || !unlock) return std::nullopt;
  type_then_click(s.hands, secret, every_ms, after_ms, unlock);
  for (const auto start = Clock::now(); seconds_since(start) < 60;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    if (!find_all(s.pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name() == "Statements"; }).empty())
      return true;
    if (!find_all(s.pid, [](const Node& n) {
          return n.role() != ATSPI_ROLE_DOCUMENT_WEB && n.text().find("doesn't open these records") != std::string::npos;
        }).empty()) {
      // Refused: the passphrase typed again at once, to go on.
      const Node again = wait_focus(s.pid, [](const Node& n) { return n.role() == ATSPI_ROLE_PASSWORD_TEXT; }, 30);
      if (again) {
        s.hands.empty_field();
        s.keys.type(secret);
        s.keys.key(XK_Return);
      }
      return false;
    }
  }
  return std::nullopt;
}

// Clicks with no key waiting, alternately in the two fields: the time from the button's press to
// the bus's word that the field clicked has the focus, in ms, one a click.
std::vector<double> click_delays(Session& s, const Fields& f, int clicks) {
  std::vector<double> delays;
  FocusEvents heard;
  for (int i = 0; i < clicks; ++i) {
    const std::string& label = i % 2 == 0 ? f.second_label : f.first_label;
    const Node target = entry(s.pid, label, 10);
    if (!target) break;
    const Box b = target.extents();
    heard.gained();
    const int before = heard.gained();
    // The field takes the focus as the button goes down: the button is let go only once it has.
    const auto pressed = Clock::now();
    s.hands.press_on(b);
    while (seconds_since(pressed) < 10) {
      if (heard.gained() > before) {
        const Node last = heard.last();
        if (last.role() == ATSPI_ROLE_ENTRY && last.name() == label) {
          delays.push_back(seconds_since(pressed) * 1000.0);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    s.hands.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return delays;
}

std::vector<int> numbers_of(const char* env, std::vector<int> otherwise) {
  const char* given = getenv(env);
  if (!given) return otherwise;
  std::vector<int> out;
  std::stringstream in(given);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
  return out;
}

// Fifteen letters, different in every run (its first three count the runs), so that a letter left
// from the run before, or an account added before, is told apart.
std::string rate_letters(int run) {
  std::string start;
  for (int i = 0, n = run; i < 3; ++i, n /= 26) start.insert(start.begin(), static_cast<char>('a' + n % 26));
  return start + "savingsforyo";
}

// A burst: a key every 3 ms.
constexpr int burst_ms = 3;

TEST(TypedThenClicked, EveryLetterLandsBeforeTheClick) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start(fs::path(SHOTS_DIR) / "typed-then-clicked"));

  // The limits' editor: Name typed, "Per month" clicked 100 ms after the last key.
  Fields limit;
  ASSERT_NO_FATAL_FAILURE(open_limits(s, limit));
  for (int rate : {8, 10, 12}) {
    SCOPED_TRACE(std::to_string(rate) + " keys a second");
    const std::string letters = rate_letters(rate);
    const Count c = run_fields(s, limit, letters, 1000 / rate, 100);
    s.shot("limit-" + std::to_string(rate));
    std::printf("[measure] limits' Name at %d keys a second: %d lost, %d in Per month\n", rate, c.lost, c.moved);
    EXPECT_EQ(text_now(entry(s.pid, "Name")), letters) << "the limit's Name lost letters";
    EXPECT_EQ(c.moved, 0) << "letters landed in Per month";
  }
  {
    SCOPED_TRACE("a burst, clicked 50 ms after");
    const std::string letters = rate_letters(burst_ms);
    const Count c = run_fields(s, limit, letters, burst_ms, 50);
    s.shot("limit-burst");
    std::printf("[measure] limits' Name as a burst: %d lost, %d in Per month\n", c.lost, c.moved);
    EXPECT_EQ(text_now(entry(s.pid, "Name")), letters) << "the limit's Name lost letters";
    EXPECT_EQ(c.moved, 0) << "letters landed in Per month";
  }
  ASSERT_TRUE(press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Cancel"))) << "no Cancel in the limits' editor";

  // Accounts: the new account is added under every letter typed before "Add account".
  ASSERT_NO_FATAL_FAILURE(s.tab("Accounts"));
  for (int rate : {10, 12, 0}) {
    const bool burst = rate == 0;
    SCOPED_TRACE(burst ? std::string("a burst, clicked 50 ms after") : std::to_string(rate) + " keys a second");
    const std::string letters = rate_letters(burst ? burst_ms + 1 : rate + 1);
    const std::string saved = add_account(s, letters, burst ? burst_ms : 1000 / rate, burst ? 50 : 100);
    s.shot(burst ? std::string("account-burst") : "account-" + std::to_string(rate));
    std::printf("[measure] account added %s as '%s'\n",
                burst ? "as a burst" : (std::string("at ") + std::to_string(rate) + " keys a second").c_str(), saved.c_str());
    EXPECT_EQ(saved, letters) << "the account was not added under the whole name";
  }
}

TEST(TypedThenClicked, DISABLED_Measure) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start(fs::path(SHOTS_DIR) / "typed-measure"));
  const int runs = numbers_of("TYPED_RUNS", {3}).front();
  const auto rates = numbers_of("TYPED_RATES", {8, 10, 12});
  const auto delays = numbers_of("TYPED_DELAYS", {100, 200});
  std::vector<std::string> editors = {"plan", "rules", "goals", "accounts", "detail", "unlock"};
  if (const char* given = getenv("TYPED_EDITORS")) {
    editors.clear();
    std::stringstream in(given);
    for (std::string item; std::getline(in, item, ',');) editors.push_back(item);
  }
  int serial = 0;
  for (const std::string& editor : editors) {
    Fields f;
    if (editor == "plan") {
      ASSERT_NO_FATAL_FAILURE(open_limits(s, f));
    } else if (editor == "rules") {
      ASSERT_NO_FATAL_FAILURE(open_rules(s, f));
    } else if (editor == "goals") {
      ASSERT_NO_FATAL_FAILURE(open_goals(s, f));
    } else if (editor == "detail") {
      ASSERT_NO_FATAL_FAILURE(open_detail(s, f));
    } else if (editor == "accounts") {
      ASSERT_NO_FATAL_FAILURE(s.tab("Accounts"));
    } else if (editor == "click") {
      ASSERT_NO_FATAL_FAILURE(open_limits(s, f));
      // Each field clicked once first, so that both have been drawn focused before the timing.
      ASSERT_TRUE(click_into(s.hands, s.pid, f.second_label) && click_into(s.hands, s.pid, f.first_label));
      std::vector<double> d = click_delays(s, f, runs * 10);
      ASSERT_FALSE(d.empty()) << "no click reached a field";
      std::sort(d.begin(), d.end());
      std::printf("[measure] click with no key waiting, to the field's focus: %zu clicks, min %.1f ms, median %.1f ms,"
                  " max %.1f ms\n", d.size(), d.front(), d[d.size() / 2], d.back());
      std::fflush(stdout);
      s.keys.key(XK_Escape);
      press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Cancel"), 5);
      continue;
    }
    for (int rate : rates)
      for (int delay : delays) {
        int bad_runs = 0, lost = 0, moved = 0;
        typing_cpu_ms = 0;
        for (int run = 0; run < runs; ++run) {
          const std::string letters = rate_letters(serial++);
          if (editor == "accounts") {
            const std::string saved = add_account(s, letters, 1000 / rate, delay);
            if (saved != letters) {
              ++bad_runs;
              lost += static_cast<int>(letters.size()) - static_cast<int>(saved.size());
            }
          } else if (editor == "unlock") {
            const auto opened = unlock_clicked(s, 1000 / rate, delay);
            ASSERT_TRUE(opened.has_value()) << "the lock screen's run did not end";
            if (!*opened) {
              ++bad_runs;
              ASSERT_TRUE(wait_find(s.pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name() == "Statements"; }, 120));
            }
          } else {
            const Count c = run_fields(s, f, letters, 1000 / rate, delay);
            if (c.lost + c.moved > 0) ++bad_runs;
            lost += c.lost;
            moved += c.moved;
          }
        }
        // The page's processor time while typing, a key's share (the click's counted in).
        const double per_key = typing_cpu_ms / (15.0 * runs);
        std::printf("[measure] %-8s %2d keys/s, click %3d ms after: %d of %d runs wrong, %d letters lost, %d moved;"
                    " page %.1f ms of processor a key\n",
                    editor.c_str(), rate, delay, bad_runs, runs, lost, moved, per_key);
        std::fflush(stdout);
      }
    if (editor != "accounts" && editor != "unlock") {
      s.keys.key(XK_Escape);
      press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Cancel"), 5);
      press_found(s.pid, named(ATSPI_ROLE_PUSH_BUTTON, "Close"), 5);
    }
  }
}

}  // namespace
