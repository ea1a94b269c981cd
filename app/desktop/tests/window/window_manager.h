// A window manager, as on a desktop, for the tests that need one: it frames and places the
// program's window and its dialogs, gives the keyboard to the window shown last and back to the
// program's window when a dialog closes, and resizes the window when asked. (Without one, the
// keyboard follows the pointer and a dialog gets no keys of its own.)
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "x_display.h"

namespace window_manager {

// Whether a window manager runs on `display` (it names its own window on the root window).
inline bool runs(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &left, &data) == Success &&
                     items == 1;
  if (data) XFree(data);
  return found;
}

inline std::string on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return (std::filesystem::path(dir) / name).string();
  return "";
}

// Starts openbox in `wm` and waits until it manages the screen, before the program starts (a
// window mapped earlier is left unmanaged). Answers what went wrong, or nothing.
inline std::string start(std::optional<x_display::Program>& wm) {
  const std::string openbox = on_path("openbox");
  if (openbox.empty()) return "no window manager: install openbox (scripts/install-deps --test)";
  wm.emplace(openbox, std::vector<std::pair<std::string, std::string>>{});
  if (wm->pid() <= 0) return "openbox did not start";
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "no display";
  bool managing = false;
  for (const auto start = x_display::Clock::now(); !managing && x_display::seconds_since(start) < 60;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    managing = runs(display);
  XCloseDisplay(display);
  return managing ? "" : "the window manager did not start";
}

}  // namespace window_manager
