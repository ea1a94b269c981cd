// The program users run as a desktop's user meets it: statement files dragged onto its window from
// a file manager, and its context menu. The files come from a drag source of the test's own (a
// small GTK program that offers them as file managers do, text/uri-list), dragged with the pointer
// moved through the X server (XTest); what the window shows is read from the desktop's
// accessibility bus (AT-SPI). Run under run-with-display on a screen wider than the window (the
// drag source stands beside it) and a D-Bus session of its own (dbus-run-session), with the
// accessibility bridge on.
//
// - Files dropped on the Statements screen's drop zone are imported in their order, one message
//   each, as files chosen in the file dialog are: one file, two at once, and files that can't be
//   imported (a folder, a link to nothing, a pipe, an empty file, a file of another type, a file
//   over the size limit), each with its own message. Dropped elsewhere on the Statements screen,
//   or on another screen, they are not imported. Dropped on the zone past a window too busy to
//   follow the drag across it, they are imported where they were let go.
// - What the desktop's file dialog of "Choose files…" hands over that is no regular file (a pipe,
//   a device), its path typed in the dialog as a user may, is refused at once with the message a
//   drop of it gets, and the page goes on answering keys; a statement chosen after it is imported.
// - The file dialogs, "Choose files…" and the exports' save dialogs, open in the desktop's
//   documents folder, not the folder the program was started from, then where the user last opened
//   or saved a file; a name typed there without its extension is saved with it; a save into the
//   records folder is refused in words and the dialog shown again.
// - The context menu has nothing of a browser's: a text field's holds the editing items (Paste
//   among them), from a right click and from Shift+F10; selected text offers Copy alone; elsewhere
//   there is no menu.
#include <gtest/gtest.h>
// After gtest: X11's headers define a macro of a name gtest uses.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accessible_tree.h"
#include "screen_reader.h"
#include "temp_folder.h"
#include "x_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;

// Where the drag source's window stands: right of the program's window at the screen's top left.
constexpr int source_x = 1340, source_y = 120;

// A bank's CSV export of one month; each month's file differs from the others.
fs::path statement_csv(const fs::path& dir, const std::string& name, int month) {
  const fs::path f = dir / name;
  char date[16];
  std::ofstream out(f);
  out << "Date,Description,Amount\n";
  std::snprintf(date, sizeof date, "2026-%02d-03", month);
  out << date << ",PAYROLL NORTHWIND," << 2400 + month << ".00\n";
  std::snprintf(date, sizeof date, "2026-%02d-14", month);
  out << date << ",CORNER BISTRO,-2" << month << ".50\n";
  return f;
}

// The drag source, running: its lines read as it says them.
class DragSource {
 public:
  explicit DragSource(const std::vector<fs::path>& files) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> args = {DRAG_SOURCE_PATH, std::to_string(source_x), std::to_string(source_y)};
    for (const auto& f : files) args.push_back(f.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, DRAG_SOURCE_PATH, &actions, &attr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~DragSource() {
    if (input_ >= 0) close(input_);  // it quits when its input closes
    if (pid_ > 0) {
      bool ended = false;
      for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (output_ >= 0) close(output_);
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // The next line that starts with `word`, within `limit` seconds (the lines before it dropped).
  std::optional<std::string> wait_for(const std::string& word, double limit) {
    const auto start = Clock::now();
    while (true) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line.starts_with(word)) return line;
        continue;
      }
      const double left = limit - seconds_since(start);
      if (left <= 0 || output_ < 0) return std::nullopt;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min(left, 0.2) * 1000) + 1) <= 0) continue;
      char chunk[256];
      const ssize_t n = read(output_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1, output_ = -1;
  std::string buffer_;
};

// The pointer and its buttons, through the X server's test extension.
class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XFlush(display_);
  }
  void button(unsigned which, bool down) {
    XTestFakeButtonEvent(display_, which, down ? True : False, 0);
    XFlush(display_);
  }
  void click(int x, int y, unsigned which = 1) {
    move(x, y);
    button(which, true);
    button(which, false);
  }
  // From where it is to (x, y) in small steps, as a hand moves it.
  void glide(int from_x, int from_y, int x, int y) {
    constexpr int steps = 24;
    for (int i = 1; i <= steps; ++i) {
      move(from_x + (x - from_x) * i / steps, from_y + (y - from_y) * i / steps);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

 private:
  Display* display_;
};

// The middle of the drag source's button, once the source is shown; the pointer is pressed there.
void press_on_source(Pointer& pointer, DragSource& source, int& sx, int& sy) {
  const auto shown = source.wait_for("shown", 90);
  ASSERT_TRUE(shown) << "the drag source did not show its window";
  int bx = 0, by = 0, bw = 0, bh = 0;
  std::istringstream(shown->substr(6)) >> bx >> by >> bw >> bh;
  sx = bx + bw / 2;
  sy = by + bh / 2;
  pointer.move(sx, sy);
  pointer.button(1, true);
}

// Drags `files` from the drag source onto (x, y) of the screen and drops them there: the button
// is pressed on the source and the pointer moved to the point, and kept moving a pixel to and fro
// there until the window says it takes the drop; then released. `hovering` is called meanwhile.
void drag_and_drop(Pointer& pointer, const std::vector<fs::path>& files, int x, int y,
                   const std::function<void()>& hovering = {}) {
  DragSource source(files);
  int sx = 0, sy = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_source(pointer, source, sx, sy));
  pointer.glide(sx, sy, x, y);
  std::optional<std::string> accepted;
  for (int i = 0; !accepted && i < 300; ++i) {
    pointer.move(x + (i % 2), y);
    accepted = source.wait_for("accepted", 0.2);
  }
  if (accepted && hovering) hovering();
  pointer.button(1, false);
  ASSERT_TRUE(accepted) << "the window never took the drag at " << x << "," << y;
  ASSERT_TRUE(source.wait_for("ended", 60)) << "the drag did not end";
}

// The program's process held still while it lives (as a loaded machine holds a window back), and
// let go on again whatever happens meanwhile.
class HeldStill {
 public:
  explicit HeldStill(pid_t program) : program_(program), held_(kill(program, SIGSTOP) == 0) {}
  ~HeldStill() { go_on(); }
  HeldStill(const HeldStill&) = delete;
  HeldStill& operator=(const HeldStill&) = delete;
  bool held() const { return held_; }
  void go_on() {
    if (held_) kill(program_, SIGCONT);
    held_ = false;
  }

 private:
  pid_t program_;
  bool held_;
};

// Drags `files` onto (x, y) of the screen, as drag_and_drop does, past a window too busy to answer
// the drag meanwhile: the program is held still while the pointer goes round below the window,
// into it at its foot (far from the drop zone) and up to (x, y), and goes on once the pointer is
// there. The drag source tells the window of the place where the pointer came in, and of no newer
// one until the window has answered that one; the pointer then stays still, so the source tells of
// none before the drop, and the button is released once the window has answered.
void drag_and_drop_past_a_busy_window(Pointer& pointer, pid_t program, const std::vector<fs::path>& files, int x,
                                      int y) {
  DragSource source(files);
  int sx = 0, sy = 0;
  ASSERT_NO_FATAL_FAILURE(press_on_source(pointer, source, sx, sy));
  // Beside the window's foot, under the drag source: nothing there takes a drop.
  constexpr int beside_x = source_x + 60, beside_y = 870;
  pointer.glide(sx, sy, beside_x, beside_y);
  {
    HeldStill busy(program);
    ASSERT_TRUE(busy.held()) << "the program could not be held still";
    // Into the window at its foot, below the point.
    constexpr int foot_y = 800;
    pointer.glide(beside_x, beside_y, x, foot_y);
    // Not a condition to wait for but a chance for a busy drag source to tell the window of this
    // place before the pointer moves on: where it does not, the drop is tested less, not wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pointer.glide(x, foot_y, x, y);
  }
  const auto accepted = source.wait_for("accepted", 60);
  pointer.button(1, false);
  ASSERT_TRUE(accepted) << "the window never took the drag";
  ASSERT_TRUE(source.wait_for("ended", 60)) << "the drag did not end";
}

// The Statements screen's list of import messages, as the tree holds it: each item's text.
std::vector<std::string> messages(pid_t program) {
  std::vector<std::string> out;
  for (const Node& n : find_all(program, [](const Node& n) { return n.role() == ATSPI_ROLE_LIST_ITEM; })) {
    std::string t = n.text();
    // An offer under a message (the layout report) is an object of its own inside the item.
    const std::string object = "\xEF\xBF\xBC";
    for (auto at = t.find(object); at != std::string::npos; at = t.find(object)) t.erase(at, object.size());
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
    out.push_back(t);
  }
  return out;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out.empty() ? " (none)" : out;
}

// Waits until the messages are `wanted` (each item begins with its line); answers what they were.
std::vector<std::string> wait_messages(pid_t program, VirtualScreen& screen, const std::vector<std::string>& wanted,
                                       const std::string& what, double limit = 120) {
  auto matches = [&](const std::vector<std::string>& got) {
    if (got.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (!got[i].starts_with(wanted[i])) return false;
    return true;
  };
  std::vector<std::string> got;
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    got = messages(program);
    if (matches(got)) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  screen.save_png(fs::path(SHOTS_DIR) / "drops" / (what + "-last.png"));
  ADD_FAILURE() << what << ": after " << limit << " s the messages are" << listed(got) << "\nnot" << listed(wanted);
  return got;
}

// The middle of the innermost object whose text holds `words`.
std::optional<std::pair<int, int>> middle_of_text(pid_t program, const std::string& words) {
  const auto holds = [&](const Node& n) { return n.text().find(words) != std::string::npos; };
  const auto found = wait_find(program, holds);
  if (!found) return std::nullopt;
  const auto all = find_all(program, holds);
  const Box b = all.empty() ? found.extents() : all.back().extents();
  if (b.empty()) return std::nullopt;
  return std::pair{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
}

// A point on the drop zone's words, left of its button "Choose files…" on the same line (the words
// themselves are not on the accessibility bus).
std::optional<std::pair<int, int>> on_the_drop_zone(pid_t program) {
  const Node button = wait_find(program, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…"));
  if (!button) return std::nullopt;
  const Box b = button.extents();
  if (b.empty() || b.x0 < 300) return std::nullopt;
  return std::pair{b.x0 - 200, (b.y0 + b.y1) / 2};
}

// The program users run on new records of its own, on its Statements screen, with the pointer and
// keys to drive it; its pictures go to `shots`.
class DropsAndMenu : public ::testing::Test {
 protected:
  void start(const std::string& pictures, std::vector<std::pair<std::string, std::string>> env = {}) {
    ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
    ASSERT_TRUE(keys.ok() && pointer.ok()) << "no display: run under xvfb-run";
    ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
    shots = fs::path(SHOTS_DIR) / pictures;
    std::error_code ec;
    fs::remove_all(shots, ec);
    env.emplace_back("VAULT_DIR", (scratch.dir / "vault").string());
    program.emplace(program_path(), env);
    ASSERT_GT(program->pid(), 0);
    pid = program->pid();
    ASSERT_NO_FATAL_FAILURE(first_run(keys, pid, shots));
  }

  VirtualScreen keys;
  Pointer pointer;
  window_test::TempFolder scratch{"corvelle-drops"};
  fs::path shots;
  std::optional<Program> program;  // ended before its records go
  pid_t pid = 0;
};

TEST_F(DropsAndMenu, FilesDroppedOnTheDropZoneAreImportedOneMessageEachAndNowhereElse) {
  ASSERT_NO_FATAL_FAILURE(start("drops"));
  const fs::path files = scratch.dir / "Downloads";
  fs::create_directories(files);
  const auto zone = on_the_drop_zone(pid);
  ASSERT_TRUE(zone) << "no drop zone on the Statements screen";
  const auto [zx, zy] = *zone;

  // One file; the zone's hover state pictured while it is over it.
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(pointer, {statement_csv(files, "september.csv", 9)}, zx, zy,
                                        [&] { keys.save_png(shots / "hovering.png"); }));
  wait_messages(pid, keys, {"september.csv: 1 statement, needs its balances."}, "one-file");
  keys.save_png(shots / "one-file.png");

  // Two at once, in their order.
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(
      pointer, {statement_csv(files, "october.csv", 10), statement_csv(files, "november.csv", 11)}, zx, zy));
  wait_messages(pid, keys,
                {"october.csv: 1 statement, needs its balances.", "november.csv: 1 statement, needs its balances."},
                "two-files");

  // Files that can't be imported, each with its own message: the window's reading of them says
  // what the page says of a file it can't read; the service answers the others.
  const fs::path folder = files / "Scans";
  fs::create_directories(folder);
  const fs::path gone = files / "moved.csv";
  fs::create_symlink(files / "not-there.csv", gone);
  const fs::path pipe = files / "pipe.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path empty = files / "empty.csv";
  std::ofstream(empty).close();
  const fs::path notes = files / "notes.txt";
  std::ofstream(notes) << "Remember to ask the bank for March.\n";
  const fs::path huge = files / "huge.csv";
  std::ofstream(huge).close();
  fs::resize_file(huge, 200'000'001);  // sparse: nothing is written
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(pointer, {folder, gone, pipe, empty, notes, huge}, zx, zy));
  const auto unreadable = wait_messages(
      pid, keys,
      {"Scans: this is a folder, not a statement. Choose or drop the files in it instead.",
       "moved.csv: the file isn't there any more.",
       "pipe.csv: the file couldn't be read. It may have changed since you chose it, or you may not have permission "
       "to read it.",
       "empty.csv: ", "notes.txt: ", "huge.csv: the file is too large to be a statement (over 200 MB)."},
      "unreadable");
  keys.save_png(shots / "unreadable.png");
  if (unreadable.size() == 6) {
    EXPECT_GT(unreadable[3].size(), std::string("empty.csv: ").size()) << "no reason for the empty file";
    EXPECT_NE(unreadable[4].find("couldn't read"), std::string::npos) << "a file of another type: " << unreadable[4];
  }

  // Dropped beside the zone, and on another screen: nothing is imported. The same file dropped on
  // the zone afterwards is new to the records.
  const fs::path december = statement_csv(files, "december.csv", 12);
  const auto heading = middle_of_text(pid, "Checked means the statement adds up");
  ASSERT_TRUE(heading);
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(pointer, {december}, heading->first, heading->second));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Budget"))) << "no Budget tab";
  ASSERT_TRUE(wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_HEADING && n.name() == "Budget"; }));
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(pointer, {december}, 700, 400));
  keys.save_png(shots / "dropped-on-budget.png");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Statements"))) << "no Statements tab";
  wait_messages(pid, keys,
                {"Scans: ", "moved.csv: ", "pipe.csv: ", "empty.csv: ", "notes.txt: ", "huge.csv: "},
                "after-drops-elsewhere", 30);
  const auto zone_again = on_the_drop_zone(pid);
  ASSERT_TRUE(zone_again);
  ASSERT_NO_FATAL_FAILURE(drag_and_drop(pointer, {december}, zone_again->first, zone_again->second));
  wait_messages(pid, keys, {"december.csv: 1 statement, needs its balances."}, "dropped-on-the-zone-at-last");
  keys.save_png(shots / "dropped-on-the-zone-at-last.png");

  // Dropped on the zone past a window too busy to follow the drag (as a loaded machine makes it
  // just after the records are made): the window knows only of a place on the way, at its foot,
  // and the files are imported all the same, where they were let go.
  ASSERT_NO_FATAL_FAILURE(drag_and_drop_past_a_busy_window(pointer, pid, {statement_csv(files, "january.csv", 1)},
                                                           zone_again->first, zone_again->second));
  wait_messages(pid, keys, {"january.csv: 1 statement, needs its balances."}, "dropped-past-a-busy-window");
}

// The program's file dialog, shown, as the tree holds it.
Node file_dialog(pid_t program, double limit) {
  return wait_find(program, [](const Node& n) {
    return (n.role() == ATSPI_ROLE_FILE_CHOOSER || (n.role() == ATSPI_ROLE_DIALOG && n.name() == "Select Files")) &&
           n.has(ATSPI_STATE_SHOWING);
  }, limit);
}

// Answers the file dialog that "Choose files…" showed from the keyboard, as a user who knows the
// path does: Control and L for its location field, the path typed, Return. Answers when Return
// was pressed (nothing where the dialog never showed the path).
std::optional<Clock::time_point> choose_in_dialog(VirtualScreen& keys, Pointer& pointer, pid_t program,
                                                  const fs::path& file, const fs::path& shots) {
  const Node dialog = file_dialog(program, 90);
  if (!dialog) {
    ADD_FAILURE() << "no file dialog shown for " << file;
    return std::nullopt;
  }
  // With no window manager, the keys go to the window under the pointer.
  const Box b = dialog.extents();
  if (!b.empty()) pointer.move((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
  const auto location = [](const Node& n) { return n.role() == ATSPI_ROLE_TEXT && inside_of(n, ATSPI_ROLE_FILE_CHOOSER); };
  Node field;
  for (int tries = 0; tries < 10 && !field; ++tries) {
    keys.controlled(XK_l);
    field = wait_focus(program, location, 6);
  }
  if (!field) {
    keys.save_png(shots / "no-location-field.png");
    ADD_FAILURE() << "Control and L gave the file dialog no location field";
    return std::nullopt;
  }
  keys.type_text(file.string());
  std::string typed;
  const auto start = Clock::now();
  while (seconds_since(start) < 60 && (typed = focused(program).text()) != file.string())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (typed != file.string()) {
    keys.save_png(shots / "typed-path.png");
    ADD_FAILURE() << "the dialog's location field holds '" << typed << "', not " << file;
    return std::nullopt;
  }
  keys.key(XK_Return);
  const auto chosen = Clock::now();
  while (seconds_since(chosen) < 60 && file_dialog(program, 0.1))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (file_dialog(program, 0.1)) {
    keys.save_png(shots / "dialog-stayed.png");
    ADD_FAILURE() << "the file dialog stayed after Return on " << file;
    return std::nullopt;
  }
  return chosen;
}

// Chosen in the file dialog, files that are none are refused at once.
class ChosenFiles : public DropsAndMenu {};

TEST_F(ChosenFiles, WhatIsNoRegularFileIsRefusedAtOnceAndThePageGoesOnAnsweringKeys) {
  ASSERT_NO_FATAL_FAILURE(start("chosen"));
  const fs::path files = scratch.dir / "Downloads";
  fs::create_directories(files);
  const fs::path pipe = files / "pipe.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string unreadable =
      ": the file couldn't be read. It may have changed since you chose it, or you may not have permission to read it.";
  const auto choose_files = named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…");

  // A pipe nobody writes into: a read of it would wait for ever.
  ASSERT_TRUE(press_found(pid, choose_files)) << "no button \"Choose files…\"";
  const auto pipe_chosen = choose_in_dialog(keys, pointer, pid, pipe, shots);
  ASSERT_TRUE(pipe_chosen);
  wait_messages(pid, keys, {"pipe.csv" + unreadable}, "chosen-pipe", 60);
  std::printf("[chosen] the pipe's message shown %.2f s after Return in the dialog\n", seconds_since(*pipe_chosen));
  keys.save_png(shots / "pipe.png");

  // The page answers keys meanwhile: Return on the button, which has the focus again, shows the
  // dialog. A device chosen there is no folder.
  ASSERT_TRUE(wait_focus(pid, choose_files, 60)) << "the focus did not come back to \"Choose files…\"";
  keys.key(XK_Return);
  const auto zero_chosen = choose_in_dialog(keys, pointer, pid, "/dev/zero", shots);
  ASSERT_TRUE(zero_chosen);
  const auto zero = wait_messages(pid, keys, {"zero" + unreadable}, "chosen-device", 60);
  std::printf("[chosen] /dev/zero's message shown %.2f s after Return in the dialog\n", seconds_since(*zero_chosen));
  for (const auto& line : zero) EXPECT_EQ(line.find("folder"), std::string::npos) << line;
  keys.save_png(shots / "device.png");

  // A statement chosen after them goes in as ever.
  ASSERT_TRUE(wait_focus(pid, choose_files, 60)) << "the focus did not come back to \"Choose files…\"";
  keys.key(XK_Return);
  ASSERT_TRUE(choose_in_dialog(keys, pointer, pid, statement_csv(files, "october.csv", 10), shots));
  wait_messages(pid, keys, {"october.csv: 1 statement, needs its balances."}, "chosen-statement");
  keys.save_png(shots / "statement.png");
}

// The file dialogs, to open and to save: the first opens in the desktop's documents folder (here
// one of a name of its own, as the desktop's folder list names it), not in the folder the program
// was started from; a later one where the user last opened or saved a file. A name typed without
// its extension is saved with it. A save into the records folder is refused in words, and the
// dialog shown again; nothing is written there.
class SavedFiles : public DropsAndMenu {
 protected:
  // A program whose desktop names `documents` (made here) as the documents folder.
  void start_with_documents(const fs::path& documents) {
    const fs::path config = scratch.dir / "config";
    fs::create_directories(documents);
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
    ASSERT_NE(fs::current_path(), documents);
    ASSERT_NO_FATAL_FAILURE(start("saved", {{"XDG_CONFIG_HOME", config.string()}}));
  }

  // In the save dialog shown, types `typed` in place of the name it suggests, as a user does, and
  // presses Return.
  bool answer_save_dialog(const std::string& typed) {
    const Node dialog = file_dialog(pid, 90);
    if (!dialog) {
      ADD_FAILURE() << "no save dialog shown";
      return false;
    }
    // With no window manager, the keys go to the window under the pointer.
    const Box b = dialog.extents();
    if (!b.empty()) pointer.move((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    // The dialog's name field has the keyboard, the suggested name in it.
    const auto name_field = [](const Node& n) { return n.role() == ATSPI_ROLE_TEXT && inside_of(n, ATSPI_ROLE_FILE_CHOOSER); };
    if (!wait_focus(pid, name_field, 60)) {
      ADD_FAILURE() << "the save dialog's name field has no keyboard";
      return false;
    }
    keys.controlled(XK_a);
    keys.type_text(typed);
    std::string held;
    const auto start_typing = Clock::now();
    while (seconds_since(start_typing) < 60 && (held = focused(pid).text()) != typed)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (held != typed) {
      keys.save_png(shots / "typed-name.png");
      ADD_FAILURE() << "the name field holds '" << held << "', not '" << typed << "'";
      return false;
    }
    keys.key(XK_Return);
    return true;
  }

  // The path the screen says the file was saved to, once it says so (`said` and the path, other
  // than `before`).
  std::optional<fs::path> saved_to(const std::string& said, const std::string& before) {
    const Node status = wait_find(pid, [&](const Node& n) {
      const std::string t = n.text();
      return t.starts_with(said) && t != before;
    }, 120);
    if (!status) {
      keys.save_png(shots / "not-saved.png");
      ADD_FAILURE() << "no word of the file saved";
      return std::nullopt;
    }
    return fs::path(status.text().substr(said.size()));
  }

  // Presses `button`, answers its save dialog with `typed`; answers the path the screen then says
  // the file was saved to.
  std::optional<fs::path> save_as(const std::string& button, const std::string& typed, const std::string& said,
                                  const std::string& before) {
    if (!press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, button))) {
      ADD_FAILURE() << "no button \"" << button << "\"";
      return std::nullopt;
    }
    if (!answer_save_dialog(typed)) return std::nullopt;
    return saved_to(said, before);
  }

  // "Choose files…" on the Statements screen, answered with a bare file name typed in the dialog's
  // location field: the dialog takes it from the folder it shows, so the statement is imported only
  // where the dialog opened in the folder that holds it. Answers the message about it.
  std::string choose_by_name(const std::string& name, const std::string& typed = "") {
    EXPECT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Statements"))) << "no Statements tab";
    EXPECT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…"))) << "no button \"Choose files…\"";
    if (!choose_in_dialog(keys, pointer, pid, typed.empty() ? name : typed, shots)) return "";
    const Node message = wait_find(pid, [&](const Node& n) {
      return n.role() == ATSPI_ROLE_LIST_ITEM && n.text().starts_with(name + ":");
    }, 60);
    return message ? message.text() : "";
  }
};

TEST_F(SavedFiles, TheSaveDialogOpensInDocumentsThenWhereTheUserSavedAndANameTypedGetsItsExtension) {
  const fs::path documents = scratch.dir / "Papers";
  const fs::path started_in = fs::current_path();
  ASSERT_NO_FATAL_FAILURE(start_with_documents(documents));
  fs::create_directories(documents / "bank");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup"))) << "no Backup tab";

  const auto first = save_as("Export CSV…", "household", "CSV export saved to ", "");
  ASSERT_TRUE(first);
  std::printf("[saved] the first save dialog opened in %s; the file landed at %s (the program was started in %s)\n",
              first->parent_path().c_str(), first->c_str(), started_in.c_str());
  EXPECT_EQ(*first, documents / "household.csv");
  EXPECT_TRUE(fs::is_regular_file(documents / "household.csv"));
  for (const char* name : {"household", "household.csv"}) EXPECT_FALSE(fs::exists(started_in / name)) << name;

  // Saved into a folder inside it, the next dialog opens there.
  const auto second = save_as("Export PDF…", "bank/statements", "PDF export saved to ", "");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, documents / "bank" / "statements.pdf");
  const auto third = save_as("Export CSV…", "again", "CSV export saved to ", "CSV export saved to " + first->string());
  ASSERT_TRUE(third);
  std::printf("[saved] after a save into %s, the next save dialog opened in %s\n", second->parent_path().c_str(),
              third->parent_path().c_str());
  EXPECT_EQ(*third, documents / "bank" / "again.csv");
  keys.save_png(shots / "saved.png");
}

// "Choose files…" opens where the user's files are: the documents folder at first, then the folder
// of the last save, then that of the files last chosen.
TEST_F(SavedFiles, ChooseFilesOpensInDocumentsThenWhereTheUserLastSavedOrOpened) {
  const fs::path documents = scratch.dir / "Papers";
  ASSERT_NO_FATAL_FAILURE(start_with_documents(documents));
  const fs::path bank = documents / "bank", downloads = scratch.dir / "Downloads";
  fs::create_directories(bank);
  fs::create_directories(downloads);
  statement_csv(documents, "september.csv", 9);
  statement_csv(bank, "october.csv", 10);
  statement_csv(downloads, "november.csv", 11);
  statement_csv(downloads, "december.csv", 12);

  EXPECT_EQ(choose_by_name("september.csv"), "september.csv: 1 statement, needs its balances.")
      << "the first open dialog did not open in the documents folder";
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup"))) << "no Backup tab";
  const auto saved = save_as("Export CSV…", "bank/household", "CSV export saved to ", "");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, bank / "household.csv");
  EXPECT_EQ(choose_by_name("october.csv"), "october.csv: 1 statement, needs its balances.")
      << "after a save into " << bank << " the open dialog did not open there";
  // A file chosen elsewhere by its whole path: the next dialog opens in its folder.
  EXPECT_EQ(choose_by_name("november.csv", (downloads / "november.csv").string()),
            "november.csv: 1 statement, needs its balances.");
  EXPECT_EQ(choose_by_name("december.csv"), "december.csv: 1 statement, needs its balances.")
      << "after a file chosen in " << downloads << " the open dialog did not open there";
  keys.save_png(shots / "chosen-by-name.png");
}

// What a folder holds, its files' names and sizes, every level down.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(e.path(), folder).string() +
                  (e.is_regular_file() ? " " + std::to_string(e.file_size()) : ""));
  std::ranges::sort(out);
  return out;
}

// The folder the file dialog shown is in, as its path bar tells it: the names of its buttons up
// to the pressed one, joined ("" where no dialog is shown).
std::string dialog_folder(pid_t program) {
  const Node dialog = file_dialog(program, 90);
  if (!dialog) return "";
  std::string out;
  for (int tries = 0; tries < 50 && out.empty(); ++tries) {
    std::string path;
    for (const Node& b : find_all(program, [](const Node& n) {
           return n.role() == ATSPI_ROLE_TOGGLE_BUTTON && inside_of(n, ATSPI_ROLE_FILE_CHOOSER);
         })) {
      path += (path.empty() || path == "/" ? "" : "/") + b.name();
      if (b.has(ATSPI_STATE_CHECKED)) {
        out = path;
        break;
      }
    }
    if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return out.empty() ? "(no folder pressed in the path bar)" : out;
}

// Where each file dialog opens, for the record: the program started in the folder that
// CORVELLE_MEASURE_CWD names ("home": the home folder, as the desktop entry starts it), its
// documents folder a folder of its own. The restore dialog and the records folder's (on the
// first screen, before any records), then "Choose files…" and a save dialog before any save, after
// a save into the documents folder and after one elsewhere. With CORVELLE_MEASURE_TYPED set, a
// whole path typed into each open dialog instead ("choose": into "Choose files…" alone), and
// whether one Return answered it. Run by hand with --gtest_also_run_disabled_tests.
TEST_F(SavedFiles, DISABLED_MeasureWhereTheDialogsOpen) {
  const char* cwd = getenv("CORVELLE_MEASURE_CWD");
  if (cwd) {
    ASSERT_EQ(chdir(std::string(cwd) == "home" ? getenv("HOME") : cwd), 0);
  }
  std::printf("[measure] the program started in %s\n", fs::current_path().c_str());
  const fs::path documents = scratch.dir / "Papers", elsewhere = scratch.dir / "usb";
  const fs::path config = scratch.dir / "config";
  fs::create_directories(documents);
  fs::create_directories(elsewhere);
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
  std::printf("[measure] documents: %s; elsewhere: %s\n", documents.c_str(), elsewhere.c_str());
  shots = fs::path(SHOTS_DIR) / "measure";
  program.emplace(program_path(), std::vector<std::pair<std::string, std::string>>{
                                      {"XDG_CONFIG_HOME", config.string()}, {"VAULT_DIR", (scratch.dir / "vault").string()}});
  pid = program->pid();
  const auto cancel = [&] {
    const Node d = file_dialog(pid, 30);
    const Box b = d ? d.extents() : Box{};
    if (!b.empty()) pointer.move((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    keys.key(XK_Escape);
    for (const auto start = Clock::now(); file_dialog(pid, 0.1) && seconds_since(start) < 30;)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  const auto choose_files = [&](const std::string& when) {
    ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Statements")));
    ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…")));
    std::printf("[measure] \"Choose files…\" %s opened in %s\n", when.c_str(), dialog_folder(pid).c_str());
    cancel();
  };

  // The first screen: "Restore from a backup…", its form filled from the keyboard.
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"), 90));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Restore from a backup…")));
  const Node code = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name().starts_with("Recovery code"); });
  ASSERT_TRUE(code);
  const Box cb = code.extents();
  pointer.click((cb.x0 + cb.x1) / 2, (cb.y0 + cb.y1) / 2);
  keys.type_text("AAAAA-AAAAA-AAAAA-AAAAA-AAAAA");
  keys.key(XK_Tab);
  keys.type_text("a long new passphrase");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose backup file and restore")));
  std::printf("[measure] \"Restore from a backup…\" opened in %s\n", dialog_folder(pid).c_str());
  keys.save_png(shots / "restore-dialog.png");
  // A whole path typed (Control+L, the path, one Return): whether the dialog answered.
  const char* typing_in = getenv("CORVELLE_MEASURE_TYPED");
  const bool typing = typing_in != nullptr;
  // "choose": in "Choose files…" alone, the first screen's dialogs cancelled.
  const bool typing_first = typing && std::string(typing_in) != "choose";
  const auto typed = [&](const std::string& dialog, const fs::path& path) {
    const Node d = file_dialog(pid, 30);
    const Box b = d ? d.extents() : Box{};
    if (!b.empty()) pointer.move((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    const auto location = [](const Node& n) { return n.role() == ATSPI_ROLE_TEXT && inside_of(n, ATSPI_ROLE_FILE_CHOOSER); };
    Node field;
    for (int tries = 0; tries < 10 && !field; ++tries) {
      keys.controlled(XK_l);
      field = wait_focus(pid, location, 6);
    }
    keys.type_text(path.string());
    for (const auto start = Clock::now(); seconds_since(start) < 30 && focused(pid).text() != path.string();)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keys.key(XK_Return);
    const auto pressed = Clock::now();
    while (seconds_since(pressed) < 10 && file_dialog(pid, 0.1)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool answered = !file_dialog(pid, 0.1);
    std::printf("[measure] %s, %s typed and one Return: %s\n", dialog.c_str(), path.c_str(),
                answered ? "answered" : "the dialog stayed");
    if (!answered) cancel();
  };
  if (typing_first) {
    std::ofstream(elsewhere / "old.corvelle") << "not a backup\n";
    typed("\"Restore from a backup…\"", elsewhere / "old.corvelle");
  } else {
    cancel();
  }
  // The form closed; the records folder's dialog, its passphrase typed.
  keys.key(XK_Escape);
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Open records from another folder…")));
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_PASSWORD_TEXT && n.name().starts_with("The passphrase for those records"); }, 30));
  keys.type_text("a long new passphrase");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose folder and open")));
  std::printf("[measure] \"Open records from another folder…\" opened in %s\n", dialog_folder(pid).c_str());
  keys.save_png(shots / "records-folder-dialog.png");
  if (typing_first) {
    fs::create_directories(elsewhere / "records");
    typed("\"Open records from another folder…\"", elsewhere / "records");
  } else {
    cancel();
  }
  // The form closed, the first field clicked: the records made as ever.
  keys.key(XK_Escape);
  const Node first = wait_find(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"));
  ASSERT_TRUE(first);
  const Box fb = first.extents();
  pointer.click((fb.x0 + fb.x1) / 2, (fb.y0 + fb.y1) / 2);
  ASSERT_NO_FATAL_FAILURE(first_run(keys, pid, shots));

  if (typing) {
    ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Statements")));
    ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Choose files…")));
    typed("\"Choose files…\"", statement_csv(elsewhere, "october.csv", 10));
    keys.save_png(shots / "typed-choose-files.png");
    return;
  }
  choose_files("before any save");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup")));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Export CSV…")));
  std::printf("[measure] \"Export CSV…\" before any save opened in %s\n", dialog_folder(pid).c_str());
  ASSERT_TRUE(answer_save_dialog((documents / "household").string()));
  const auto in_documents = saved_to("CSV export saved to ", "");
  std::printf("[measure] saved to %s\n", in_documents ? in_documents->c_str() : "(nothing)");
  choose_files("after a save into the documents folder");
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup")));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Export CSV…")));
  std::printf("[measure] \"Export CSV…\" after a save into the documents folder opened in %s\n",
              dialog_folder(pid).c_str());
  ASSERT_TRUE(answer_save_dialog((elsewhere / "household").string()));
  const auto outside = saved_to("CSV export saved to ", in_documents ? "CSV export saved to " + in_documents->string() : "");
  std::printf("[measure] saved to %s\n", outside ? outside->c_str() : "(nothing)");
  choose_files("after a save elsewhere");

  // A save typed into the records folder.
  const fs::path records = scratch.dir / "vault";
  const auto before = listing(records);
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup")));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Export PDF…")));
  ASSERT_TRUE(answer_save_dialog((records / "statements").string()));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  keys.save_png(shots / "into-the-records.png");
  const auto after = listing(records);
  std::string b, a;
  for (const auto& l : before) b += "\n    " + l;
  for (const auto& l : after) a += "\n    " + l;
  std::printf("[measure] the records folder before the save into it:%s\n  after:%s\n", b.c_str(), a.c_str());
  const Node alert = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ALERT; }, 5);
  std::printf("[measure] a message shown: %s\n", alert ? "yes" : "no");
}

// A save typed into the records folder: the message says to choose a folder outside them, the save
// dialog is shown again once it is closed, and what is then chosen is saved; the records folder
// holds what it held.
TEST_F(SavedFiles, ASaveIntoTheRecordsIsRefusedAndTheDialogShownAgain) {
  const fs::path documents = scratch.dir / "Papers";
  ASSERT_NO_FATAL_FAILURE(start_with_documents(documents));
  const fs::path records = scratch.dir / "vault";
  const auto before = listing(records);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Backup"))) << "no Backup tab";
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PUSH_BUTTON, "Export PDF…"))) << "no button \"Export PDF…\"";
  ASSERT_TRUE(answer_save_dialog((records / "statements").string()));

  const std::string words = "Choose a folder outside your records: Corvelle keeps only its own encrypted files there.";
  const Node message = wait_find(pid, [&](const Node& n) {
    return n.role() == ATSPI_ROLE_ALERT && n.has(ATSPI_STATE_SHOWING);
  }, 60);
  ASSERT_TRUE(message) << "no message after a save into the records folder";
  const Node said = wait_find(pid, [&](const Node& n) { return n.name() == words || n.text() == words; }, 10);
  EXPECT_TRUE(said) << "the message does not say '" << words << "'";
  keys.save_png(shots / "refused.png");
  std::printf("[saved] the records folder before the save: %zu entries, after the refusal: %zu\n", before.size(),
              listing(records).size());
  // Closed from the keyboard, its OK button having it.
  const Box b = message.extents();
  if (!b.empty()) pointer.move((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PUSH_BUTTON, "OK"), 30)) << "the message's OK has no keyboard";
  keys.key(XK_Return);

  // The dialog again, where dialogs start; the name typed there is saved outside.
  ASSERT_TRUE(answer_save_dialog("statements"));
  const auto saved = saved_to("PDF export saved to ", "");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, documents / "statements.pdf");
  EXPECT_EQ(listing(records), before);
  EXPECT_FALSE(fs::exists(records / "statements.pdf"));
  keys.save_png(shots / "saved-outside.png");
}

// The names of the menu items on screen now.
std::vector<std::string> menu_items(pid_t program) {
  std::vector<std::string> out;
  for (const Node& n : find_all(program, [](const Node& n) {
         return (n.role() == ATSPI_ROLE_MENU_ITEM || n.role() == ATSPI_ROLE_CHECK_MENU_ITEM ||
                 n.role() == ATSPI_ROLE_RADIO_MENU_ITEM) &&
                n.has(ATSPI_STATE_SHOWING) && !inside_of(n, ATSPI_ROLE_DOCUMENT_WEB);
       }))
    out.push_back(n.name());
  return out;
}

// Waits for a context menu; answers its items (none when no menu came in `limit` seconds).
std::vector<std::string> wait_menu(pid_t program, double limit = 60) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    auto items = menu_items(program);
    if (!items.empty()) return items;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Closes the menu with Escape and waits until it has gone.
void close_menu(VirtualScreen& keys, pid_t program) {
  keys.key(XK_Escape);
  const auto start = Clock::now();
  while (!menu_items(program).empty() && seconds_since(start) < 30)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(menu_items(program).empty()) << "the menu stayed after Escape";
}

TEST_F(DropsAndMenu, TheContextMenuHoldsEditingItemsOnlyAndNoneOfABrowsers) {
  ASSERT_NO_FATAL_FAILURE(start("menu"));
  ASSERT_TRUE(press_found(pid, named(ATSPI_ROLE_PAGE_TAB, "Accounts"))) << "no Accounts tab";
  const Node field = wait_find(pid, [](const Node& n) {
    return n.role() == ATSPI_ROLE_ENTRY && (n.name() == "Name" || n.name().starts_with("Name "));
  });
  ASSERT_TRUE(field) << "no Name field on the Accounts screen";
  const Box at = field.extents();
  const int fx = (at.x0 + at.x1) / 2, fy = (at.y0 + at.y1) / 2;
  const std::set<std::string> editing = {"Cut", "Copy", "Paste", "Delete", "Select All"};
  auto expect_editing_menu = [&](const std::vector<std::string>& items, const std::string& how) {
    std::string all;
    for (const auto& i : items) all += " '" + i + "'";
    EXPECT_NE(std::ranges::find(items, "Paste"), items.end()) << how << ": no Paste among" << all;
    for (const auto& i : items)
      EXPECT_TRUE(editing.contains(i)) << how << ": '" << i << "' is no editing item; the menu:" << all;
  };

  // On the page's text, nothing selected: a browser's menu would hold Back and Reload; none comes.
  const auto words = middle_of_text(pid, "Name your accounts in your own words");
  ASSERT_TRUE(words);
  pointer.click(words->first, words->second, 3);
  const auto nothing = wait_menu(pid, 5);
  EXPECT_TRUE(nothing.empty()) << "a menu on the page's text, with " << nothing.size() << " items, the first '"
                               << (nothing.empty() ? "" : nothing.front()) << "'";
  if (!nothing.empty()) {
    ASSERT_NO_FATAL_FAILURE(close_menu(keys, pid));
  }

  // A right click in the text field.
  pointer.click(fx, fy, 3);
  const auto clicked = wait_menu(pid);
  keys.save_png(shots / "field-right-click.png");
  ASSERT_FALSE(clicked.empty()) << "no context menu in the text field";
  expect_editing_menu(clicked, "right click in the field");
  ASSERT_NO_FATAL_FAILURE(close_menu(keys, pid));

  // Shift+F10 in the field, which has the keyboard focus.
  pointer.click(fx, fy);
  ASSERT_TRUE(wait_focus(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY; }));
  keys.type("joint");
  keys.shifted(XK_F10);
  const auto keyed = wait_menu(pid);
  keys.save_png(shots / "field-shift-f10.png");
  ASSERT_FALSE(keyed.empty()) << "no context menu from Shift+F10 in the text field";
  expect_editing_menu(keyed, "Shift+F10 in the field");
  ASSERT_NO_FATAL_FAILURE(close_menu(keys, pid));

  // Selected text on the page (a word, double-clicked): Copy alone.
  pointer.click(words->first, words->second);
  pointer.click(words->first, words->second);
  pointer.click(words->first, words->second, 3);
  const auto selected = wait_menu(pid);
  keys.save_png(shots / "selected-text.png");
  EXPECT_EQ(selected, std::vector<std::string>{"Copy"});
  if (!selected.empty()) {
    ASSERT_NO_FATAL_FAILURE(close_menu(keys, pid));
  }
}

}  // namespace
