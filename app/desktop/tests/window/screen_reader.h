// What a screen reader finds of the window program on the desktop's accessibility bus (AT-SPI):
// its documents, the object that has the focus and how many characters it holds, and the page's
// headings. Tests decide from this what is on screen, and keep the frames they saw meanwhile, so
// that a wait that gives up says what it waited for and shows what there was. Run under a D-Bus
// session of its own (dbus-run-session), with the accessibility bridge on.
#pragma once

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_display.h"

namespace screen_reader {

using x_display::Clock;
using x_display::Frame;
using x_display::seconds_since;

// What the program's part of the tree held at one look.
struct Look {
  bool found = false;  // the program is on the desktop
  // Every call of the look was answered. A busy program may leave one unanswered for longer than
  // the bus waits (0.8 s), and the look then lacks what that call would have found: such a look
  // tells nothing, and is taken again.
  bool whole = true;
  std::vector<std::string> documents;  // each web document's name
  std::vector<std::string> focused;    // each object that says it has the focus while nothing
                                       // inside it does: "role 'name'"
  std::vector<std::pair<std::string, std::string>> focused_parts;  // the same: role, name
  int focused_length = -1;             // the characters of the (one) focused object's text
  std::vector<std::string> headings;   // each heading's name

  bool has_heading(const std::string& name) const {
    for (const auto& h : headings)
      if (h == name) return true;
    return false;
  }
  // Exactly one object has the focus: one of `role` (e.g. "password text") labelled `label`. (A
  // field's name is its label's text, followed by what the field holds.)
  bool focus_on(const std::string& role, const std::string& label) const {
    if (focused_parts.size() != 1) return false;
    const auto& [r, name] = focused_parts.front();
    return r == role && (name == label || name.starts_with(label + " "));
  }
  std::string summary() const {
    if (!found) return whole ? "the program is not on the accessibility bus" : "the bus did not answer";
    std::ostringstream out;
    out << documents.size() << " documents (";
    for (const auto& d : documents) out << "'" << d << "' ";
    out << "), focused:";
    for (const auto& f : focused) out << " " << f << ";";
    if (focused_length >= 0) out << " holding " << focused_length << " characters";
    out << ", headings:";
    for (const auto& h : headings) out << " '" << h << "'";
    if (!whole) out << " (some calls unanswered)";
    return out.str();
  }
};

namespace detail {

inline std::string text_of(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Notes a call the bus left unanswered.
inline void answered(GError*& error, Look& look) {
  if (!error) return;
  look.whole = false;
  g_clear_error(&error);
}

// Answers whether `object` or anything inside it says it has the focus.
inline bool walk(AtspiAccessible* object, int depth, Look& look) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  answered(error, look);
  const std::string name = text_of(atspi_accessible_get_name(object, &error));
  answered(error, look);
  if (role == ATSPI_ROLE_DOCUMENT_WEB) look.documents.push_back(name);
  if (role == ATSPI_ROLE_HEADING) look.headings.push_back(name);
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) look.whole = false;
  const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
  if (states) g_object_unref(states);
  bool inside = false;
  gint n = 0;
  if (depth < 60) {
    n = atspi_accessible_get_child_count(object, &error);
    answered(error, look);
  }
  for (gint i = 0; i < n && i < 400; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
    answered(error, look);
    if (!child) continue;
    inside = walk(child, depth + 1, look) || inside;
    g_object_unref(child);
  }
  if (focused && !inside) {
    const std::string role_name = text_of(atspi_accessible_get_role_name(object, &error));
    answered(error, look);
    look.focused.push_back(role_name + " '" + name + "'");
    look.focused_parts.emplace_back(role_name, name);
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
      const gint count = atspi_text_get_character_count(text, &error);
      if (!error) look.focused_length = count;
      answered(error, look);
      g_object_unref(text);
    }
  }
  return focused || inside;
}

}  // namespace detail

// Connects to the accessibility bus, once; false when there is none.
inline bool connect() {
  static const bool connected = atspi_init() == 0;
  return connected;
}

// One look at the program whose process is `program`.
inline Look look(pid_t program) {
  // What the bus told meanwhile (applications come and go, objects change) is taken in first,
  // as a screen reader's main loop takes it.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  Look look;
  GError* error = nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  detail::answered(error, look);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    detail::answered(error, look);
    if (!app) continue;
    const guint pid = atspi_accessible_get_process_id(app, &error);
    detail::answered(error, look);
    if (static_cast<pid_t>(pid) == program) {
      look.found = true;
      detail::walk(app, 0, look);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return look;
}

// The frames a test saw while it waited, each that differs from the one before (at most `keep`,
// the latest), to be saved when the wait gives up.
class Frames {
 public:
  explicit Frames(std::size_t keep = 60) : keep_(keep), since_(Clock::now()) {}
  void add(Frame f) {
    if (!frames_.empty() && x_display::alike(f, frames_.back())) return;
    frames_.push_back(std::move(f));
    if (frames_.size() > keep_) frames_.erase(frames_.begin());
  }
  // Saves them as `prefix`-NN-<ms since this was made>ms.png in `dir`; answers where.
  std::string save(const std::filesystem::path& dir, const std::string& prefix) const {
    int n = 0;
    for (const Frame& f : frames_) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(f.at - since_).count();
      char name[96];
      std::snprintf(name, sizeof name, "-%02d-%lldms.png", n++, static_cast<long long>(ms));
      x_display::save_samples_png(f, dir / (prefix + name));
    }
    return (dir / (prefix + "-NN-*.png")).string() + " (" + std::to_string(frames_.size()) + " frames)";
  }

 private:
  std::size_t keep_;
  Clock::time_point since_;
  std::vector<Frame> frames_;
};

// A wait on the program's tree, for a test that drives it on a virtual screen: looks at the tree
// (and grabs the screen) every fifth of a second until a whole look satisfies `wanted`, or
// `limit` seconds pass. Answers that look; or nothing, after keeping the frames seen in `dir`
// and failing the test with what was waited for and what was seen last.
inline std::optional<Look> wait_for(pid_t program, x_display::VirtualScreen& screen, double limit,
                                    const std::string& what, const std::function<bool(const Look&)>& wanted,
                                    const std::filesystem::path& dir, const std::string& prefix) {
  Frames frames;
  const auto start = Clock::now();
  Look last;
  int partial = 0;
  while (true) {
    last = look(program);
    frames.add(screen.grab());
    if (last.whole && wanted(last)) return last;
    if (!last.whole) ++partial;
    if (seconds_since(start) > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  screen.save_png(dir / (prefix + "-last.png"));
  ADD_FAILURE() << "waited " << seconds_since(start) << " s for " << what << "; the last look found "
                << last.summary() << " (" << partial << " looks with calls unanswered); frames kept: "
                << frames.save(dir, prefix);
  return std::nullopt;
}

}  // namespace screen_reader
