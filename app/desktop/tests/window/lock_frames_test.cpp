// What a lock shows, as a user at the real program sees it: the program is started on records of
// its own and driven with keys and clicks through the X server, and the screen is grabbed frame
// by frame from "Lock" clicked until the unlock. A lock comes 1, 3, 5, 7 and 10 seconds after
// the start, and as long again after that lock: before a page waits on standby, while one is
// starting, and once one is ready. Every frame after the click is the page as it was (not yet
// locked), the window's blank background (no longer than the program's own start takes to paint
// its lock screen, in one of three tries of a case), or the lock screen, which, once shown, stays until the unlock; and the
// passphrase typed the moment the lock screen appears opens the records. Which screen is shown,
// and whether every key of the passphrase reached its field, is read from the accessibility tree
// (run under a D-Bus session of its own, with the accessibility bridge on); the pictures are for
// what a lock looks like.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "screen_reader.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using screen_reader::Look;

// The passphrase fields, by their labels.
const std::string create_field = "Choose a passphrase for Corvelle";
const std::string again_field = "Type it again";
const std::string lock_field = "Passphrase";

bool statements_shown(const Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }
bool on_lock_screen(const Look& t) { return t.focus_on("password text", lock_field); }
// Every key of the passphrase reached `field`, which has the focus.
auto typed_in(const std::string& field) {
  return [field](const Look& t) {
    return t.focus_on("password text", field) && t.focused_length == int(passphrase.size());
  };
}

// How long the lock screen is watched once the passphrase is typed in it, before Enter.
constexpr double watched_secs = 1.5;

// Records of this test only, in a folder that goes with it.
struct Records {
  Records() {
    std::string templ = (fs::temp_directory_path() / "corvelle-frames.XXXXXX").string();
    dir = mkdtemp(templ.data());
  }
  ~Records() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// What the test knows of the screens: the lock screen (but for the band across the window that
// holds its passphrase field, which shows what is typed, its focus ring and a blinking caret) and
// the Statements screen after an unlock.
struct Screens {
  Frame lock;
  Box field;
  Frame statements;
  // How long the program took to show its first screen in this run: the waits below are
  // bounded against it (a machine that starts the program slowly is slow at all else too).
  double start_secs = 0;
  double bound(double floor, double times) const { return std::max(floor, times * start_secs); }
};

// The page as it was before the lock takes it: the Statements screen, but for the focus and the
// shade of the button clicked (within 2% of the screen; another screen differs in far more).
bool still_the_page(const Frame& f, const Frame& statements) {
  return differing(f, statements) * 50 <= f.samples.size();
}

// What one lock showed.
struct Seen {
  double lock_screen = -1;  // seconds from the click to the first lock-screen frame
  double blank = 0;         // seconds of blank window before it
  std::string fault;        // empty when all was as it should be
};

// Every frame that differs from the one before, from `frames`, saved beside `shot` for a person
// to look at; answers where.
std::string save_changes(const std::vector<Frame>& frames, Clock::time_point since, const fs::path& shot) {
  const Frame* last = nullptr;
  int n = 0;
  for (const Frame& f : frames) {
    if (last && alike(f, *last)) continue;
    last = &f;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(f.at - since).count();
    char name[64];
    std::snprintf(name, sizeof name, "-%02d-%lldms.png", n++, static_cast<long long>(ms));
    save_samples_png(f, shot.parent_path() / (shot.stem().string() + name));
    if (n == 40) break;
  }
  return shot.stem().string() + "-NN-*.png";
}

// Clicks "Lock" and watches every frame until the lock screen shows; types the passphrase the
// moment it does, watches the lock screen a while longer, then presses Enter and waits for the
// Statements screen.
Seen lock_and_unlock(VirtualScreen& screen, pid_t program, const Screens& known, const fs::path& shot) {
  Seen seen;
  std::vector<Frame> frames;
  const auto clicked = Clock::now();
  screen.click(lock_x, lock_y);
  bool changed = false;
  std::optional<Clock::time_point> blank_since;
  auto fail = [&](std::string why) {
    seen.fault = why + " (" + save_changes(frames, clicked, shot) + ")";
    return seen;
  };
  while (true) {
    frames.push_back(screen.grab());
    const Frame& f = frames.back();
    const double t = std::chrono::duration<double>(f.at - clicked).count();
    if (alike(f, known.lock, known.field)) {
      seen.lock_screen = t;
      if (blank_since) seen.blank += std::chrono::duration<double>(f.at - *blank_since).count();
      break;
    }
    if (t > known.bound(60, 10)) return fail("no lock screen within " + std::to_string(t) + " s");
    // The page as it was, until the lock takes it.
    if (!changed && still_the_page(f, known.statements)) continue;
    changed = true;
    if (!blank(f)) return fail("before the lock screen, at " + std::to_string(t) + " s, a frame that is neither it nor a blank window");
    if (!blank_since) blank_since = f.at;
  }
  screen.type(passphrase);
  const auto typed = Clock::now();
  while (seconds_since(typed) < watched_secs) {
    frames.push_back(screen.grab());
    if (!alike(frames.back(), known.lock, known.field))
      return fail("the lock screen gave way to another frame " + std::to_string(seconds_since(typed)) +
                  " s after the passphrase was typed in it");
  }
  // Every key typed the moment the lock screen appeared reached its field before Enter: a key
  // lost there is one the user typed into the program's own lock screen.
  Look last;
  const auto asked = Clock::now();
  while (!((last = screen_reader::look(program)).whole && typed_in(lock_field)(last))) {
    frames.push_back(screen.grab());
    if (seconds_since(asked) > known.bound(30, 6))
      return fail("the keys typed as the lock screen appeared did not all reach its field: " + last.summary());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  screen.key(XK_Return);
  const auto entered = Clock::now();
  while (!((last = screen_reader::look(program)).whole && statements_shown(last))) {
    frames.push_back(screen.grab());
    if (seconds_since(entered) > known.bound(150, 20))
      return fail("the passphrase typed as the lock screen appeared did not unlock: " + last.summary());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!wait_for(screen, known.statements, {}, known.bound(60, 10))) {
    frames.push_back(screen.grab());
    return fail("the Statements screen after the unlock looks other than before");
  }
  return seen;
}

TEST(LockFrames, ALockShowsTheLockScreenAloneFromItsFirstFrameToTheUnlock) {
  VirtualScreen screen;
  ASSERT_TRUE(screen.ok()) << "no display: run under xvfb-run";
  Records records;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VAULT_DIR", (records.dir / "vault").string()}};
  const fs::path shots = fs::path(SHOTS_DIR) / "lock-frames";
  Screens known;

  ASSERT_TRUE(screen_reader::connect()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  std::error_code ec;
  fs::remove_all(shots, ec);

  // The records are made on the first start's screen; a lock and an unlock then show the two
  // screens as they are, and where the field lies (what typing in it changes). The tree says
  // which screen is shown; its picture is taken once it has been drawn (a frame that is not
  // blank and stays so a while).
  {
    const auto started = Clock::now();
    Program program(program_path(), env);
    ASSERT_GT(program.pid(), 0);
    auto wait_for_tree = [&](double limit, const std::string& what, const std::function<bool(const Look&)>& wanted,
                             const std::string& prefix) {
      return screen_reader::wait_for(program.pid(), screen, limit, what, wanted, shots, prefix);
    };
    auto drawn = [&](const std::string& what, const Frame* other_than = nullptr) {
      auto f = wait_settled(screen, 1.5, known.bound(60, 10), other_than);
      if (!f) ADD_FAILURE() << "no still picture of " << what << " (last: " << screen_reader::look(program.pid()).summary()
                            << ")";
      return f;
    };
    ASSERT_TRUE(wait_for_tree(180, "the first screen's passphrase field to have the focus",
                              [](const Look& t) { return t.focus_on("password text", create_field); }, "first-screen"));
    known.start_secs = seconds_since(started);
    screen.type(passphrase);
    ASSERT_TRUE(wait_for_tree(known.bound(30, 6), "every key of the passphrase to reach the first field",
                              typed_in(create_field), "typed-first"));
    screen.key(XK_Tab);
    screen.type(passphrase);
    ASSERT_TRUE(wait_for_tree(known.bound(30, 6), "every key of the passphrase to reach the second field",
                              typed_in(again_field), "typed-again"));
    screen.key(XK_Return);
    ASSERT_TRUE(wait_for_tree(known.bound(150, 20), "the Statements screen after the records were made",
                              statements_shown, "after-create"));
    screen.click(lock_x, lock_y);
    ASSERT_TRUE(wait_for_tree(known.bound(60, 10), "the lock screen's passphrase field to have the focus after the first lock",
                              on_lock_screen, "first-lock"));
    auto lock = drawn("the lock screen");
    ASSERT_TRUE(lock);
    known.lock = *lock;
    screen.type(passphrase);
    ASSERT_TRUE(wait_for_tree(known.bound(30, 6), "every key of the passphrase to reach the lock screen's field",
                              typed_in(lock_field), "typed-lock"));
    auto typed = drawn("the lock screen with the passphrase typed");
    ASSERT_TRUE(typed);
    known.field = changed(known.lock, *typed);
    ASSERT_FALSE(known.field.empty()) << "typing changed nothing on the lock screen";
    known.field = {0, known.field.y0 - 24, width, known.field.y1 + 24};
    if (known.field.y1 - known.field.y0 >= 100) {
      save_samples_png(known.lock, shots / "setup-lock.png");
      save_samples_png(*typed, shots / "setup-typed.png");
      ADD_FAILURE() << "more than the field changed as it was typed in: rows " << known.field.y0 << " to "
                    << known.field.y1 << " (setup-lock.png, setup-typed.png)";
    }
    screen.key(XK_Return);
    ASSERT_TRUE(wait_for_tree(known.bound(150, 20), "the Statements screen after the unlock", statements_shown,
                              "first-unlock"));
    auto statements = drawn("the Statements screen", &known.lock);
    ASSERT_TRUE(statements);
    known.statements = *statements;
    screen.save_png(shots / "statements.png");
    screen.click(lock_x, lock_y);
    ASSERT_TRUE(wait_for_tree(known.bound(60, 10), "the lock screen's passphrase field to have the focus after the second lock",
                              on_lock_screen, "second-lock"));
    ASSERT_TRUE(wait_for(screen, known.lock, known.field, known.bound(60, 10)))
        << "the second lock screen looks other than the first";
    screen.save_png(shots / "lock.png");
  }

  std::ostringstream table;
  table << "after | try | lock at (s) | lock screen after (s) | blank (s) | start's first paint (s) | start's blank (s) | fault\n";
  // One start, its first unlock, a lock `after` seconds later and another as long after that.
  // Answers whether every blank window stayed within the start's own first paint, or nothing
  // when the case failed otherwise.
  auto run_case = [&](int after, int attempt) -> std::optional<bool> {
    const auto started = Clock::now();
    Program program(program_path(), env);
    EXPECT_GT(program.pid(), 0);
    if (program.pid() <= 0) return std::nullopt;
    // The start's own first paint, from the program's start to its lock screen, and the blank
    // window it shows meanwhile, from the window's first frame.
    const Frame before = screen.grab();
    std::optional<Clock::time_point> shown;
    std::optional<Frame> lock;
    screen_reader::Frames seen;
    while (seconds_since(started) < known.bound(90, 15) && !lock) {
      Frame f = screen.grab();
      if (!shown && !alike(f, before)) shown = f.at;
      if (alike(f, known.lock, known.field)) lock = f;
      seen.add(std::move(f));
    }
    if (!lock || !shown) {
      ADD_FAILURE() << "no lock screen at the start within " << seconds_since(started) << " s (the tree: "
                    << screen_reader::look(program.pid()).summary() << "); frames kept: "
                    << seen.save(shots, "start-" + std::to_string(after) + "s-" + std::to_string(attempt));
      return std::nullopt;
    }
    const double start_paint = std::chrono::duration<double>(lock->at - started).count();
    const double start_blank = std::chrono::duration<double>(lock->at - *shown).count();
    screen.type(passphrase);
    const std::string prefix = "start-" + std::to_string(after) + "s-" + std::to_string(attempt);
    if (!screen_reader::wait_for(program.pid(), screen, known.bound(30, 6),
                                 "every key of the passphrase to reach the field at the start", typed_in(lock_field),
                                 shots, prefix + "-typed"))
      return std::nullopt;
    screen.key(XK_Return);
    if (!screen_reader::wait_for(program.pid(), screen, known.bound(150, 20), "the Statements screen after the first unlock",
                                 statements_shown, shots, prefix + "-unlock"))
      return std::nullopt;
    const bool unlocked = wait_for(screen, known.statements, {}, known.bound(60, 10)).has_value();
    EXPECT_TRUE(unlocked) << "the Statements screen after the first unlock looks other than before";
    if (!unlocked) return std::nullopt;

    bool within = true;
    auto since = started;
    for (const char* when : {"start", "lock"}) {
      while (seconds_since(since) < after) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const double at = seconds_since(since);
      since = Clock::now();
      const fs::path shot = shots / ("after-" + std::string(when) + "-" + std::to_string(after) + "s.png");
      const Seen seen = lock_and_unlock(screen, program.pid(), known, shot);
      char row[240];
      std::snprintf(row, sizeof row, "%s + %d s | %d | %.2f | %.3f | %.3f | %.3f | %.3f | ", when, after, attempt,
                    at, seen.lock_screen, seen.blank, start_paint, start_blank);
      table << row << (seen.fault.empty() ? "none" : seen.fault) << "\n";
      // A frame that is neither the page, the blank window nor the lock screen fails at once:
      // no busy machine explains it.
      EXPECT_EQ(seen.fault, "") << "lock " << at << " s after the " << when;
      // What follows a fault starts from a screen this test does not know.
      if (!seen.fault.empty()) return std::nullopt;
      // A page started afresh may show the window's background no longer than the program's own
      // start takes to paint its lock screen (with room for a busy machine, which stretches
      // either).
      if (seen.blank > 1.25 * start_paint + 0.25) within = false;
    }
    return within;
  };
  // How long the window stays blank is the machine's as much as the program's: a compiler that
  // takes the processor from the page for a second stretches one lock and not the start it is
  // held against. A lock that stays blank because of the program (waiting for a page that never
  // says it is drawn, or two pages starting at once) does so every time; so a case whose blank
  // went over is run again, twice at most, and must keep within the bound once.
  constexpr int tries = 3;
  for (const int after : {1, 3, 5, 7, 10}) {
    SCOPED_TRACE(std::to_string(after) + " s");
    std::optional<bool> within = false;
    for (int attempt = 1; attempt <= tries && within == false; ++attempt) within = run_case(after, attempt);
    if (!within) break;
    EXPECT_TRUE(*within) << "in each of " << tries << " tries a lock " << after
                        << " s after the start or a lock showed the blank window longer than the start's own "
                           "first paint (table below)";
  }
  std::printf("%s", table.str().c_str());
}

}  // namespace
