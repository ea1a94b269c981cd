// The virtual display as a user meets the window program that runs on it: its picture, taken as
// often as a test needs, compared frame by frame; keys and clicks sent through the X server's test
// extension (XTest), as a person's would be; and the program itself, started in a process group
// of its own and ended with everything it started. For tests that drive the program from outside
// it, under run-with-display (GTK opens the window unmanaged at the top-left corner, 1280 x 820).
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace x_display {

constexpr int width = 1280;
constexpr int height = 820;
// Every 4th pixel of every 4th row: enough to see text, cheap to compare.
constexpr int step = 4;
constexpr int columns = width / step;
constexpr int rows = height / step;

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A rectangle of the screen, in pixels.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The screen's samples at one moment.
struct Frame {
  Clock::time_point at;
  std::vector<std::uint32_t> samples;  // rows x columns, 0x00RRGGBB
};

// How many samples of `a` and `b` differ, outside `mask` and `mask2`.
inline std::size_t differing(const Frame& a, const Frame& b, const Box& mask = {}, const Box& mask2 = {}) {
  if (a.samples.size() != b.samples.size()) return a.samples.size() + b.samples.size();
  std::size_t n = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns + c;
      if (a.samples[i] != b.samples[i] && !mask.holds(c * step, r * step) && !mask2.holds(c * step, r * step)) ++n;
    }
  return n;
}

// The same screen, but for at most a thousandth of its samples outside `mask` (a caret that
// blinks, a button's shade while it works).
inline bool alike(const Frame& a, const Frame& b, const Box& mask = {}, const Box& mask2 = {}) {
  return !a.samples.empty() && differing(a, b, mask, mask2) * 1000 <= a.samples.size();
}

// One colour (nearly) all over: a window with nothing drawn in it, or no window.
inline bool blank(const Frame& f) {
  std::map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t v : f.samples) ++counts[v];
  std::size_t top = 0;
  for (const auto& [colour, n] : counts) top = std::max(top, n);
  return !f.samples.empty() && top * 100 >= f.samples.size() * 99;
}

// Where `a` and `b` differ, in pixels (empty where they do not).
inline Box changed(const Frame& a, const Frame& b) {
  Box box{width, height, 0, 0};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns + c;
      if (a.samples[i] == b.samples[i]) continue;
      box.x0 = std::min(box.x0, c * step);
      box.y0 = std::min(box.y0, r * step);
      box.x1 = std::max(box.x1, (c + 1) * step);
      box.y1 = std::max(box.y1, (r + 1) * step);
    }
  return box.empty() ? Box{} : box;
}

// The frame's samples as a small PNG file (a quarter of the screen's size), for a person to look
// at afterwards.
inline bool save_samples_png(const Frame& f, const std::filesystem::path& file) {
  if (f.samples.size() != static_cast<std::size_t>(rows) * columns) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, columns, rows);
  guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::uint32_t v = f.samples[static_cast<std::size_t>(r) * columns + c];
      guchar* p = px + r * stride + c * 3;
      p[0] = static_cast<guchar>((v >> 16) & 0xFF);
      p[1] = static_cast<guchar>((v >> 8) & 0xFF);
      p[2] = static_cast<guchar>(v & 0xFF);
    }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

class VirtualScreen {
 public:
  VirtualScreen() : display_(XOpenDisplay(nullptr)) {
    if (display_) root_ = DefaultRootWindow(display_);
  }
  ~VirtualScreen() {
    if (display_) XCloseDisplay(display_);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ok() const { return display_ != nullptr; }

  Frame grab() {
    Frame f{Clock::now(), {}};
    XImage* image = XGetImage(display_, root_, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return f;
    f.samples.reserve(static_cast<std::size_t>(rows) * columns);
    for (int y = 0; y < rows * step; y += step)
      for (int x = 0; x < columns * step; x += step)
        f.samples.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return f;
  }

  // The whole screen (the window's first size of it, at the top left), or `part` of it, as a PNG
  // file, for a person to look at.
  bool save_png(const std::filesystem::path& file, const Box& part = {0, 0, width, height}) {
    const int w = part.x1 - part.x0, h = part.y1 - part.y0;
    if (w <= 0 || h <= 0) return false;
    XImage* image = XGetImage(display_, root_, part.x0, part.y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    guchar* px = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long v = XGetPixel(image, x, y);
        guchar* p = px + y * stride + x * 3;
        p[0] = static_cast<guchar>((v >> 16) & 0xFF);
        p[1] = static_cast<guchar>((v >> 8) & 0xFF);
        p[2] = static_cast<guchar>(v & 0xFF);
      }
    XDestroyImage(image);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
  }

  // Types `text` (letters, digits and blanks) and sends it at once.
  void type(std::string_view text) {
    for (char c : text) press(c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str()));
    XFlush(display_);
  }
  void key(KeySym sym) {
    press(sym);
    XFlush(display_);
  }
  // `sym` with Shift held, as a keyboard sends it: Shift and Tab give the keysym ISO_Left_Tab.
  void shifted(KeySym sym) { held_with(XK_Shift_L, sym); }
  // `sym` with Control held (Control and L: a file dialog's field for a typed path).
  void controlled(KeySym sym) { held_with(XK_Control_L, sym); }
  // Types `text` of any printable ASCII characters (a path, say), each with Shift held where the
  // keyboard's map gives it only so, and sends it at once.
  void type_text(std::string_view text) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (char c : text) {
      // A printable ASCII character's keysym is its code.
      const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(display_, sym);
      const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
      if (shifted) XTestFakeKeyEvent(display_, shift, True, 0);
      press(sym);
      if (shifted) XTestFakeKeyEvent(display_, shift, False, 0);
    }
    XFlush(display_);
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
  }

 private:
  void press(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
  }
  void held_with(KeySym modifier, KeySym sym) {
    const KeyCode held = XKeysymToKeycode(display_, modifier);
    XTestFakeKeyEvent(display_, held, True, 0);
    press(sym);
    XTestFakeKeyEvent(display_, held, False, 0);
    XFlush(display_);
  }

  Display* display_;
  Window root_ = 0;
};

// Grabs frames until one that is not blank has stayed alike for `settle` seconds (and, when
// `other_than` is given, is not alike it); answers it, or nothing after `limit` seconds.
inline std::optional<Frame> wait_settled(VirtualScreen& screen, double settle = 1.5, double limit = 90,
                                         const Frame* other_than = nullptr) {
  const auto start = Clock::now();
  Frame last = screen.grab();
  auto since = last.at;
  while (seconds_since(start) < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    Frame f = screen.grab();
    if (!alike(f, last)) {
      last = std::move(f);
      since = last.at;
    } else if (std::chrono::duration<double>(f.at - since).count() > settle && !blank(f) &&
               !(other_than && alike(f, *other_than))) {
      return f;
    }
  }
  return std::nullopt;
}

// Grabs frames until one is alike `reference` (outside `mask`); answers it, or nothing after
// `limit` seconds.
inline std::optional<Frame> wait_for(VirtualScreen& screen, const Frame& reference, const Box& mask = {},
                                     double limit = 60) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    Frame f = screen.grab();
    if (alike(f, reference, mask)) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// A program run as a user runs it, with `args`, in a process group of its own with the environment
// of this process and `env` over it; ended, with all it started, when let go.
class Program {
 public:
  Program(const std::string& path, const std::vector<std::pair<std::string, std::string>>& env,
          const std::vector<std::string>& args = {}) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const bool replaced = std::ranges::any_of(env, [&](const auto& kv) {
        return entry.starts_with(kv.first + "=");
      });
      if (!replaced) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&pid_, path.c_str(), nullptr, &attr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawnattr_destroy(&attr);
  }
  ~Program() { stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // WebKit's processes, in the same group, go with it.
    for (int i = 0; i < 100 && kill(-pid_, 0) == 0; ++i) {
      kill(-pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// The program under test: the one users run, as built beside the test (PROGRAM_PATH), or
// another build of it that CORVELLE_PROGRAM names; the passphrase its records are made with;
// and where "Lock" is, at the foot of the side bar of the window at its default size.
inline std::string program_path() {
  const char* other = getenv("CORVELLE_PROGRAM");
  return other ? other : PROGRAM_PATH;
}
inline const std::string passphrase = "quiet lantern orchard 7291 tide";
constexpr int lock_x = 120, lock_y = 782;

}  // namespace x_display
