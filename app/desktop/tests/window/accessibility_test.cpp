// The window as a screen reader finds it on the desktop's accessibility bus (AT-SPI): one
// document, the shown page's, however a page waiting on standby beneath it goes (starting, ready,
// shown at a lock, started again), and at most one object that says it has the focus (the
// passphrase field on a lock screen). The program runs as a user runs it, driven with keys and
// clicks through the X server. Run under a D-Bus session of its own (dbus-run-session), with the
// accessibility bridge on: the bus and its registry are started for it on that session.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "processes.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;

// What the program's part of the tree holds now.
struct Tree {
  bool found = false;                 // the program is on the desktop
  std::vector<std::string> documents;  // each web document's name
  std::vector<std::string> focused;    // each object that says it has the focus while nothing
                                       // inside it does: "role 'name'"
};

std::string text_of(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Answers whether `object` or anything inside it says it has the focus.
bool walk(AtspiAccessible* object, int depth, Tree& tree) {
  const AtspiRole role = atspi_accessible_get_role(object, nullptr);
  const std::string name = text_of(atspi_accessible_get_name(object, nullptr));
  if (role == ATSPI_ROLE_DOCUMENT_WEB) tree.documents.push_back(name);
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
  if (states) g_object_unref(states);
  bool inside = false;
  const gint n = depth < 60 ? atspi_accessible_get_child_count(object, nullptr) : 0;
  for (gint i = 0; i < n && i < 400; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    inside = walk(child, depth + 1, tree) || inside;
    g_object_unref(child);
  }
  if (focused && !inside)
    tree.focused.push_back(text_of(atspi_accessible_get_role_name(object, nullptr)) + " '" + name + "'");
  return focused || inside;
}

Tree tree_of(pid_t program) {
  Tree tree;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == program) {
      tree.found = true;
      walk(app, 0, tree);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return tree;
}

std::string describe(const Tree& t) {
  std::ostringstream out;
  out << t.documents.size() << " documents (";
  for (const auto& d : t.documents) out << "'" << d << "' ";
  out << "), focused:";
  for (const auto& f : t.focused) out << " " << f << ";";
  return out.str();
}

int web_processes(pid_t program) {
  int n = 0;
  for (const auto& p : test_processes::descendants(program))
    if (p.name.starts_with("WebKitWebProces")) ++n;
  return n;
}

// What the tree was like while it was watched, and whether a page waited on standby (a second
// web process) meanwhile.
struct Watched {
  bool as_it_should_be = true;
  bool standby = false;
};

// Looks at the tree every half second for `seconds`: one document each time, and at most one
// object with the focus, `focus` when given. The first look that finds otherwise fails the test
// and ends the watch.
Watched watch(pid_t program, double seconds, const std::string& what, const std::string& focus = "") {
  Watched w;
  const auto start = Clock::now();
  while (seconds_since(start) < seconds) {
    Tree t = tree_of(program);
    // A busy machine may leave the bus's calls unanswered a moment: the program is looked for
    // again before it is said to be missing.
    for (int again = 0; again < 4 && !t.found; ++again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      t = tree_of(program);
    }
    const bool ok = t.found && t.documents.size() == 1 && t.focused.size() <= 1 &&
                    (focus.empty() || t.focused == std::vector<std::string>{focus});
    if (!ok) {
      ADD_FAILURE() << what << ", " << seconds_since(start) << " s in: "
                    << (t.found ? describe(t) : "the program is not on the accessibility bus")
                    << (focus.empty() ? "" : "; the focus should be on " + focus);
      w.as_it_should_be = false;
      return w;
    }
    w.standby = w.standby || web_processes(program) >= 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return w;
}

// A watch that found the tree as it should be, with a page waiting on standby meanwhile.
::testing::AssertionResult with_standby(const Watched& w) {
  if (!w.as_it_should_be || w.standby) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no page waited on standby while the tree was watched";
}

TEST(Accessibility, OneDocumentAndOneFocusWhateverWaitsOnStandby) {
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  VirtualScreen screen;
  ASSERT_TRUE(screen.ok()) << "no display: run under xvfb-run";
  ASSERT_EQ(atspi_init(), 0) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  std::string templ = (fs::temp_directory_path() / "corvelle-a11y.XXXXXX").string();
  const fs::path records = mkdtemp(templ.data());
  struct Removed {
    fs::path dir;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } removed{records};
  const fs::path shots = fs::path(SHOTS_DIR) / "accessibility";

  Program program(program_path(), {{"VAULT_DIR", (records / "vault").string()}});
  ASSERT_GT(program.pid(), 0);
  auto create = wait_settled(screen);
  ASSERT_TRUE(create) << "no first screen";
  // The first screen, while a page starts on standby beneath it and becomes ready.
  EXPECT_TRUE(with_standby(watch(program.pid(), 10, "the first screen",
                                 "password text 'Choose a passphrase for Corvelle'")));

  screen.type(passphrase);
  screen.key(XK_Tab);
  screen.type(passphrase);
  screen.key(XK_Return);
  auto statements = wait_settled(screen, 1.5, 90, &*create);
  ASSERT_TRUE(statements) << "no Statements screen after the records were made";
  screen.save_png(shots / "unlocked.png");
  // Unlocked, while the page on standby is started again (the lock screen now asks to unlock).
  EXPECT_TRUE(with_standby(watch(program.pid(), 10, "unlocked")));

  screen.click(lock_x, lock_y);
  auto lock = wait_settled(screen, 1.0, 90, &*statements);
  ASSERT_TRUE(lock) << "no lock screen";
  screen.save_png(shots / "locked.png");
  // The page shown from standby, while another starts beneath it.
  EXPECT_TRUE(with_standby(watch(program.pid(), 10, "the lock screen shown from standby",
                                 "password text 'Passphrase'")));

  screen.type(passphrase);
  screen.key(XK_Return);
  ASSERT_TRUE(wait_for(screen, *statements, {}, 60)) << "no Statements screen after the unlock";
  watch(program.pid(), 4, "unlocked again");
}

}  // namespace
