// The window as a screen reader finds it on the desktop's accessibility bus (AT-SPI): one
// document, the shown page's, however a page waiting on standby beneath it goes (starting, ready,
// shown at a lock, started again), and at most one object that says it has the focus (the
// passphrase field on a lock screen). The program runs as a user runs it, driven with keys and
// clicks through the X server, and what is on screen is decided from the tree alone: the field
// that has the focus, the characters typed into it, the heading of the screen. Run under a D-Bus
// session of its own (dbus-run-session), with the accessibility bridge on: the bus and its
// registry are started for it on that session.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "processes.h"
#include "screen_reader.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using screen_reader::Look;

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
// object with the focus, the passphrase field labelled `focus` when given. The first whole look that finds otherwise fails the
// test and ends the watch. A look the bus left partly unanswered tells nothing and is taken
// again, for `patience` seconds at most in a row.
Watched watch(VirtualScreen& screen, pid_t program, double seconds, double patience, const std::string& what,
              const fs::path& shots, const std::string& focus = "") {
  Watched w;
  screen_reader::Frames frames;
  const auto start = Clock::now();
  int looks = 0, partial = 0;
  std::string first_partial;  // what the first look the bus left partly unanswered found
  // Since when the looks have found calls left unanswered, while `unanswered` (an optional here
  // made g++ -O2 warn that its time might be read unset).
  bool unanswered = false;
  Clock::time_point unanswered_since;
  auto fail = [&](const std::string& why) {
    ADD_FAILURE() << what << ", " << seconds_since(start) << " s in: " << why
                  << (focus.empty() ? "" : "; the focus should be on " + focus) << "; frames kept: "
                  << frames.save(shots, "watch-" + what);
    w.as_it_should_be = false;
  };
  while (seconds_since(start) < seconds || unanswered) {
    const Look t = screen_reader::look(program);
    frames.add(screen.grab());
    ++looks;
    if (!t.whole) {
      if (partial++ == 0) first_partial = std::to_string(seconds_since(start)) + " s in: " + t.summary();
      if (!unanswered) {
        unanswered = true;
        unanswered_since = Clock::now();
      }
      if (seconds_since(unanswered_since) > patience) {
        fail("for " + std::to_string(patience) + " s the bus left calls unanswered; the last look found " +
             t.summary());
        return w;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    unanswered = false;
    const bool ok = t.found && t.documents.size() == 1 && t.focused.size() <= 1 &&
                    (focus.empty() || t.focus_on("password text", focus));
    if (!ok) {
      fail(t.summary());
      return w;
    }
    w.standby = w.standby || web_processes(program) >= 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("watched %s: %d looks, %d with calls left unanswered%s\n", what.c_str(), looks, partial,
              partial ? (" (the first, " + first_partial + ")").c_str() : "");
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
  ASSERT_TRUE(screen_reader::connect()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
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
  std::error_code ec;
  fs::remove_all(shots, ec);

  const auto started = Clock::now();
  Program program(program_path(), {{"VAULT_DIR", (records / "vault").string()}});
  ASSERT_GT(program.pid(), 0);
  const pid_t pid = program.pid();
  auto wait_for = [&](double limit, const std::string& what, const std::function<bool(const Look&)>& wanted,
                      const std::string& prefix) {
    return screen_reader::wait_for(pid, screen, limit, what, wanted, shots, prefix);
  };
  auto typed_in = [&](const std::string& field) {
    return [field](const Look& t) {
      return t.focus_on("password text", field) && t.focused_length == int(passphrase.size());
    };
  };
  // The passphrase fields, by their labels.
  const std::string create_field = "Choose a passphrase for Corvelle";
  const std::string again_field = "Type it again";
  const std::string lock_field = "Passphrase";
  auto statements = [](const Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); };

  // Every bound below is taken against this run's own start: a machine that takes long to start
  // the program takes long for the rest too.
  ASSERT_TRUE(wait_for(180, "the first screen's passphrase field to have the focus",
                       [&](const Look& t) { return t.focus_on("password text", create_field); }, "first-screen"));
  const double start_secs = seconds_since(started);
  auto bound = [&](double floor, double times) { return std::max(floor, times * start_secs); };
  std::printf("the first screen came %.2f s after the start\n", start_secs);
  // The first screen, while a page starts on standby beneath it and becomes ready.
  EXPECT_TRUE(with_standby(watch(screen, pid, 10, bound(20, 4), "the first screen", shots, create_field)));

  // Each key reaches its field before the next field, and Enter, are pressed.
  screen.type(passphrase);
  ASSERT_TRUE(wait_for(bound(30, 6), "every key of the passphrase to reach the first field", typed_in(create_field),
                       "typed-first"));
  screen.key(XK_Tab);
  screen.type(passphrase);
  ASSERT_TRUE(wait_for(bound(30, 6), "every key of the passphrase to reach the second field", typed_in(again_field),
                       "typed-again"));
  screen.key(XK_Return);
  // Making the records derives the key, the slowest step of all in a build with sanitizers.
  ASSERT_TRUE(wait_for(bound(150, 20), "the Statements screen after the records were made", statements,
                       "after-create"));
  screen.save_png(shots / "unlocked.png");
  // Unlocked, while the page on standby is started again (the lock screen now asks to unlock).
  EXPECT_TRUE(with_standby(watch(screen, pid, 10, bound(20, 4), "unlocked", shots)));

  screen.click(lock_x, lock_y);
  ASSERT_TRUE(wait_for(bound(60, 10), "the lock screen's passphrase field to have the focus",
                       [&](const Look& t) { return t.focus_on("password text", lock_field); }, "lock"));
  screen.save_png(shots / "locked.png");
  // The page shown from standby, while another starts beneath it.
  EXPECT_TRUE(with_standby(
      watch(screen, pid, 10, bound(20, 4), "the lock screen shown from standby", shots, lock_field)));

  screen.type(passphrase);
  ASSERT_TRUE(wait_for(bound(30, 6), "every key of the passphrase to reach the lock screen's field",
                       typed_in(lock_field), "typed-lock"));
  screen.key(XK_Return);
  ASSERT_TRUE(wait_for(bound(150, 20), "the Statements screen after the unlock", statements, "after-unlock"));
  watch(screen, pid, 4, bound(20, 4), "unlocked again", shots);
}

}  // namespace
