// What the desktop's own screen reader, Orca, says of the program users run, with no further key
// pressed: the strength meter's words as a passphrase is typed on the first screen, the screen
// arrived on once the records are made, after choosing a screen and after an unlock, a statement
// imported through the desktop's file dialog (its result), a statement's detail opened (its
// title), a confirmation and a refusal of Save budget, the idle lock's notice, a form opened in
// place of its button (its heading) and a wrong passphrase's error. Orca runs with its speech off
// (no sound device here) and writes every phrase it would say to its debug log as a "SPEECH
// OUTPUT" line, which the test reads. Run under run-with-display and a D-Bus session of its own
// (dbus-run-session), with the accessibility bridge on. Skipped where Orca is not installed, or
// another Orca of this user runs (Orca allows one per user).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "accessible_tree.h"
#include "screen_reader.h"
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

// Orca as installed, its log written line by line (orca-line-buffered/orca), speech off, its
// settings in `prefs` and its log in `log`, in a process group of its own that goes with it.
Program orca_program(const fs::path& prefs, const fs::path& log) {
  return Program(ORCA_LINE_BUFFERED, {}, {"-d", "speech", "-u", prefs.string(), "--debug-file", log.string()});
}

// Orca's log, read as it grows: each phrase it would have said.
class Spoken {
 public:
  explicit Spoken(fs::path log) : log_(std::move(log)) {}
  // Every phrase said so far.
  const std::vector<std::string>& phrases() {
    std::ifstream in(log_);
    in.seekg(read_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line not finished yet is read again next time
      read_ = in.tellg();
      all_.push_back(line);
      constexpr std::string_view mark = "SPEECH OUTPUT: '";
      const auto at = line.find(mark);
      if (at == std::string::npos) continue;
      const auto from = at + mark.size();
      // The phrase, then its voice: "SPEECH OUTPUT: 'phrase'{'established': False}".
      auto to = line.rfind("'{");
      if (to == std::string::npos) to = line.rfind('\'');
      phrases_.push_back(to > from ? line.substr(from, to - from) : "");
    }
    return phrases_;
  }
  // Whether the log holds `line`.
  bool logged(std::string_view text) {
    phrases();
    for (const auto& l : all_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Whether Orca's own focus (its "locus of focus", as its log names it after each event it
  // handles) is last on an object named `name`.
  bool focus_named(const std::string& name) {
    phrases();
    constexpr std::string_view mark = "locusOfFocus: [";
    for (auto l = all_.rbegin(); l != all_.rend(); ++l) {
      const auto at = l->find(mark);
      if (at == std::string::npos) continue;
      const auto end = l->find("] activeScript", at);
      return end != std::string::npos && l->substr(0, end).ends_with("| " + name);
    }
    return false;
  }
  // How many phrases were said so far: a mark to wait from.
  std::size_t mark() { return phrases().size(); }
  // Waits up to `limit` seconds for a phrase said after `from` that `wanted` takes; answers it,
  // or nothing (and fails the test with what was said meanwhile).
  std::optional<std::string> wait_for(std::size_t from, const std::string& what,
                                      const std::function<bool(const std::string&)>& wanted, double limit = 20) {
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
    ADD_FAILURE() << "within " << limit << " s Orca did not say " << what << "; it said:" << said;
    return std::nullopt;
  }
  std::optional<std::string> wait_for_phrase(std::size_t from, const std::string& phrase, double limit = 20) {
    return wait_for(from, "'" + phrase + "'", [&](const std::string& p) { return p == phrase; }, limit);
  }

 private:
  fs::path log_;
  std::streamoff read_ = 0;
  std::vector<std::string> all_;
  std::vector<std::string> phrases_;
};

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

// Waits until Orca itself has the focus on the field `name`, which has the page's focus, before
// anything is typed there: where its focus still lies elsewhere in the page, Orca takes letters
// for its own commands (k: the next link) and the page never gets them. After the lock has put
// another page in the window, Orca may keep its focus on the window's filler as the field takes
// the page's focus (it holds the field for where its caret already was): the focus is then moved
// off the field and back, as Tab and Shift+Tab would.
bool focus_on(pid_t program, const std::function<bool(const Node&)>& want);
bool orca_in_field(Spoken& spoken, pid_t program, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = Clock::now();
    while (seconds_since(start) < 20) {
      if (spoken.focus_named(name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Node field = focused(program);
    if (!field || field.name() != name) break;
    focus_on(program, [&](const Node& n) {
      return n.role() == ATSPI_ROLE_PUSH_BUTTON && n.has(ATSPI_STATE_SHOWING) && n.has(ATSPI_STATE_FOCUSABLE);
    });
    if (AtspiComponent* c = atspi_accessible_get_component_iface(field.object)) {
      atspi_component_grab_focus(c, nullptr);
      g_object_unref(c);
    }
    wait_focus(program, [&](const Node& n) { return n.name() == name; }, 30);
  }
  ADD_FAILURE() << "Orca's focus did not reach the field '" << name << "'";
  return false;
}

// Puts the focus on the first object `want` takes, as a walk of Tabs would (without the walk, which
// Orca makes slow: it reads every key).
bool focus_on(pid_t program, const std::function<bool(const Node&)>& want) {
  const auto start = Clock::now();
  while (seconds_since(start) < 90) {
    const Node n = wait_find(program, want, 90);
    if (!n) return false;
    if (AtspiComponent* c = atspi_accessible_get_component_iface(n.object)) {
      atspi_component_grab_focus(c, nullptr);
      g_object_unref(c);
    }
    if (wait_focus(program, want, 10)) return true;
  }
  return false;
}

// The same, then `key` pressed there.
bool focus_and_press(VirtualScreen& keys, pid_t program, const std::function<bool(const Node&)>& want,
                     KeySym key = XK_Return) {
  if (!focus_on(program, want)) return false;
  keys.key(key);
  return true;
}

// A phrase that is `words` as Orca says a name: as it stands, or with a full stop after it.
std::function<bool(const std::string&)> says(const std::string& words) {
  return [words](const std::string& p) { return p == words || p == words + "."; };
}
// A phrase with `words` in it (an announcement may join what came together).
std::function<bool(const std::string&)> says_within(const std::string& words) {
  return [words](const std::string& p) { return p.find(words) != std::string::npos; };
}

TEST(Spoken, OrcaSaysWhatThePageSaysWithoutAKeyAndWhereTheUserArrives) {
  if (access("/usr/bin/orca", X_OK) != 0) GTEST_SKIP() << "Orca is not installed (scripts/install-deps --test)";
  if (other_orca_runs()) GTEST_SKIP() << "another Orca of this user runs: Orca allows one per user";
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  std::string templ = (fs::temp_directory_path() / "corvelle-spoken.XXXXXX").string();
  const fs::path dir = mkdtemp(templ.data());
  struct Removed {
    fs::path dir;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } removed{dir};
  struct Kept {
    fs::path log, to;
    ~Kept() {
      std::error_code ec;
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(log, to, fs::copy_options::overwrite_existing, ec);
    }
  };
  const fs::path shots = fs::path(SHOTS_DIR) / "spoken";
  std::error_code ec;
  fs::remove_all(shots, ec);
  fs::create_directories(dir / "orca");
  const fs::path log = dir / "orca.log";
  // Orca's log is kept with the pictures, for a person to read.
  Kept kept{log, shots / "orca.log"};
  // A statement to import through the file dialog.
  // The program's home is the test's folder: the dialog's location field takes "~/…", a few
  // keys where the folder's whole path would be dozens, each waiting on Orca.
  const fs::path statement = dir / "joint-september.csv";
  std::ofstream(statement) << "Date,Description,Amount\n2026-09-01,PAYROLL NORTHWIND,2450.00\n"
                              "2026-09-12,CORNER BISTRO,-23.50\n";

  Program orca = orca_program(dir / "orca", log);
  ASSERT_GT(orca.pid(), 0);
  Spoken spoken(log);
  // Orca listens once it has started its registry of events.
  bool ready = false;
  for (const auto start = Clock::now(); !ready && seconds_since(start) < 60;
       std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    ready = spoken.logged("ORCA: Starting registry");
  if (!ready && other_orca_runs() == false && waitpid(orca.pid(), nullptr, WNOHANG) != 0)
    GTEST_SKIP() << "Orca could not start here: its log " << log;
  ASSERT_TRUE(ready) << "Orca did not start its registry within 60 s";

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

  // A form opened in place of its button: what it asks. Closed again (Escape), the first screen
  // is as it was.
  auto from = spoken.mark();
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Open records from another folder…")));
  EXPECT_TRUE(spoken.wait_for(from, "the form's heading", says("Open records from another folder"), 30));
  // Each key waits on Orca: the focus is moved on once Escape has given it back to the button.
  keys.key(XK_Escape);
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Open records from another folder…"), 60));
  ASSERT_TRUE(focus_on(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle")));

  // The strength meter, as the passphrase is typed: its words as they change, once the keys pause.
  ASSERT_TRUE(orca_in_field(spoken, pid, "Choose a passphrase for Corvelle"));
  from = spoken.mark();
  type_text(keys, passphrase_start);
  ASSERT_TRUE(field_holds(pid, "Choose a passphrase for Corvelle", passphrase_start.size()));
  EXPECT_TRUE(spoken.wait_for(from, "the strength meter's 'Weak. Use at least 10 characters.'",
                              says_within("Weak. Use at least 10 characters.")));
  from = spoken.mark();
  type_text(keys, passphrase_rest);
  EXPECT_TRUE(spoken.wait_for(from, "the strength meter's 'Strong'", says_within("Strong. Hard to guess.")));
  const std::string passphrase = std::string(passphrase_start) + std::string(passphrase_rest);

  keys.key(XK_Tab);
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Type it again"), 60)) << "Tab did not reach the second field";
  ASSERT_TRUE(orca_in_field(spoken, pid, "Type it again"));
  type_text(keys, passphrase);
  ASSERT_TRUE(field_holds(pid, "Type it again", passphrase.size()));
  from = spoken.mark();
  keys.key(XK_Return);
  // Making the records derives the key: slow in a build with sanitizers.
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, 'Statements'", says("Statements"), 150));

  // A statement imported through the desktop's file dialog: its result, in the words on screen.
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…")));
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return inside_of(n, ATSPI_ROLE_FILE_CHOOSER); }, 60))
      << "no file dialog";
  from = spoken.mark();
  ASSERT_TRUE(open_in_file_dialog(keys, pid, "~/" + statement.filename().string())) << "the file dialog did not take the path";
  const Node result = wait_find(
      pid, [](const Node& n) { return n.role() == ATSPI_ROLE_LIST_ITEM && n.text().starts_with("joint-september.csv"); }, 120);
  ASSERT_TRUE(result) << "no result of the import";
  EXPECT_TRUE(spoken.wait_for(from, "the import's result '" + result.text() + "'", says_within(result.text()), 30));
  keys.save_png(shots / "imported.png");

  // The statement's detail, opened from its row: which statement.
  from = spoken.mark();
  ASSERT_TRUE(focus_and_press(keys, pid, [](const Node& n) {
    return n.role() == ATSPI_ROLE_TABLE_ROW && n.has(ATSPI_STATE_FOCUSABLE);
  })) << "no statement's row";
  const Node title = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 60);
  ASSERT_TRUE(title) << "the detail's heading did not take the focus";
  EXPECT_TRUE(spoken.wait_for(from, "the detail's title '" + title.text() + "'", says(title.text()), 30));
  keys.save_png(shots / "detail.png");
  keys.key(XK_Escape);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW; }, 60))
      << "Escape did not close the detail";

  // The Budget screen chosen: its name; suggested limits saved: the confirmation; a limit in no
  // category refused: the error.
  from = spoken.mark();
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PAGE_TAB, "Budget")));
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, 'Budget'", says("Budget"), 30));
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Start from suggested limits")));
  from = spoken.mark();
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Save budget")));
  EXPECT_TRUE(spoken.wait_for(from, "the confirmation 'Budget saved.'", says_within("Budget saved."), 30));
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Edit limits")));
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Add a limit")));
  // The new limit: a name and an amount, but no category.
  ASSERT_TRUE(focus_on(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name() == "Name" && n.text().empty(); }));
  ASSERT_TRUE(orca_in_field(spoken, pid, "Name"));
  type_text(keys, "Food");
  keys.key(XK_Tab);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.name() == "Per month"; }, 60));
  ASSERT_TRUE(orca_in_field(spoken, pid, "Per month"));
  type_text(keys, "100");
  from = spoken.mark();
  ASSERT_TRUE(focus_and_press(keys, pid, named(ATSPI_ROLE_PUSH_BUTTON, "Save budget")));
  const Node refused = wait_find(pid, [](const Node& n) {
    return n.role() == ATSPI_ROLE_STATUS_BAR && n.text().starts_with("not saved");
  }, 60);
  ASSERT_TRUE(refused) << "Save budget was not refused";
  EXPECT_TRUE(spoken.wait_for(from, "the refusal '" + refused.text() + "'", says_within(refused.text()), 30));
  keys.save_png(shots / "refused.png");

  // The idle lock: its notice, then the passphrase field.
  from = spoken.mark();
  EXPECT_TRUE(spoken.wait_for(from, "the idle lock's notice", says_within(idle_notice), idle_secs + 90));
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 60)) << "no lock screen after the idle lock";

  // A wrong passphrase: the error, in the words on screen.
  ASSERT_TRUE(focus_on(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase")));
  ASSERT_TRUE(orca_in_field(spoken, pid, "Passphrase"));
  from = spoken.mark();
  type_text(keys, "not the passphrase");
  keys.key(XK_Return);
  const Node error = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_NOTIFICATION && !n.text().empty(); }, 120);
  ASSERT_TRUE(error) << "no error on the lock screen after a wrong passphrase";
  EXPECT_TRUE(spoken.wait_for(from, "the error '" + error.text() + "'", says_within(error.text()), 30));

  // The unlock: the screen arrived on.
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 60));
  ASSERT_TRUE(orca_in_field(spoken, pid, "Passphrase"));
  type_text(keys, passphrase);
  ASSERT_TRUE(field_holds(pid, "Passphrase", passphrase.size()));
  from = spoken.mark();
  keys.key(XK_Return);
  const Node arrived = wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING; }, 150);
  ASSERT_TRUE(arrived) << "no screen's title took the focus after the unlock";
  EXPECT_TRUE(spoken.wait_for(from, "the screen arrived on, '" + arrived.text() + "'", says(arrived.text()), 30));
  keys.save_png(shots / "unlocked.png");
}

}  // namespace
