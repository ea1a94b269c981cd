// The program's part of the desktop's accessibility tree (AT-SPI), object by object: finding
// what a test looks for in it, pressing it, and following the keyboard focus. Run under a D-Bus
// session of its own (dbus-run-session), with the accessibility bridge on. (SHOTS_DIR: where the
// pictures of a wait that gave up go.)
#pragma once

#include <atspi/atspi.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_reader.h"
#include "x_display.h"

namespace accessible_tree {

using x_display::Box;
using x_display::Clock;
using x_display::seconds_since;

// Connects to the accessibility bus, once for the whole run.
inline bool accessibility_bus() {
  static const int started = atspi_init();
  return started == 0 || started == 1;
}

inline std::string text_of(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// An object of the tree, held.
struct Node {
  AtspiAccessible* object = nullptr;
  Node() = default;
  explicit Node(AtspiAccessible* o) : object(o) {}
  Node(const Node& o) : object(o.object ? static_cast<AtspiAccessible*>(g_object_ref(o.object)) : nullptr) {}
  Node& operator=(Node o) {
    std::swap(object, o.object);
    return *this;
  }
  ~Node() {
    if (object) g_object_unref(object);
  }
  explicit operator bool() const { return object != nullptr; }
  AtspiRole role() const { return atspi_accessible_get_role(object, nullptr); }
  std::string name() const { return text_of(atspi_accessible_get_name(object, nullptr)); }
  bool has(AtspiStateType state) const {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool yes = states && atspi_state_set_contains(states, state);
    if (states) g_object_unref(states);
    return yes;
  }
  // Its whole text, where it has text.
  std::string text() const {
    AtspiText* t = atspi_accessible_get_text_iface(object);
    if (!t) return "";
    const gint n = atspi_text_get_character_count(t, nullptr);
    std::string s = text_of(atspi_text_get_text(t, 0, n, nullptr));
    g_object_unref(t);
    return s;
  }
  // Where it is on the screen, in pixels.
  Box extents() const {
    AtspiComponent* c = atspi_accessible_get_component_iface(object);
    if (!c) return {};
    AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(c);
    if (!r) return {};
    Box b{r->x, r->y, r->x + r->width, r->y + r->height};
    g_free(r);
    return b;
  }
  // Does its first action (a button's press).
  bool press() const {
    AtspiAction* a = atspi_accessible_get_action_iface(object);
    if (!a) return false;
    const bool done = atspi_action_do_action(a, 0, nullptr);
    g_object_unref(a);
    return done;
  }
};

// Every object of the program's part of the tree, in document order, that `want` takes.
inline void collect(AtspiAccessible* object, int depth, const std::function<bool(const Node&)>& want,
             std::vector<Node>& out) {
  Node node(static_cast<AtspiAccessible*>(g_object_ref(object)));
  if (want(node)) out.push_back(node);
  const gint n = depth < 60 ? atspi_accessible_get_child_count(object, nullptr) : 0;
  for (gint i = 0; i < n && i < 400; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    collect(child, depth + 1, want, out);
    g_object_unref(child);
  }
}

inline std::vector<Node> find_all(pid_t program, const std::function<bool(const Node&)>& want) {
  std::vector<Node> out;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == program)
      collect(app, 0, want, out);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return out;
}

// The first object `want` takes, within `limit` seconds. (The bounds of these waits only say when
// to give up: on a busy machine a walk of the tree alone can take seconds.)
inline Node wait_find(pid_t program, const std::function<bool(const Node&)>& want, double limit = 90) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    auto found = find_all(program, want);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return {};
}

// Presses the first object `want` takes, within `limit` seconds: a press the bus left
// unanswered is tried again on the object as found anew.
inline bool press_found(pid_t program, const std::function<bool(const Node&)>& want, double limit = 90) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    auto found = find_all(program, want);
    if (!found.empty() && found.front().press()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The object that has the keyboard focus (the innermost one that says so).
inline Node focused(pid_t program) {
  auto all = find_all(program, [](const Node& n) { return n.has(ATSPI_STATE_FOCUSED); });
  return all.empty() ? Node{} : all.back();
}

inline std::function<bool(const Node&)> named(AtspiRole role, const std::string& name) {
  return [=](const Node& n) { return n.role() == role && n.name() == name; };
}

// Waits until the object with the focus is what `want` takes; answers it.
inline Node wait_focus(pid_t program, const std::function<bool(const Node&)>& want, double limit = 60) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    Node f = focused(program);
    if (f && want(f)) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// The focus as a screen reader follows it: the bus's events of objects that gained the focus.
class FocusEvents {
 public:
  FocusEvents() : listener_(atspi_event_listener_new(&FocusEvents::heard, this, nullptr)) {
    atspi_event_listener_register(listener_, "object:state-changed:focused", nullptr);
  }
  ~FocusEvents() {
    atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
    g_object_unref(listener_);
  }
  FocusEvents(const FocusEvents&) = delete;
  FocusEvents& operator=(const FocusEvents&) = delete;

  // How many objects gained the focus so far, and the last of them (what the bus told meanwhile
  // taken in first).
  int gained() {
    take_in();
    return gained_;
  }
  Node last() {
    take_in();
    return last_;
  }

 private:
  static void heard(AtspiEvent* event, void* self) {
    auto* me = static_cast<FocusEvents*>(self);
    if (event->detail1 == 1 && event->source) {
      ++me->gained_;
      me->last_ = Node(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }
  static void take_in() {
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  AtspiEventListener* listener_;
  int gained_ = 0;
  Node last_;
};

// Whether `n` lies inside an object of `role` (itself not counted).
inline bool inside_of(const Node& n, AtspiRole role) {
  Node at(atspi_accessible_get_parent(n.object, nullptr));
  for (int depth = 0; at && depth < 80; ++depth) {
    if (at.role() == role) return true;
    at = Node(atspi_accessible_get_parent(at.object, nullptr));
  }
  return false;
}

// Types the passphrase into the field labelled `label`, which has the focus, and waits until the
// accessibility tree says the field holds all of it: a key lost on the way fails the test. `name`,
// when given, is set to the field's name as the tree then tells it.
inline void type_passphrase(x_display::VirtualScreen& keys, pid_t program, const char* label,
                            std::string* name = nullptr) {
  keys.type(x_display::passphrase);
  const auto typed = screen_reader::wait_for(
      program, keys, 60, std::string("the passphrase, every character, in the field \"") + label + "\"",
      [&](const screen_reader::Look& t) {
        return t.focus_on("password text", label) && t.focused_length == int(x_display::passphrase.size());
      },
      std::filesystem::path(SHOTS_DIR) / "typed", "passphrase");
  ASSERT_TRUE(typed);
  if (name) *name = typed->focused_parts.front().second;
}

// A program started on new records: the first screen's passphrase typed twice, from the keyboard,
// and the Statements screen shown.
inline void first_run(x_display::VirtualScreen& keys, pid_t program, const std::filesystem::path& shots) {
  ASSERT_TRUE(wait_focus(program, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"), 90))
      << "no first screen";
  ASSERT_NO_FATAL_FAILURE(type_passphrase(keys, program, "Choose a passphrase for Corvelle"));
  keys.key(XK_Tab);
  ASSERT_TRUE(wait_focus(program, named(ATSPI_ROLE_PASSWORD_TEXT, "Type it again"), 60)) << "Tab did not reach the second field";
  ASSERT_NO_FATAL_FAILURE(type_passphrase(keys, program, "Type it again"));
  keys.key(XK_Return);
  // The key is derived first, which takes a while in a build with sanitizers on a busy machine.
  ASSERT_TRUE(screen_reader::wait_for(
      program, keys, 150, "the Statements screen on the new records",
      [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }, shots,
      "first-run"));
}

}  // namespace accessible_tree
