// What the desktop's own screen reader, Orca, says of the program users run, driven by keys alone
// as a blind user drives it: each control reached with Tab and Shift+Tab (or a tab list's arrow
// keys), and pressed with Return. It checks what Orca says with no further key pressed (the
// strength meter's words as a passphrase is typed, a passphrase mismatch, the screen arrived on, a
// statement imported through the desktop's file dialog, a statement's detail opened, a confirmation
// and refusals, a refusal repeated in the same words, a new recovery code, the idle lock's notice,
// a form opened in place of its button, a wrong passphrase's error), where the user is after Lock
// and Hide now (nothing said while hidden), that a text field typed in, left and reached again is
// named with its role and takes every letter typed next, that back from another window by Alt+Tab
// the control the user was in is named (a field typed in right after it was reached, the lock
// screen's field empty and holding text, a date typed in) and takes the next key, which Orca
// echoes, and that the tab list's arrows name each screen once; and that a date typed by keys
// into each date field arrives whole, is named with its date, and a goal saves with it. Orca runs
// as users run it, with its speech off (no sound device here), and writes every phrase it would say
// to a file of its own (orca-line-buffered/orca), which the test reads. Run under run-with-display and a D-Bus
// session of its own (dbus-run-session), with the accessibility bridge on. Skipped where Orca is
// not installed, or another Orca of this user runs (Orca allows one per user).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "accessible_tree.h"
#include "screen_reader.h"
#include "window_manager.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;

// Another Orca of this user (Orca's own launcher looks for one the same way).
bool other_orca_runs() {
  const std::string uid = std::to_string(getuid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (!(comm >> name) || name != "orca") continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("Uid:")) {
        std::istringstream fields(line.substr(4));
        std::string real;
        fields >> real;
        if (real == uid) return true;
      }
  }
  return false;
}


// What Orca said, read as it grows: each phrase it would have spoken.
class Spoken {
 public:
  // `live`: Orca runs and writes `log`; where it does not (a run measuring the keys alone), there
  // is nothing to wait for or to hear.
  explicit Spoken(fs::path log, bool live = true) : log_(std::move(log)), live_(live) {}
  bool live() const { return live_; }
  // Every phrase said so far.
  const std::vector<std::string>& phrases() {
    std::ifstream in(log_);
    in.seekg(read_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line not finished yet is read again next time
      read_ = in.tellg();
      all_.push_back(line);
      constexpr std::string_view mark = "said: ", echo = "echo: ";
      if (line.starts_with(mark)) phrases_.push_back(line.substr(mark.size()));
      if (line.starts_with(echo)) echoes_.push_back(line.substr(echo.size()));
    }
    return phrases_;
  }
  // Every key Orca echoed so far, as typed.
  const std::vector<std::string>& echoes() {
    phrases();
    return echoes_;
  }
  // Whether the record holds `line`.
  bool logged(std::string_view text) {
    phrases();
    for (const auto& l : all_)
      if (l == text) return true;
    return false;
  }
  // Whether Orca's own focus (its "locus of focus") is last on an object named `name`.
  bool focus_named(const std::string& name) {
    phrases();
    constexpr std::string_view mark = "focus: ";
    for (auto l = all_.rbegin(); l != all_.rend(); ++l) {
      if (!l->starts_with(mark)) continue;
      // "role | name"
      const auto bar = l->find(" | ");
      if (bar == std::string::npos) return false;
      const std::string held = l->substr(bar + 3);
      return held == name || held.starts_with(name + " ");
    }
    return false;
  }
  // Whether Orca's own focus last moved to the object named `name` on that object's caret event (a
  // move it takes for typing within the field, and follows without naming the field), not on its
  // focus event.
  bool focus_followed_caret(const std::string& name) {
    phrases();
    for (auto l = all_.rbegin(); l != all_.rend(); ++l) {
      if (!l->starts_with("focus: ")) continue;
      const auto bar = l->find(" | ");
      if (bar == std::string::npos || l->substr(bar + 3) != name) return false;
      for (auto e = std::next(l); e != all_.rend(); ++e)
        if (e->starts_with("event: ")) return *e == "event: object:text-caret-moved";
      return false;
    }
    return false;
  }
  // Waits until Orca has handled what it was sent: its record (which has a line for each event
  // handled) still for a second (at most 20 s).
  void settle() {
    if (!live_) return;
    std::error_code ec;
    auto size = fs::file_size(log_, ec);
    for (const auto start = Clock::now(); seconds_since(start) < 20;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto now = fs::file_size(log_, ec);
      if (now == size) return;
      size = now;
    }
  }
  // How many phrases were said so far: a mark to wait from.
  std::size_t mark() { return phrases().size(); }
  // Waits up to `limit` seconds for a phrase said after `from` that `wanted` takes; answers it,
  // or nothing (and fails the test with what was said meanwhile).
  std::optional<std::string> wait_for(std::size_t from, const std::string& what,
                                      const std::function<bool(const std::string&)>& wanted, double limit = 20,
                                      bool must = true) {
    const auto start = Clock::now();
    while (true) {
      const auto& p = phrases();
      for (std::size_t i = from; i < p.size(); ++i)
        if (wanted(p[i])) {
          std::printf("[spoken] %s: '%s'\n", what.c_str(), p[i].c_str());
          return p[i];
        }
      if (seconds_since(start) > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string said;
    for (std::size_t i = from; i < phrases_.size(); ++i) said += "\n  '" + phrases_[i] + "'";
    if (must) ADD_FAILURE() << "within " << limit << " s Orca did not say " << what << "; it said:" << said;
    else std::printf("[spoken] within %g s Orca did not say %s; it said:%s\n", limit, what.c_str(), said.c_str());
    return std::nullopt;
  }
  std::optional<std::string> wait_for_phrase(std::size_t from, const std::string& phrase, double limit = 20) {
    return wait_for(from, "'" + phrase + "'", [&](const std::string& p) { return p == phrase; }, limit);
  }

 private:
  fs::path log_;
  bool live_;
  std::streamoff read_ = 0;
  std::vector<std::string> all_;
  std::vector<std::string> phrases_;
  std::vector<std::string> echoes_;
};

// A test's own folder, removed as the test ends, what Orca said copied first to `keep_log_to`
// (where one is given), for a person to read.
struct TestFolder {
  fs::path dir;
  fs::path keep_log_to;
  ~TestFolder() {
    std::error_code ec;
    if (dir.empty()) return;
    if (!keep_log_to.empty()) {
      fs::create_directories(keep_log_to.parent_path(), ec);
      fs::copy_file(dir / "orca-said.txt", keep_log_to, fs::copy_options::overwrite_existing, ec);
    }
    fs::remove_all(dir, ec);
  }
};

// What each test of what Orca says starts with: a folder of its own; Orca, as installed and as
// users run it (orca-line-buffered/orca), speech off, its settings in the folder, writing what it
// would say and where its own focus is to `log`, in a process group of its own that goes with it,
// listening; and a window manager, as on a desktop. Its parts end in the reverse order.
struct Desktop {
  TestFolder folder;
  fs::path log;
  std::optional<Program> orca;
  std::optional<Program> wm;
};

// Starts `desktop` in a folder named after `name`, with Orca unless `with_orca` is false; skips
// the test where Orca is not installed or cannot run here (the caller returns when it is skipped).
void start_desktop(Desktop& desktop, const std::string& name, bool with_orca, const fs::path& keep_log_to = {}) {
  if (with_orca && access("/usr/bin/orca", X_OK) != 0) GTEST_SKIP() << "Orca is not installed (scripts/install-deps --test)";
  if (with_orca && other_orca_runs()) GTEST_SKIP() << "another Orca of this user runs: Orca allows one per user";
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  std::string templ = (fs::temp_directory_path() / ("corvelle-" + name + ".XXXXXX")).string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  desktop.folder.dir = templ;
  desktop.folder.keep_log_to = keep_log_to;
  const fs::path prefs = desktop.folder.dir / "orca";
  fs::create_directories(prefs);
  desktop.log = desktop.folder.dir / "orca-said.txt";
  if (with_orca) {
    desktop.orca.emplace(ORCA_LINE_BUFFERED, std::vector<std::pair<std::string, std::string>>{},
                         std::vector<std::string>{"--said-file", desktop.log.string(), "-d", "speech", "-u", prefs.string()});
    ASSERT_GT(desktop.orca->pid(), 0);
    // Orca listens once it has started its registry of events.
    bool ready = false;
    for (const auto start = Clock::now(); !ready && seconds_since(start) < 60;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      std::ifstream said(desktop.log);
      for (std::string line; !ready && std::getline(said, line);) ready = line == "ready";
    }
    if (!ready && waitpid(desktop.orca->pid(), nullptr, WNOHANG) != 0) GTEST_SKIP() << "Orca could not start here";
    ASSERT_TRUE(ready) << "Orca did not start its registry within 60 s";
  }
  ASSERT_EQ(window_manager::start(desktop.wm), "");
}

constexpr const char* idle_notice = "Locked after 5 minutes without activity.";

// A passphrase short enough to type quickly where each key waits on Orca, and strong enough to
// reach the meter's last word: weak until its tenth character, strong at its eleventh.
constexpr std::string_view passphrase_start = "k9x2q";
constexpr std::string_view passphrase_rest = "8w6z2v";

// Types `text` (letters of either case, digits, blanks, "/", ".", "-", "~") key by key.
void type_text(VirtualScreen& keys, std::string_view text) {
  for (char c : text) {
    if (c == '/') keys.key(XK_slash);
    else if (c == ' ') keys.key(XK_space);
    else if (c == '~') keys.shifted(XK_grave);
    else if (c == '.') keys.key(XK_period);
    else if (c == '-') keys.key(XK_minus);
    else if (std::isupper(static_cast<unsigned char>(c))) keys.shifted(XK_a + (c - 'A'));
    else keys.key(XStringToKeysym(std::string(1, c).c_str()));
  }
}

// `sym` with Ctrl held.
void with_ctrl(KeySym sym) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode key = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  XTestFakeKeyEvent(d, key, True, 0);
  XTestFakeKeyEvent(d, key, False, 0);
  XTestFakeKeyEvent(d, ctrl, False, 0);
  XFlush(d);
  XCloseDisplay(d);
}

// Types `path` into the file dialog's location field (Ctrl+L) and opens it (Enter). The field
// completes names as they are typed, from folders it reads meanwhile: where a completion came late
// and left another path, the field is emptied and the path typed again.
bool open_in_file_dialog(VirtualScreen& keys, pid_t program, const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    with_ctrl(XK_l);
    if (!wait_focus(program, [](const Node& n) { return n.role() == ATSPI_ROLE_TEXT && inside_of(n, ATSPI_ROLE_FILE_CHOOSER); }, 60))
      return false;
    with_ctrl(XK_a);
    type_text(keys, path);
    const auto start = Clock::now();
    std::string typed;
    while (seconds_since(start) < 30 && typed != path) {
      const Node f = focused(program);
      typed = f ? f.text() : "";
      if (typed != path) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (typed == path) {
      keys.key(XK_Return);
      return true;
    }
    std::printf("[spoken] the file dialog's location field held '%s', not '%s': typed again\n", typed.c_str(),
                path.c_str());
  }
  return false;
}

// Waits until the focused field labelled `label` holds `length` characters.
bool field_holds(pid_t program, const char* label, int length) {
  return bool(wait_focus(
      program, [&](const Node& n) { return n.name() == label && n.text().size() >= std::size_t(length) * 3; }, 90));
}

// Types `text` into the lock screen's field, which has the page's focus as a lock shows it. Orca's
// own focus may be left on the window's box, as the web view takes the keyboard after the field
// has it (the order varies); there it takes no letter for a command, and the first letter typed
// moves it into the field.
void type_after_lock(VirtualScreen& keys, Spoken& spoken, std::string_view text) {
  type_text(keys, text);
  spoken.settle();
}

// Waits until Orca has followed the focus to `at` (at most 10 s), as a user listens to where a
// key led before pressing the next. Orca reads a key only between the events it handles, and takes
// a caret event in a text field for a move by a key other than Tab when the Tab that caused it has
// not been read yet: then it follows the caret without naming the field and says only its
// selected text. A key pressed while Orca was still busy with the last move (a loaded machine, a
// walk at the test's own pace) came to that most often; no user waits less than Orca takes to
// speak. (It can happen still: see expect_field_named.)
void heard_move(Spoken& spoken, const Node& at) {
  const std::string name = at ? at.name() : "";
  if (name.empty() || !spoken.live()) return;
  for (const auto start = Clock::now(); !spoken.focus_named(name) && seconds_since(start) < 10;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Moves the focus as a user does, one Tab (Shift+Tab with `back`) at a time, each pressed once the
// last has moved the focus and Orca has followed it, until it rests on what `want` takes; at most
// `most` keys. Answers what has the focus then. A long walk fills Orca's queue (past 50 events it
// drops what is not the focus's, an announcement too): before a key whose outcome is to be heard,
// the test lets Orca finish with the walk (settle), as a user listens to where they are before
// pressing it.
Node tab_to(VirtualScreen& keys, FocusEvents& focus, Spoken& spoken, const std::string& what,
            const std::function<bool(const Node&)>& want, bool back = false, int most = 60) {
  for (int i = 0; i < most; ++i) {
    const int before = focus.gained();
    if (back) keys.shifted(XK_Tab);
    else keys.key(XK_Tab);
    const auto start = Clock::now();
    while (focus.gained() == before && seconds_since(start) < 30)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (focus.gained() == before) break;
    // The events of the same move (the page's box, say) come together.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Node at = focus.last();
    if (at && at.has(ATSPI_STATE_FOCUSED) && want(at)) return at;
    heard_move(spoken, at);
  }
  ADD_FAILURE() << (back ? "Shift+Tab" : "Tab") << " did not reach " << what;
  return {};
}
Node shift_tab_to(VirtualScreen& keys, FocusEvents& focus, Spoken& spoken, const std::string& what,
                  const std::function<bool(const Node&)>& want, int most = 60) {
  return tab_to(keys, focus, spoken, what, want, true, most);
}

// Presses `key` (an arrow) until the focus rests on what `want` takes, each once Orca has followed.
Node arrow_to(VirtualScreen& keys, FocusEvents& focus, Spoken& spoken, KeySym key, const std::string& what,
              const std::function<bool(const Node&)>& want, int most = 8) {
  for (int i = 0; i < most; ++i) {
    const int before = focus.gained();
    keys.key(key);
    const auto start = Clock::now();
    while (focus.gained() == before && seconds_since(start) < 30)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Node at = focus.last();
    if (at && at.has(ATSPI_STATE_FOCUSED) && want(at)) return at;
    heard_move(spoken, at);
  }
  ADD_FAILURE() << "the arrow keys did not reach " << what;
  return {};
}

// A phrase in which Orca names a field: its label, then its role.
std::function<bool(const std::string&)> names_field(const std::string& label, const std::string& role) {
  return [=](const std::string& p) { return p.starts_with(label) && p.find(role) != std::string::npos; };
}

// Waits for Orca to name the text field `label`, just reached by Tab or Shift+Tab, with its role.
// Orca's one way of not naming it is its own: it takes the field's caret event for a move by a key
// other than Tab when it has not yet read the Tab that moved the focus, and then follows the caret
// into the field without naming it and says only the selected text. On a loaded machine (make
// test's phases side by side on eight cores) it read the Shift+Tab after the web view's caret event
// in about one run of four, with its own queue idle as the key was pressed; the page has no part
// in that order. Orca's record tells it apart: its focus moved to the field on the caret event.
// Any other silence fails.
void expect_field_named(Spoken& spoken, std::size_t from, const std::string& what, const std::string& label,
                        const std::string& role) {
  if (spoken.wait_for(from, what, names_field(label, role), 30, false)) return;
  if (spoken.focus_followed_caret(label)) {
    std::printf("[spoken] Orca followed the caret into '%s' before reading the key that moved it there\n",
                label.c_str());
    return;
  }
  ADD_FAILURE() << "Orca did not say " << what;
}

// Types `text` into the field that has the focus, once Orca holds it too: where its own focus
// still lay elsewhere, Orca would take letters for its commands (k: the next link). Where the
// page moved the focus itself (a new limit's Name), Orca may not follow it at once: the letters
// are typed all the same, and what is said of the field afterwards shows whether they reached it.
void type_into(VirtualScreen& keys, Spoken& spoken, const std::string& label, std::string_view text) {
  if (!spoken.live()) {
    type_text(keys, text);
    return;
  }
  const auto start = Clock::now();
  while (!spoken.focus_named(label) && seconds_since(start) < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!spoken.focus_named(label)) std::printf("[spoken] Orca's own focus is not on the field '%s'\n", label.c_str());
  type_text(keys, text);
  // A user hears the letters typed before going on: Orca has handled them before the next key.
  spoken.settle();
}

// Whether the program's window is the desktop's active one.
bool window_active(pid_t program) {
  bool active = false;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && !active; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == program) {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows && !active; ++w) {
        Node window(atspi_accessible_get_child_at_index(app, w, nullptr));
        active = window && window.role() == ATSPI_ROLE_FRAME && window.has(ATSPI_STATE_ACTIVE);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return active;
}

// Alt+Tab, as a user moves to the next window: the window manager gives it the keyboard. Typed
// at a person's pace: Alt let go at once ends the window manager's round of the windows before
// it has moved to the next one.
void alt_tab() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode tab = XKeysymToKeycode(d, XK_Tab);
  const std::pair<KeyCode, Bool> steps[] = {{alt, True}, {tab, True}, {tab, False}, {alt, False}};
  for (const auto& [key, down] : steps) {
    XTestFakeKeyEvent(d, key, down, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  XCloseDisplay(d);
}

// Alt+Tab until the program's window is active (`active`) or not; a few tries, each given 15 s.
bool alt_tab_until(pid_t program, bool active) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    alt_tab();
    for (const auto start = Clock::now(); seconds_since(start) < 15;
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
      if (window_active(program) == active) return true;
  }
  return false;
}

// Alt+Tab to the other window, and once Orca has heard the program's window go, Alt+Tab back.
// Answers whether the window was left and is active again.
bool away_and_back(pid_t program, Spoken& spoken) {
  if (!alt_tab_until(program, false)) return false;
  spoken.settle();
  return alt_tab_until(program, true);
}

// The key the user types next, once the window is back: `c` reaches the focused control `what`
// (`control` takes it, and its text changes) and Orca echoes it as typed (a passphrase's
// character as a bullet), as in a field its own focus follows.
void next_key_reaches(VirtualScreen& keys, Spoken& spoken, pid_t program, char c, const std::string& what,
                      const std::function<bool(const Node&)>& control) {
  const Node before = focused(program);
  const std::string text = before ? before.text() : "";
  const auto from = spoken.echoes().size();
  const auto said_from = spoken.mark();
  type_text(keys, std::string(1, c));
  EXPECT_TRUE(wait_focus(program, [&](const Node& n) { return control(n) && n.text() != text; }, 30))
      << "the key typed after the window came back did not reach " << what;
  bool echoed = false;
  for (const auto start = Clock::now(); !echoed && seconds_since(start) < 20;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    // A key is echoed as typed; in a passphrase field Orca says a bullet for it as it is put in.
    const auto& e = spoken.echoes();
    for (auto i = from; i < e.size() && !echoed; ++i) echoed = e[i] == std::string(1, c);
    const auto& p = spoken.phrases();
    for (auto i = said_from; i < p.size() && !echoed; ++i) echoed = p[i] == "\u2022";
  }
  EXPECT_TRUE(echoed) << "Orca did not echo the key typed in " << what << " after the window came back";
}

// A window of the test's own beside the program's, for Alt+Tab to move to; the window manager
// gives it the keyboard as it appears. Goes with the object.
class OtherWindow {
 public:
  OtherWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320, 200, 0, 0, 0xffffff);
    XStoreName(display_, window_, "Another window");
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~OtherWindow() {
    if (display_) XCloseDisplay(display_);
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
};

// A phrase that is `words` as Orca says a name: as it stands, or with a full stop after it.
// The records made by keys on the first screen, as a new user makes them: the passphrase typed,
// Tab, typed again, Return; the screen after it reached.
void make_records(VirtualScreen& keys, Spoken& spoken, FocusEvents& focus, pid_t pid, const std::string& passphrase) {
  type_into(keys, spoken, "Choose a passphrase for Corvelle", passphrase);
  ASSERT_TRUE(field_holds(pid, "Choose a passphrase for Corvelle", passphrase.size()));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Type it again'", named(ATSPI_ROLE_PASSWORD_TEXT, "Type it again")));
  type_into(keys, spoken, "Type it again", passphrase);
  ASSERT_TRUE(field_holds(pid, "Type it again", passphrase.size()));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 150))
      << "no screen after the records were made";
}

std::function<bool(const std::string&)> says(const std::string& words) {
  return [words](const std::string& p) { return p == words || p == words + "."; };
}
// A phrase with `words` in it (an announcement may join what came together).
std::function<bool(const std::string&)> says_within(const std::string& words) {
  return [words](const std::string& p) { return p.find(words) != std::string::npos; };
}

TEST(Spoken, OrcaFollowsTheKeysAndSaysWhatThePageSaysOnce) {
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  const fs::path shots = fs::path(SHOTS_DIR) / "spoken";
  std::error_code ec;
  fs::remove_all(shots, ec);
  // What Orca said is kept with the pictures, for a person to read.
  Desktop desktop;
  ASSERT_NO_FATAL_FAILURE(start_desktop(desktop, "spoken", true, shots / "orca-said.txt"));
  if (IsSkipped()) return;
  const fs::path& dir = desktop.folder.dir;
  Spoken spoken(desktop.log);
  // A statement to import through the file dialog.
  // The program's home is the test's folder: the dialog's location field takes "~/…", a few
  // keys where the folder's whole path would be dozens, each waiting on Orca.
  const fs::path statement = dir / "joint-september.csv";
  std::ofstream(statement) << "Date,Description,Amount\n2026-09-01,PAYROLL NORTHWIND,2450.00\n"
                              "2026-09-12,CORNER BISTRO,-23.50\n";

  // A window beside the program's for Alt+Tab to move to.
  OtherWindow other;
  ASSERT_TRUE(other.ok());

  // Records made afresh; an idle limit longer than any wait on Orca below.
  // (Keys in the file dialog are no activity of the page's.)
  constexpr int idle_secs = 60;
  Program program(program_path(), {{"VAULT_DIR", (dir / "vault").string()},
                                   {"XDG_DATA_HOME", (dir / "data").string()},
                                   {"HOME", dir.string()},
                                   {"VAULT_IDLE_SECS", std::to_string(idle_secs)}});
  ASSERT_GT(program.pid(), 0);
  const pid_t pid = program.pid();
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"), 120))
      << "no first screen";
  FocusEvents focus;
  const auto button = [](const std::string& name) { return named(ATSPI_ROLE_PUSH_BUTTON, name); };
  const auto field = [](AtspiRole role, const std::string& label) {
    return [=](const Node& n) { return n.role() == role && (n.name() == label || n.name().starts_with(label + " ")); };
  };
  const auto tab = [](const std::string& name) { return named(ATSPI_ROLE_PAGE_TAB, name); };

  // A form opened in place of its button: what it asks. Closed again (Escape), the first screen
  // is as it was, and Shift+Tab leads back to the field, which Orca names.
  auto from = spoken.mark();
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Open records from another folder…'", button("Open records from another folder…")));
  keys.key(XK_Return);
  EXPECT_TRUE(spoken.wait_for(from, "the form's heading", says("Open records from another folder"), 30));
  keys.key(XK_Escape);
  ASSERT_TRUE(wait_focus(pid, button("Open records from another folder…"), 60));
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the first field",
                           field(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle")));
  expect_field_named(spoken, from, "the first field with its role", "Choose a passphrase for Corvelle", "password text");

  // The strength meter, as the passphrase is typed: its words as they change, once the keys pause.
  from = spoken.mark();
  type_into(keys, spoken, "Choose a passphrase for Corvelle", passphrase_start);
  ASSERT_TRUE(field_holds(pid, "Choose a passphrase for Corvelle", passphrase_start.size()));
  EXPECT_TRUE(spoken.wait_for(from, "the strength meter's 'Weak. Use at least 10 characters.'",
                              says_within("Weak. Use at least 10 characters.")));
  from = spoken.mark();
  type_text(keys, passphrase_rest);
  EXPECT_TRUE(spoken.wait_for(from, "the strength meter's 'Strong'", says_within("Strong. Hard to guess.")));
  const std::string passphrase = std::string(passphrase_start) + std::string(passphrase_rest);

  // Typed again wrong: Enter in that field says the mismatch; "Get started" says it too. Each time
  // once. Shift+Tab back to the field names it, although it was typed in.
  const auto said_after = [&](std::size_t mark, const std::string& words) {
    const auto& p = spoken.phrases();
    return std::count_if(p.begin() + std::ptrdiff_t(mark), p.end(), says_within(words));
  };
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Type it again'", field(ATSPI_ROLE_PASSWORD_TEXT, "Type it again")));
  type_into(keys, spoken, "Type it again", passphrase_start);
  ASSERT_TRUE(field_holds(pid, "Type it again", passphrase_start.size()));
  from = spoken.mark();
  keys.key(XK_Return);
  EXPECT_TRUE(spoken.wait_for(from, "the mismatch, after Enter in the field", says_within("The two passphrases differ."), 30));
  // What the page tells waits for the keys to pause: 2 s is past any second telling.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(said_after(from, "The two passphrases differ."), 1);
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Get started'", button("Get started")));
  spoken.settle();
  from = spoken.mark();
  keys.key(XK_Return);
  EXPECT_TRUE(spoken.wait_for(from, "the mismatch, after \"Get started\"", says_within("The two passphrases differ."), 30));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(said_after(from, "The two passphrases differ."), 1);
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "'Type it again' again", field(ATSPI_ROLE_PASSWORD_TEXT, "Type it again")));
  expect_field_named(spoken, from, "'Type it again' with its role", "Type it again", "password text");
  // Reached by keys, the field's text is selected: the whole passphrase typed replaces it.
  type_into(keys, spoken, "Type it again", passphrase);
  ASSERT_TRUE(field_holds(pid, "Type it again", passphrase.size()));
  from = spoken.mark();
  keys.key(XK_Return);
  // Making the records derives the key: slow in a build with sanitizers.
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, 'Statements'", says("Statements"), 150));

  // A statement imported through the desktop's file dialog: its result, in the words on screen.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Choose files…'", button("Choose files…")));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return inside_of(n, ATSPI_ROLE_FILE_CHOOSER); }, 60))
      << "no file dialog";
  from = spoken.mark();
  ASSERT_TRUE(open_in_file_dialog(keys, pid, "~/" + statement.filename().string())) << "the file dialog did not take the path";
  const Node result = wait_find(
      pid, [](const Node& n) { return n.role() == ATSPI_ROLE_LIST_ITEM && n.text().starts_with("joint-september.csv"); }, 120);
  ASSERT_TRUE(result) << "no result of the import";
  EXPECT_TRUE(spoken.wait_for(from, "the import's result '" + result.text() + "'", says_within(result.text()), 30));
  keys.save_png(shots / "imported.png");

  // The statement's detail, opened from its row: which statement. Its Opening field, typed in,
  // left and reached again, is named again.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "the statement's row", [](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW; }));
  spoken.settle();
  from = spoken.mark();
  keys.key(XK_Return);
  const Node title = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 60);
  ASSERT_TRUE(title) << "the detail's heading did not take the focus";
  EXPECT_TRUE(spoken.wait_for(from, "the detail's title '" + title.text() + "'", says(title.text()), 30));
  keys.save_png(shots / "detail.png");
  // Typed in right after it was reached, then Alt+Tab away and back: the field is named with its
  // role and text, once, and the next key reaches it.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Opening'", field(ATSPI_ROLE_ENTRY, "Opening")));
  type_into(keys, spoken, "Opening", "1");
  from = spoken.mark();
  ASSERT_TRUE(away_and_back(pid, spoken)) << "Alt+Tab did not leave the window and come back";
  EXPECT_TRUE(spoken.wait_for(from, "'Opening' with its text after Alt+Tab back", names_field("Opening", "entry 1"), 30));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(said_after(from, "Opening"), 1) << "after Alt+Tab back";
  EXPECT_EQ(said_after(from, "grayed"), 0) << "after Alt+Tab back";
  ASSERT_TRUE(wait_focus(pid, field(ATSPI_ROLE_ENTRY, "Opening"), 30));
  next_key_reaches(keys, spoken, pid, '2', "'Opening'", field(ATSPI_ROLE_ENTRY, "Opening"));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Closing'", field(ATSPI_ROLE_ENTRY, "Closing")));
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "'Opening' again", field(ATSPI_ROLE_ENTRY, "Opening")));
  expect_field_named(spoken, from, "'Opening' with its role", "Opening", "entry");
  type_into(keys, spoken, "Opening", "");
  keys.key(XK_BackSpace);
  keys.key(XK_Escape);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW; }, 60))
      << "Escape did not close the detail";

  // The screens' tabs by their arrow keys: each screen named once, as the tab its arrow reaches.
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the Statements tab", tab("Statements")));
  from = spoken.mark();
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Budget tab", tab("Budget")));
  EXPECT_TRUE(spoken.wait_for(from, "the tab reached", names_field("Budget", "page tab"), 30));
  from = spoken.mark();
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Accounts tab", tab("Accounts")));
  EXPECT_TRUE(spoken.wait_for(from, "the tab reached", names_field("Accounts", "page tab"), 30));
  // What the page tells is told once keys pause for half a second.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(said_after(from, "Accounts"), 1) << "the screen is named more than once";
  from = spoken.mark();
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Left, "the Budget tab", tab("Budget")));
  EXPECT_TRUE(spoken.wait_for(from, "the tab reached", names_field("Budget", "page tab"), 30));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(said_after(from, "Budget"), 1) << "the screen is named more than once";

  // Suggested limits saved: the confirmation.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Start from suggested limits'", button("Start from suggested limits")));
  keys.key(XK_Return);
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Save budget'", button("Save budget")));
  spoken.settle();
  from = spoken.mark();
  keys.key(XK_Return);
  EXPECT_TRUE(spoken.wait_for(from, "the confirmation 'Budget saved.'", says_within("Budget saved."), 30));
  // The plan editor: a new limit's Name, typed in, left and reached again, is named; then a limit
  // in no category refused: the error.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Edit limits'", button("Edit limits")));
  keys.key(XK_Return);
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Add a limit'", button("Add a limit")));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name" && n.text().empty(); }, 60));
  type_into(keys, spoken, "Name", "Food");
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name" && n.text() == "Food"; }, 60))
      << "not every letter reached the new limit's Name";
  // The Name the page gave the focus, typed in: Alt+Tab away and back names it.
  from = spoken.mark();
  ASSERT_TRUE(away_and_back(pid, spoken)) << "Alt+Tab did not leave the window and come back";
  EXPECT_TRUE(spoken.wait_for(from, "'Name' with its text after Alt+Tab back", names_field("Name", "entry Food"), 30));
  next_key_reaches(keys, spoken, pid, 's', "the new limit's Name", field(ATSPI_ROLE_ENTRY, "Name"));
  keys.key(XK_BackSpace);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name" && n.text() == "Food"; }, 60));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Per month'", field(ATSPI_ROLE_ENTRY, "Per month")));
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the new limit's Name again", field(ATSPI_ROLE_ENTRY, "Name")));
  expect_field_named(spoken, from, "'Name' with its role", "Name", "entry");
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Per month'", field(ATSPI_ROLE_ENTRY, "Per month")));
  type_into(keys, spoken, "Per month", "100");
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Per month" && n.text() == "100"; }, 60))
      << "not every letter reached 'Per month'";
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Save budget'", button("Save budget")));
  spoken.settle();
  from = spoken.mark();
  keys.key(XK_Return);
  const Node refused = wait_find(pid, [](const Node& n) {
    return n.role() == ATSPI_ROLE_STATUS_BAR && n.text().starts_with("not saved");
  }, 60);
  ASSERT_TRUE(refused) << "Save budget was not refused";
  const std::string refused_text = refused.text();
  EXPECT_TRUE(spoken.wait_for(from, "the refusal '" + refused_text + "'", says_within(refused_text), 30));
  keys.save_png(shots / "refused.png");

  // Goals saved with a goal's field left empty, twice: the refusal each time, in the same words.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Edit goals'", button("Edit goals")));
  keys.key(XK_Return);
  // With no goal yet, the editor gives the focus to its "Add a goal".
  ASSERT_TRUE(wait_focus(pid, button("Add a goal"), 60));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name"; }, 60));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Save goals'", button("Save goals")));
  spoken.settle();
  std::string goal_refusal;
  for (int round = 0; round < 2; ++round) {
    from = spoken.mark();
    keys.key(XK_Return);
    // The limits' refusal above still stands: the goals' is the other one.
    const Node r = wait_find(pid, [&](const Node& n) {
      return n.role() == ATSPI_ROLE_STATUS_BAR && !n.text().empty() && n.text() != refused_text &&
             n.text() != "Budget saved.";
    }, 60);
    ASSERT_TRUE(r) << "Save goals was not refused";
    if (round == 1) {
      EXPECT_EQ(r.text(), goal_refusal) << "the second refusal is not in the first one's words";
    }
    goal_refusal = r.text();
    EXPECT_TRUE(spoken.wait_for(from, "the goals' refusal '" + r.text() + "', time " + std::to_string(round + 1),
                                says_within(r.text()), 30));
    ASSERT_TRUE(wait_focus(pid, button("Save goals"), 30));
  }

  // A new recovery code: that it is there, and will not be shown again; and the code itself, one
  // character at a time, as it appears and when the keys come back to it from "Print".
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the Budget tab", tab("Budget")));
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Backup tab", tab("Backup")));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Create recovery code'", button("Create recovery code")));
  spoken.settle();
  from = spoken.mark();
  keys.key(XK_Return);
  EXPECT_TRUE(spoken.wait_for(from, "the new recovery code",
                              says_within("Your recovery code. It won't be shown again, and Corvelle doesn't keep it."), 30));
  const auto is_code = [](const Node& n) { return n.name() == "Recovery code"; };
  const Node code = wait_find(pid, is_code, 30);
  ASSERT_TRUE(code) << "no recovery code on screen";
  std::string characters;
  for (char c : code.text())
    if (std::isalnum(static_cast<unsigned char>(c))) characters += c;
  ASSERT_EQ(characters.size(), 25u) << code.text();
  // A phrase that says the characters one at a time, in order: each a word of its own, with
  // nothing but blanks and punctuation between them.
  const auto spells = [](const std::string& wanted) {
    return [wanted](const std::string& p) {
      std::vector<std::string> words(1);
      for (char c : p)
        if (std::isalnum(static_cast<unsigned char>(c))) words.back() += c;
        else if (!words.back().empty()) words.emplace_back();
      for (std::size_t at = 0; at + wanted.size() <= words.size(); ++at)
        if (std::equal(wanted.begin(), wanted.end(), words.begin() + std::ptrdiff_t(at),
                       [](char c, const std::string& w) { return w == std::string(1, c); }))
          return true;
      return false;
    };
  };
  EXPECT_TRUE(spoken.wait_for(from, "the code's characters one by one, as it appears", spells(characters), 30));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Print'", button("Print"), false, 1));
  spoken.settle();
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the recovery code", is_code, 2));
  EXPECT_TRUE(spoken.wait_for(from, "the code's characters one by one, from 'Print'", spells(characters), 30));

  // A date typed in right after it was reached: Alt+Tab away and back, the field is told with its
  // date, and the next key reaches it.
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the Backup tab", tab("Backup")));
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Privacy tab", tab("Privacy")));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "the From date", field(ATSPI_ROLE_ENTRY, "From")));
  type_into(keys, spoken, "From", "09/12/2026");
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.name() == "From" && n.text() == "09/12/2026"; }, 60))
      << "not every digit reached the From date";
  from = spoken.mark();
  ASSERT_TRUE(away_and_back(pid, spoken)) << "Alt+Tab did not leave the window and come back";
  EXPECT_TRUE(spoken.wait_for(from, "the From date after Alt+Tab back", names_field("From", "entry 09/12/2026"), 30));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(said_after(from, "From"), 1) << "after Alt+Tab back";
  next_key_reaches(keys, spoken, pid, '5', "the From date", field(ATSPI_ROLE_ENTRY, "From"));
  keys.key(XK_BackSpace);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.name() == "From" && n.text() == "09/12/2026"; }, 30));

  // "Lock" and "Hide now": where the user now is, the lock screen's field, named once. Hidden,
  // the window says nothing of it until the user brings it back.
  const auto lock_by = [&](const std::string& name) {
    ASSERT_TRUE(tab_to(keys, focus, spoken, "'" + name + "'", button(name)));
    spoken.settle();
    auto at = spoken.mark();
    keys.key(XK_Return);
    // Hide now hides the window: the user brings it back with Alt+Tab.
    if (name == "Hide now") {
      for (const auto start = Clock::now(); window_active(pid) && seconds_since(start) < 30;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_FALSE(window_active(pid)) << "Hide now did not hide the window";
      // The lock screen is drawn meanwhile, out of sight: nothing of it is said.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      spoken.settle();
      EXPECT_EQ(said_after(at, "Passphrase"), 0) << "said while the window was hidden";
      at = spoken.mark();
      ASSERT_TRUE(alt_tab_until(pid, true)) << "Alt+Tab did not bring the window back after Hide now";
    }
    ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 60)) << "no lock screen after " << name;
    EXPECT_TRUE(spoken.wait_for(at, "the lock screen's field after " + name, says_within("Passphrase"), 30));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The page tells where the user is once. Orca names the field itself as well when the web
    // view reports the field's focus before its caret, which it does now and then: Orca 43's
    // script for WebKitGTK ignores a focus arriving where the caret has just moved, so that the
    // page cannot leave the naming to Orca; nor can it tell which came first.
    const auto& p = spoken.phrases();
    const auto told = std::count_if(p.begin() + std::ptrdiff_t(at), p.end(), says("Passphrase"));
    const auto named_by_orca = std::count_if(p.begin() + std::ptrdiff_t(at), p.end(), names_field("Passphrase", "password text"));
    if (name == "Lock") {
      EXPECT_EQ(told, 1) << "after " << name;
      EXPECT_LE(named_by_orca, 1) << "after " << name;
    } else {
      // Back from Hide now, as back from any other window: the field is named, and nothing else
      // of the lock screen. The page tells it once; Orca may name it a second time, for the reason
      // above (counted round after round by the Hide now test of its own).
      const auto back = said_after(at, "Passphrase");
      EXPECT_GE(back, 1) << "after Hide now and back";
      EXPECT_LE(back, 2) << "after Hide now and back";
      next_key_reaches(keys, spoken, pid, 'x', "the passphrase field", field(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"));
      keys.key(XK_BackSpace);
      ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.name() == "Passphrase" && n.text().empty(); }, 30));
    }
    EXPECT_EQ(said_after(at, "grayed"), 0) << "after " << name;
  };
  ASSERT_NO_FATAL_FAILURE(lock_by("Lock"));

  // Alt+Tab to another window and back: Orca names the field the user is in, as Tab does, empty
  // and holding part of a passphrase; the next key reaches it.
  for (const bool holding : {false, true}) {
    if (holding) type_text(keys, "ab");
    spoken.settle();
    from = spoken.mark();
    ASSERT_TRUE(away_and_back(pid, spoken)) << "Alt+Tab did not leave the window and come back";
    EXPECT_TRUE(spoken.wait_for(from, std::string("the lock screen's field after Alt+Tab back, ") + (holding ? "holding text" : "empty"),
                                says_within("Passphrase"), 30));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(said_after(from, "Passphrase"), 1) << "after Alt+Tab back";
    EXPECT_EQ(said_after(from, "grayed"), 0) << "after Alt+Tab back";
  }
  next_key_reaches(keys, spoken, pid, 'c', "the passphrase field", field(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"));
  with_ctrl(XK_a);
  keys.key(XK_BackSpace);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.name() == "Passphrase" && n.text().empty(); }, 30));

  // A wrong passphrase: the error, in the words on screen; then Tab to "Unlock" and Shift+Tab
  // back: the field is named, and the right passphrase typed there (over the wrong one, which
  // stays selected) unlocks.
  from = spoken.mark();
  type_after_lock(keys, spoken, "not the passphrase");
  keys.key(XK_Return);
  const Node error = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_NOTIFICATION && !n.text().empty(); }, 120);
  ASSERT_TRUE(error) << "no error on the lock screen after a wrong passphrase";
  EXPECT_TRUE(spoken.wait_for(from, "the error '" + error.text() + "'", says_within(error.text()), 30));
  ASSERT_TRUE(wait_focus(pid, field(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 60));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Unlock'", button("Unlock")));
  from = spoken.mark();
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the passphrase field again", field(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase")));
  expect_field_named(spoken, from, "the passphrase field with its role", "Passphrase", "password text");
  type_into(keys, spoken, "Passphrase", passphrase);
  ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase.size())) << "not every letter reached the field";
  from = spoken.mark();
  keys.key(XK_Return);
  const Node arrived = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 150);
  ASSERT_TRUE(arrived) << "no screen's title took the focus after the unlock";
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, '" + arrived.text() + "'", says(arrived.text()), 30));
  keys.save_png(shots / "unlocked.png");

  ASSERT_NO_FATAL_FAILURE(lock_by("Hide now"));
  type_after_lock(keys, spoken, passphrase);
  ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase.size())) << "not every letter reached the field";
  from = spoken.mark();
  keys.key(XK_Return);
  const Node back = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 150);
  ASSERT_TRUE(back) << "no screen's title took the focus after the unlock";
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, '" + back.text() + "'", says(back.text()), 30));

  // The idle lock: its notice, then the passphrase field.
  from = spoken.mark();
  EXPECT_TRUE(spoken.wait_for(from, "the idle lock's notice", says_within(idle_notice), idle_secs + 90));
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 60)) << "no lock screen after the idle lock";

  // The window loses the keyboard and gets it back: the field keeps the focus, and what is typed
  // next reaches it. (After an idle lock Orca's own focus stays on the window's box, where it takes
  // no letter for a command, until the first letter typed moves the caret in the field.)
  type_text(keys, passphrase_start);
  ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase_start.size()));
  {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window window = 0;
    int revert = 0;
    XGetInputFocus(d, &window, &revert);
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
  }
  ASSERT_TRUE(wait_focus(pid, field(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 30))
      << "the field lost the focus as the window lost the keyboard";
  type_text(keys, passphrase_rest);
  ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase.size())) << "not every letter reached the field";
  from = spoken.mark();
  keys.key(XK_Return);
  const Node last = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 150);
  ASSERT_TRUE(last) << "no screen's title took the focus after the unlock";
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, '" + last.text() + "'", says(last.text()), 30));
}

// Hide now, then back by Alt+Tab, round after round, as the window races the window manager's
// hiding and the page shown at the lock (from standby, or started afresh where none stood ready):
// nothing of the lock screen is said while the window is hidden, and back, its field is named,
// and takes the passphrase. Before, on a busy machine, the field was now and then given the focus
// as the window went, and said then. Named twice on the return is counted, not failed: the page
// gives the field the focus as the web view takes the keyboard back, and the web view reports that
// as the caret and then the focus, which Orca follows without a word before the page tells it, or
// now and then (about one return in ten here) as the focus first, which Orca names as well; the
// page cannot see which. CORVELLE_HIDE_NOW_ROUNDS sets how many rounds (for measuring).
TEST(Spoken, HideNowThenBackNamesTheFieldOnceEveryRound) {
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  Desktop desktop;
  ASSERT_NO_FATAL_FAILURE(
      start_desktop(desktop, "hide-now", true, fs::path(SHOTS_DIR) / "spoken" / "hide-now-orca-said.txt"));
  if (IsSkipped()) return;
  const fs::path& dir = desktop.folder.dir;
  Spoken spoken(desktop.log);
  OtherWindow other;
  ASSERT_TRUE(other.ok());

  Program program(program_path(), {{"VAULT_DIR", (dir / "vault").string()},
                                   {"XDG_DATA_HOME", (dir / "data").string()},
                                   {"HOME", dir.string()}});
  ASSERT_GT(program.pid(), 0);
  const pid_t pid = program.pid();
  const auto password = [](const std::string& label) { return named(ATSPI_ROLE_PASSWORD_TEXT, label); };
  const auto heading = [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; };
  ASSERT_TRUE(wait_focus(pid, password("Choose a passphrase for Corvelle"), 120)) << "no first screen";
  FocusEvents focus;
  const std::string passphrase = std::string(passphrase_start) + std::string(passphrase_rest);
  ASSERT_NO_FATAL_FAILURE(make_records(keys, spoken, focus, pid, passphrase));

  const auto said_after = [&](std::size_t mark, const std::string& words) {
    const auto& p = spoken.phrases();
    return std::count_if(p.begin() + std::ptrdiff_t(mark), p.end(), says_within(words));
  };
  const char* asked = getenv("CORVELLE_HIDE_NOW_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 6;
  int once = 0, while_hidden = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(tab_to(keys, focus, spoken, "'Hide now'", named(ATSPI_ROLE_PUSH_BUTTON, "Hide now")));
    spoken.settle();
    auto at = spoken.mark();
    keys.key(XK_Return);
    for (const auto start = Clock::now(); window_active(pid) && seconds_since(start) < 30;)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(window_active(pid)) << "Hide now did not hide the window";
    // The lock screen is drawn meanwhile, out of sight: nothing of it is said.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    spoken.settle();
    const auto hidden = said_after(at, "Passphrase");
    at = spoken.mark();
    ASSERT_TRUE(alt_tab_until(pid, true)) << "Alt+Tab did not bring the window back after Hide now";
    ASSERT_TRUE(wait_focus(pid, password("Passphrase"), 60)) << "no lock screen after Hide now";
    spoken.wait_for(at, "the lock screen's field after Hide now and back", says_within("Passphrase"), 30, false);
    // A second naming would come within a second or two of the first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    spoken.settle();
    const auto back = said_after(at, "Passphrase");
    std::printf("[spoken] Hide now, round %d: said while hidden %td times, named %td times on the return\n", round,
                hidden, back);
    EXPECT_EQ(hidden, 0) << "said while the window was hidden";
    EXPECT_GE(back, 1) << "not named on the return";
    once += back == 1;
    while_hidden += hidden > 0;
    type_after_lock(keys, spoken, passphrase);
    ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase.size())) << "not every letter reached the field";
    keys.key(XK_Return);
    ASSERT_TRUE(wait_focus(pid, heading, 150)) << "no screen after the unlock";
  }
  std::printf("[spoken] Hide now: named once in %d of %d returns; something said while hidden in %d\n", once, rounds,
              while_hidden);
}

// A phrase in which Orca names the text field `label` with the date it holds, as month/day/year.
std::function<bool(const std::string&)> names_date(const std::string& label, const std::string& shown) {
  return [=](const std::string& p) {
    return p.starts_with(label + " ") && p.find("entry") != std::string::npos && p.find(shown) != std::string::npos;
  };
}

// Every date field, typed into by keys as a blind user types with Orca running: reached by Tab,
// the date typed digit by digit (as the field shows dates, and the other usual way, 2026-06-01),
// every digit reaches the field (the accessibility tree's text), left and reached again it is
// named with its date, and a goal saves with the date typed. With CORVELLE_WITHOUT_ORCA set the
// same keys are typed with no screen reader running, and nothing is listened for.
TEST(SpokenDates, TypedByKeysArriveWholeAndAGoalSavesWithOne) {
  const bool with_orca = getenv("CORVELLE_WITHOUT_ORCA") == nullptr;
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  const fs::path shots = fs::path(SHOTS_DIR) / "spoken-dates";
  std::error_code ec;
  fs::remove_all(shots, ec);
  fs::create_directories(shots, ec);
  Desktop desktop;
  ASSERT_NO_FATAL_FAILURE(start_desktop(desktop, "dates", with_orca));
  if (IsSkipped()) return;
  const fs::path& dir = desktop.folder.dir;
  Spoken spoken(desktop.log, with_orca);

  Program program(program_path(), {{"VAULT_DIR", (dir / "vault").string()},
                                   {"XDG_DATA_HOME", (dir / "data").string()},
                                   {"HOME", dir.string()},
                                   {"VAULT_IDLE_SECS", "600"}});
  ASSERT_GT(program.pid(), 0);
  const pid_t pid = program.pid();
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"), 120))
      << "no first screen";
  FocusEvents focus;
  const auto button = [](const std::string& name) { return named(ATSPI_ROLE_PUSH_BUTTON, name); };
  const auto entry = [](const std::string& label) {
    return [=](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == label; };
  };
  const auto tab = [](const std::string& name) { return named(ATSPI_ROLE_PAGE_TAB, name); };
  const std::string passphrase = std::string(passphrase_start) + std::string(passphrase_rest);
  ASSERT_NO_FATAL_FAILURE(make_records(keys, spoken, focus, pid, passphrase));

  int whole = 0, named_with_date = 0, fields = 0;
  // Reached by Tab (`back`: Shift+Tab), the field takes `typed` key by key: every key arrives,
  // and, left with Tab and reached again with Shift+Tab, Orca names it with `shown`.
  const auto type_date = [&](const std::string& label, const std::string& typed, const std::string& shown, bool back) {
    SCOPED_TRACE(label);
    ++fields;
    const Node at = back ? shift_tab_to(keys, focus, spoken, "'" + label + "'", entry(label))
                         : tab_to(keys, focus, spoken, "'" + label + "'", entry(label));
    ASSERT_TRUE(at) << "Tab did not reach the date '" << label << "'";
    // Reached by Tab, the field's text is selected: what is typed replaces it.
    type_into(keys, spoken, label, typed);
    const Node held = wait_focus(pid, [&](const Node& n) { return entry(label)(n) && n.text() == typed; }, 60);
    const Node now = focused(pid);
    std::printf("[measure] '%s': typed '%s', the field holds '%s'%s\n", label.c_str(), typed.c_str(),
                now ? now.text().c_str() : "(nothing focused)", held ? " (whole)" : " (NOT whole)");
    if (held) ++whole;
    EXPECT_TRUE(held) << "not every key typed reached '" << label << "': it holds '" << (now ? now.text() : "") << "'";
    ASSERT_TRUE(tab_to(keys, focus, spoken, "the control after '" + label + "'",
                       [&](const Node& n) { return !entry(label)(n); }, false, 1));
    // Left, the field shows the date as it shows dates.
    ASSERT_TRUE(wait_find(pid, [&](const Node& n) { return entry(label)(n) && n.text() == shown; }, 30))
        << "'" << label << "' does not show " << shown << " once left";
    spoken.settle();
    const auto from = spoken.mark();
    ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "'" + label + "' again", entry(label)));
    if (spoken.live()) {
      const auto said = spoken.wait_for(from, "'" + label + "' with its date", names_date(label, shown), 30, false);
      if (said) ++named_with_date;
      else if (spoken.focus_followed_caret(label))
        std::printf("[spoken] Orca followed the caret into '%s' before reading the key that moved it there\n", label.c_str());
      else ADD_FAILURE() << "Orca did not name '" << label << "' with its date " << shown;
    }
  };

  // The Budget screen: another day, typed the other usual way.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "the Statements tab", tab("Statements")));
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Budget tab", tab("Budget")));
  ASSERT_NO_FATAL_FAILURE(type_date("Look at another day", "2026-06-01", "06/01/2026", false));

  // A goal given a date by keys, then saved.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Edit goals'", button("Edit goals")));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, button("Add a goal"), 60));
  keys.key(XK_Return);
  ASSERT_TRUE(wait_focus(pid, entry("Name"), 60));
  type_into(keys, spoken, "Name", "Trip");
  ASSERT_TRUE(wait_focus(pid, [&](const Node& n) { return entry("Name")(n) && n.text() == "Trip"; }, 60));
  // A debt goal, which asks for no amount or account: the kind chosen with the arrow key.
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Kind'", [](const Node& n) { return n.role() == ATSPI_ROLE_COMBO_BOX; }, false, 1));
  spoken.settle();
  keys.key(XK_Down);
  if (wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_MENU_ITEM; }, 3)) {
    // The web view opened the list: Down again was its first move; Return chooses.
    keys.key(XK_Return);
  }
  bool debt = false;
  for (const auto start = Clock::now(); !debt && seconds_since(start) < 30;
       std::this_thread::sleep_for(std::chrono::milliseconds(200)))
    debt = find_all(pid, entry("Amount")).empty();
  ASSERT_TRUE(debt) << "the goal's kind did not change to a debt goal";
  ASSERT_NO_FATAL_FAILURE(type_date("By", "06/01/2027", "06/01/2027", false));
  ASSERT_TRUE(tab_to(keys, focus, spoken, "'Save goals'", button("Save goals")));
  spoken.settle();
  auto from = spoken.mark();
  keys.key(XK_Return);
  const Node saved = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_STATUS_BAR && n.text() == "Goals saved."; }, 60);
  ASSERT_TRUE(saved) << "the goal was not saved";
  if (spoken.live()) {
    EXPECT_TRUE(spoken.wait_for(from, "'Goals saved.'", says_within("Goals saved."), 30));
  }
  EXPECT_TRUE(wait_find(pid, [](const Node& n) { return n.text() == "by 2027-06-01"; }, 30)) << "the goal is not shown with its date";
  std::printf("[measure] the goal saved: %s\n", saved.text().c_str());
  keys.save_png(shots / "goal-saved.png");

  // The Privacy screen's From and To.
  ASSERT_TRUE(shift_tab_to(keys, focus, spoken, "the Budget tab", tab("Budget")));
  ASSERT_TRUE(arrow_to(keys, focus, spoken, XK_Right, "the Privacy tab", tab("Privacy"), 8));
  ASSERT_NO_FATAL_FAILURE(type_date("From", "06/01/2026", "06/01/2026", false));
  ASSERT_NO_FATAL_FAILURE(type_date("To", "2026-06-30", "06/30/2026", false));
  keys.save_png(shots / "privacy-dates.png");
  std::printf("[measure] dates typed whole: %d of %d; named with their date: %d of %d%s\n", whole, fields,
              named_with_date, fields, spoken.live() ? "" : " (no screen reader)");
}

}  // namespace
