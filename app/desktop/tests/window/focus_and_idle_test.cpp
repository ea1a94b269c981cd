// The program users run, as a user at it sees it: where the keyboard focus is on the Statements
// list, and what an idle lock shows. The program is driven with keys through the X server, its
// screen grabbed, and what it shows read from the desktop's accessibility bus (AT-SPI). Run under
// run-with-display and a D-Bus session of its own (dbus-run-session), with the accessibility
// bridge on.
//
// - A statement row that has the focus (the list reached with Tab, then the arrow keys) is ringed
//   all round, in the accent colour, in every look, at the window's first size and its smallest;
//   moving the focus with the arrows moves the ring.
// - Under a window manager (KeyboardWalk, a test of its own: the others rely on the window
//   unmanaged at the screen's top left, the keyboard following the pointer), Tab and Shift+Tab go
//   round the Statements screen and round a statement's detail over the page, every stop a named
//   object of the page on screen (inside the dialog while the detail is one); a detail opened
//   beside the list becomes that dialog at once when the window is narrowed under it, and stops
//   being one, the focus left where it was, when the window is widened again.
// - What a screen reader is told there (ScreenReader, under a window manager too): one screen tab
//   says it is selected, the current one, wherever the focus is (a row, the detail beside the
//   list, back from a closed detail or dialog, the tab itself); a focused row is named by what it
//   shows, its file first, and each row by its own words; a field is named by its label alone,
//   whatever it holds (the passphrase field, and the detail's Opening and Closing with amounts
//   typed in).
// - From an idle lock to the settled lock screen, every frame is the page as it was, the window's
//   blank background, or the lock screen with its notice and its focused field: never the lock
//   screen without them (the caret, and the overlay scroll bar that a page taller than the
//   window shows for a few seconds as it appears, left out). Locks come soon after the one
//   before and long after it, so that both ways a lock takes are met: the page waiting on
//   standby shown, and the page started afresh where none is ready yet (which one a lock took
//   is not seen from outside; the blank window of a page started afresh lasts longer).
#include <gtest/gtest.h>
// After gtest: X11's headers define a macro of a name gtest uses.
#include <X11/Xatom.h>
#include <atspi/atspi.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "accessible_tree.h"
#include "screen_reader.h"
#include "webdriver.h"
#include "window_manager.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace x_display;
using namespace accessible_tree;

constexpr const char* idle_notice = "Locked after 5 minutes without activity.";

// Records of this test only, in a folder that goes with it.
struct Records {
  Records() {
    std::string templ = (fs::temp_directory_path() / "corvelle-focus.XXXXXX").string();
    dir = mkdtemp(templ.data());
  }
  ~Records() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// ---------- the screen at full size ----------

// The screen's pixels, every one, 0x00RRGGBB.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {}
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Picture grab() {
    Picture p;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return p;
    p.w = width;
    p.h = height;
    p.px.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.px.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return p;
  }
  // The program's window (the largest one shown), resized as a user would drag its corner.
  bool resize(int w, int h) {
    Window root_return, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &n)) return false;
    Window best = 0;
    long best_area = 0;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      if (static_cast<long>(a.width) * a.height > best_area) {
        best_area = static_cast<long>(a.width) * a.height;
        best = children[i];
      }
    }
    if (children) XFree(children);
    if (!best) return false;
    XResizeWindow(display_, best, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(display_);
    return true;
  }
  void move_pointer(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XFlush(display_);
  }

 private:
  Display* display_;
};

bool near(std::uint32_t a, std::array<int, 3> b, int by) {
  const int r = static_cast<int>((a >> 16) & 0xFF), g = static_cast<int>((a >> 8) & 0xFF), bl = static_cast<int>(a & 0xFF);
  return std::abs(r - b[0]) + std::abs(g - b[1]) + std::abs(bl - b[2]) <= by;
}

bool differ(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return std::abs(dr) + std::abs(dg) + std::abs(db) > 30;
}

// How much of one side of a row is marked: the share of its length where a band along the edge
// (5 pixels either side) differs between the focused picture and the other, and where the
// focused one shows the accent colour.
struct Side {
  const char* name;
  double differs = 0;
  double accent = 0;
};

// The four sides of `row` (the part of it inside `view`): those that lie inside `view` only.
std::vector<Side> sides_marked(const Picture& focused, const Picture& other, const Box& row, const Box& view,
                               std::array<int, 3> accent) {
  std::vector<Side> out;
  const int x0 = std::max(row.x0, view.x0), x1 = std::min(row.x1, view.x1);
  const int y0 = std::max(row.y0, view.y0), y1 = std::min(row.y1, view.y1);
  struct Edge {
    const char* name;
    bool vertical;
    int at;
    bool in_view;
  };
  const Edge edges[] = {{"top", false, row.y0, row.y0 >= view.y0},
                        {"bottom", false, row.y1, row.y1 <= view.y1},
                        {"left", true, row.x0, row.x0 >= view.x0},
                        {"right", true, row.x1, row.x1 <= view.x1}};
  constexpr int band = 5;
  for (const Edge& e : edges) {
    if (!e.in_view) continue;
    int n = 0, differs = 0, accented = 0;
    const int from = (e.vertical ? y0 : x0) + 2, to = (e.vertical ? y1 : x1) - 2;
    for (int t = std::max(from, 0); t < std::min(to, e.vertical ? focused.h : focused.w); ++t) {
      ++n;
      bool d = false, c = false;
      for (int u = std::max(e.at - band, 0); u < std::min(e.at + band, e.vertical ? focused.w : focused.h); ++u) {
        const int x = e.vertical ? u : t, y = e.vertical ? t : u;
        d = d || differ(focused.at(x, y), other.at(x, y));
        c = c || near(focused.at(x, y), accent, 40);
      }
      differs += d;
      accented += c;
    }
    out.push_back({e.name, n ? double(differs) / n : 0, n ? double(accented) / n : 0});
  }
  return out;
}

// Records with three statements in the list, made with the test build under WebDriver (the
// program users run takes statement files only from the desktop's file dialog); `also` is then
// done in the driven window. Answers what went wrong, or nothing.
std::string records_with_statements(const fs::path& records, const fs::path& files,
                                    const std::function<std::string(webdriver::Session&)>& also = {}) {
  setenv("VAULT_DIR", (records / "vault").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  auto made = [&]() -> std::string {
    webdriver::Driver driver;
    if (driver.pid() <= 0 || !driver.ready()) return "WebKitWebDriver did not start";
    webdriver::Session s(driver, TESTBUILD_PATH);
    if (!s.ok()) return "no WebDriver session: " + s.error();
    if (!s.wait_for("document.querySelector('main.lock input[type=password]')")) return "no first screen";
    s.type("main.lock input[type=password]", passphrase);
    s.type("main.lock #lock-again", passphrase);
    s.click("main.lock button[type=submit]");
    if (!s.wait_for("document.querySelector('section.drop')")) return "no Statements screen";
    std::string chosen;
    int n = 0;
    for (const char* name : {"joint-september.csv", "visa-september.csv", "savings-september.csv"}) {
      const fs::path f = files / name;
      ++n;
      std::ofstream(f) << "Date,Description,Amount\n2026-09-0" << n << ",PAYROLL NORTHWIND," << 2450 + n
                       << ".00\n2026-09-1" << n << ",CORNER BISTRO,-23.5" << n << "\n";
      chosen += (chosen.empty() ? "" : "\n") + f.string();
    }
    s.type("section.drop input[type=file]", chosen);
    if (!s.wait_for("document.querySelectorAll('table.list tbody tr').length === 3"))
      return "the statements were not imported: " +
             s.script("return [...document.querySelectorAll('.messages > li')].map((l) => l.textContent);").dump();
    return also ? also(s) : "";
  }();
  unsetenv("NO_AT_BRIDGE");
  unsetenv("VAULT_DIR");
  return made;
}

// In the driven window, as the program shows them: the row's focus and a date field's ring.
std::string rings_in_the_driven_window(webdriver::Session& s) {
  // The same focus as the driver's keys give it, in the driver's pictures of the test build's
  // window (drawn another way than the program's), for a person to look at beside the others;
  // the ring stays as the window is resized (the web view forgets, as its window loses and
  // regains the focus, that the row's focus came from the keyboard).
  s.script("document.querySelector('.list-card .scroll').focus();");
  const webdriver::Json tab = {
      {"actions",
       {{{"type", "key"}, {"id", "keys"}, {"actions", {{{"type", "keyDown"}, {"value", "\uE004"}}, {{"type", "keyUp"}, {"value", "\uE004"}}}}}}}};
  s.call("POST", "/actions", tab);
  if (!s.wait_for("document.activeElement?.tagName === 'TR'", 10)) return "the driver's Tab reached no row";
  for (const auto& [w, h] : {std::pair{1280, 820}, std::pair{380, 480}}) {
    s.call("POST", "/window/rect", {{"width", w}, {"height", h}});
    // Without a window manager the window has the keyboard while the pointer is over it: it is
    // kept there, as the window shrinks.
    Screen().move_pointer(1, h / 2);
    s.script("document.activeElement.scrollIntoView({block: 'nearest'});");
    s.screenshot(fs::path(SHOTS_DIR) / "focus" / ("webdriver-row-" + std::to_string(w) + ".png"));
    if (!s.wait_for("document.activeElement.tagName === 'TR' && "
                    "getComputedStyle(document.activeElement.cells[0]).boxShadow.includes('inset')",
                    10))
      return "the focused row is not ringed in the driven window at " + std::to_string(w) + " wide";
  }
  // A date field reached with the keyboard (Shift+Tab from the field after it) shows the ring
  // every field shows (a text field, with the calendar's button beside it out of the Tab walk).
  s.call("POST", "/window/rect", {{"width", 1280}, {"height", 820}});
  Screen().move_pointer(1, 410);
  s.script("[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Privacy').click();");
  if (!s.wait_for("document.querySelector('input[aria-label=To]') !== null", 20)) return "no date fields";
  s.script("const d = document.querySelector('input[aria-label=To]');"
           "d.closest('label').nextElementSibling.querySelector('input').focus();");
  const webdriver::Json back = {
      {"actions",
       {{{"type", "key"},
         {"id", "keys"},
         {"actions",
          {{{"type", "keyDown"}, {"value", "\uE008"}},
           {{"type", "keyDown"}, {"value", "\uE004"}},
           {{"type", "keyUp"}, {"value", "\uE004"}},
           {{"type", "keyUp"}, {"value", "\uE008"}}}}}}}};
  s.call("POST", "/actions", back);
  s.script("document.activeElement.scrollIntoView({block: 'center'});");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.screenshot(fs::path(SHOTS_DIR) / "focus" / "webdriver-date-field.png");
  const webdriver::Json ring = s.script(
      "const e = document.activeElement; const c = getComputedStyle(e);"
      "return [e.getAttribute('aria-label'), c.outlineStyle, c.outlineWidth, c.outlineOffset];");
  if (ring != webdriver::Json::array({"To", "solid", "3px", "2px"})) return "a date field's focus: " + ring.dump();
  return "";
}

// Unlocks the program on its lock screen with the passphrase, from the keyboard.
void unlock(VirtualScreen& keys, pid_t program, std::string* field_name = nullptr) {
  type_passphrase(keys, program, "Passphrase", field_name);
  keys.key(XK_Return);
}

bool is_row(const Node& n) { return n.role() == ATSPI_ROLE_TABLE_ROW; }

TEST(FocusAndIdle, AFocusedStatementRowIsRingedAllRoundInEveryLookAndSize) {
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  VirtualScreen keys;
  Screen screen;
  ASSERT_TRUE(keys.ok() && screen.ok()) << "no display: run under xvfb-run";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  Records records;
  ASSERT_EQ(records_with_statements(records.dir, records.dir, rings_in_the_driven_window), "");
  const fs::path shots = fs::path(SHOTS_DIR) / "focus";

  Program program(program_path(), {{"VAULT_DIR", (records.dir / "vault").string()}});
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(wait_focus(program.pid(), named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 90)) << "no lock screen";
  ASSERT_NO_FATAL_FAILURE(unlock(keys, program.pid()));
  // The key is derived first, which takes a while in a build with sanitizers on a busy machine.
  ASSERT_TRUE(screen_reader::wait_for(
      program.pid(), keys, 150, "the Statements screen after the unlock",
      [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }, shots,
      "unlock"));
  ASSERT_TRUE(wait_find(program.pid(), is_row)) << "no statement rows after the unlock";

  struct Look {
    const char* name;
    const char* theme;  // the Privacy screen's button
    bool large;
    std::array<int, 3> accent;
  };
  const Look looks[] = {{"light", "Light", false, {0x2e, 0x4a, 0x6e}},
                        {"dark", "Dark", false, {0xaf, 0xc5, 0xe3}},
                        {"large", "Light", true, {0x2e, 0x4a, 0x6e}}};
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 820}, {380, 480}};
  bool large_now = false;
  for (const Look& look : looks) {
    // The look chosen on the Privacy screen, as a user chooses it.
    ASSERT_TRUE(press_found(program.pid(), named(ATSPI_ROLE_PAGE_TAB, "Privacy"))) << "no Privacy tab";
    ASSERT_TRUE(press_found(program.pid(), [&](const Node& n) {
      return (n.role() == ATSPI_ROLE_PUSH_BUTTON || n.role() == ATSPI_ROLE_TOGGLE_BUTTON) && n.name() == look.theme;
    })) << "no " << look.theme << " button";
    if (look.large != large_now) {
      const std::string size = look.large ? "Larger text" : "Standard";
      ASSERT_TRUE(press_found(program.pid(), [&](const Node& n) {
        return (n.role() == ATSPI_ROLE_PUSH_BUTTON || n.role() == ATSPI_ROLE_TOGGLE_BUTTON) && n.name() == size;
      })) << "no " << size << " button";
      large_now = look.large;
    }
    ASSERT_TRUE(press_found(program.pid(), named(ATSPI_ROLE_PAGE_TAB, "Statements"))) << "no Statements tab";
    ASSERT_TRUE(wait_find(program.pid(), is_row)) << "no statement rows";

    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(look.name) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
      ASSERT_TRUE(screen.resize(size.w, size.h));
      // At the window's left edge, beside the list: no row is hovered, and the keys still go to
      // the window (without a window manager the keyboard follows the pointer).
      screen.move_pointer(1, size.h / 2);
      // The list reached from the keyboard: its box, then Tab onto its first row.
      Node box = wait_find(program.pid(), [](const Node& n) { return n.name() == "Statement list"; });
      ASSERT_TRUE(box);
      AtspiComponent* c = atspi_accessible_get_component_iface(box.object);
      ASSERT_TRUE(c);
      atspi_component_grab_focus(c, nullptr);
      g_object_unref(c);
      ASSERT_TRUE(wait_focus(program.pid(), [](const Node& n) { return n.name() == "Statement list"; }));
      keys.key(XK_Tab);
      Node first = wait_focus(program.pid(), is_row);
      if (!first) keys.save_png(shots / (std::string("no-row-") + look.name + "-" + std::to_string(size.w) + ".png"));
      ASSERT_TRUE(first) << "Tab from the list's box did not reach a row; the focus is on "
                         << (focused(program.pid()) ? text_of(atspi_accessible_get_role_name(focused(program.pid()).object, nullptr)) + " '" + focused(program.pid()).name() + "'" : "nothing");
      // Settled: the layout at this size and the focus drawn.
      ASSERT_TRUE(wait_settled(keys, 0.6, 60));
      const Box first_at = first.extents();
      const Box view_at = [&] {
        Box b = box.extents();
        return Box{std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, size.w), std::min(b.y1, size.h)};
      }();
      const Picture first_focused = screen.grab();
      keys.save_png(shots / (std::string("row-") + look.name + "-" + std::to_string(size.w) + "-first.png"));

      keys.key(XK_Down);
      Node second = wait_focus(program.pid(), [&](const Node& n) { return is_row(n) && n.extents().y0 > first_at.y0; });
      ASSERT_TRUE(second) << "Down did not move the focus to the next row";
      ASSERT_TRUE(wait_settled(keys, 0.6, 60));
      ASSERT_EQ(first.extents().y0, first_at.y0) << "the list moved";
      const Box second_at = second.extents();
      const Picture second_focused = screen.grab();
      keys.save_png(shots / (std::string("row-") + look.name + "-" + std::to_string(size.w) + "-second.png"));

      for (const auto& [what, row, with, without] :
           {std::tuple{"first row", first_at, &first_focused, &second_focused},
            std::tuple{"second row", second_at, &second_focused, &first_focused}}) {
        const auto sides = sides_marked(*with, *without, row, view_at, look.accent);
        EXPECT_GE(sides.size(), 3u) << what << ": too few of its sides in view";
        for (const Side& s : sides) {
          EXPECT_GT(s.differs, 0.9) << what << ", " << s.name << " side: differs from the row without the focus along "
                                    << s.differs * 100 << "% of it";
          EXPECT_GT(s.accent, 0.9) << what << ", " << s.name << " side: in the accent colour along " << s.accent * 100
                                   << "% of it";
        }
      }
      // Unfocused, the first row shows no ring at its sides.
      for (const Side& s : sides_marked(second_focused, first_focused, first_at, view_at, look.accent)) {
        if (std::string(s.name) == "left" || std::string(s.name) == "right") {
          EXPECT_LT(s.accent, 0.2) << "first row without the focus, " << s.name << " side";
        }
      }
    }
    ASSERT_TRUE(screen.resize(width, height));
  }
}

// ---------- the keyboard's walk, under a window manager ----------

// The program's window (a window manager's frame holds it), found by its title.
Window program_window(Display* display, Window under) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name) {
    const bool ours = std::string(name) == "Corvelle";
    XFree(name);
    if (ours) return under;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = program_window(display, children[i]);
  if (children) XFree(children);
  return found;
}

// Asks for the program's window at the screen's top left at `w` x `h`, as a user's drag of its
// corner does: the window manager decides.
bool ask_window_size(int w, int h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window window = program_window(display, DefaultRootWindow(display));
  if (window) XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(display, False);
  XCloseDisplay(display);
  return window != 0;
}

// The objects below `top` that `rule` takes, in one call on the bus however many the page holds.
std::vector<Node> matching(const Node& top, AtspiMatchRule* rule) {
  std::vector<Node> out;
  AtspiCollection* collection = atspi_accessible_get_collection_iface(top.object);
  if (!collection) return out;
  GArray* found = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 0, TRUE, nullptr);
  g_object_unref(collection);
  if (!found) return out;
  for (guint i = 0; i < found->len; ++i) out.emplace_back(g_array_index(found, AtspiAccessible*, i));
  g_array_free(found, TRUE);
  return out;
}

// A rule that takes the objects of any of `roles`.
AtspiMatchRule* rule_of_roles(std::initializer_list<AtspiRole> roles) {
  GArray* list = g_array_new(FALSE, FALSE, sizeof(AtspiRole));
  for (AtspiRole r : roles) g_array_append_val(list, r);
  AtspiStateSet* none = atspi_state_set_new(nullptr);
  AtspiMatchRule* rule = atspi_match_rule_new(none, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                              list, ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
  g_object_unref(none);
  g_array_free(list, TRUE);
  return rule;
}

// What a screen reader says the focused object is: its role and name; a table row, which WebKit
// names nothing, by the words of its cells.
std::string spoken(const Node& n) {
  if (!n) return "";
  std::string words = n.name();
  if (words.empty() && n.role() == ATSPI_ROLE_TABLE_ROW) {
    const gint cells = atspi_accessible_get_child_count(n.object, nullptr);
    for (gint i = 0; i < cells; ++i) {
      Node cell(atspi_accessible_get_child_at_index(n.object, i, nullptr));
      const std::string t = cell ? cell.text() : "";
      if (!t.empty()) words += (words.empty() ? "" : " / ") + t;
    }
  }
  return words;
}

// Its role and words, as a screen reader tells it.
std::string told(const Node& n) {
  return text_of(atspi_accessible_get_role_name(n.object, nullptr)) + " '" + spoken(n) + "'";
}

// The part of the page the window shows: the view the document scrolls in (the document's own
// extents are those of all of it, taller than the window where it scrolls).
Box shown_part(const Node& document) {
  Node view(atspi_accessible_get_parent(document.object, nullptr));
  return view ? view.extents() : document.extents();
}

// One stop of a walk: what gained the focus after a key, as the tree tells it.
struct Stop {
  Node node;          // nothing when no object gained the focus
  std::string what;   // role and words
  bool named = false;
  bool in_page = false;    // inside the page's document (not the window around it)
  bool on_screen = false;  // inside the page's part of the window
  bool in_dialog = false;
  Box box;  // where it is on the screen
};

// Whether two stops are the same control: the same object, or a text field in the same place with
// the same words (the page gives a text field the focus leaves a new accessible object).
bool same_stop(const Stop& a, const Stop& b) {
  if (!a.node || !b.node) return false;
  if (a.node.object == b.node.object) return true;
  return a.what == b.what && a.box.x0 == b.box.x0 && a.box.y0 == b.box.y0 && a.box.x1 == b.box.x1 &&
         a.box.y1 == b.box.y1 && (a.node.role() == ATSPI_ROLE_ENTRY || a.node.role() == ATSPI_ROLE_PASSWORD_TEXT);
}

// Presses `key` (with Shift when `back`) and answers the stop the focus moved to: the object that
// gained it, once the tree says it has it. No object in `limit` seconds: a stop on nothing.
Stop press_for_focus(VirtualScreen& keys, FocusEvents& focus, KeySym key, bool back, const Node& document,
                     double limit = 20) {
  const int before = focus.gained();
  if (back) keys.shifted(key);
  else keys.key(key);
  Stop stop;
  const auto start = Clock::now();
  while (seconds_since(start) < limit) {
    if (focus.gained() > before) {
      Node n = focus.last();
      if (n && n.has(ATSPI_STATE_FOCUSED)) {
        stop.node = n;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!stop.node) {
    stop.what = "nothing";
    return stop;
  }
  stop.what = told(stop.node);
  stop.named = !spoken(stop.node).empty();
  stop.in_page = inside_of(stop.node, ATSPI_ROLE_DOCUMENT_WEB);
  stop.in_dialog = inside_of(stop.node, ATSPI_ROLE_DIALOG);
  const Box page = shown_part(document), at = stop.node.extents();
  stop.box = at;
  const bool fits = at.x1 - at.x0 <= page.x1 - page.x0 && at.y1 - at.y0 <= page.y1 - page.y0;
  stop.on_screen = !at.empty() && (fits ? at.x0 >= page.x0 && at.y0 >= page.y0 && at.x1 <= page.x1 && at.y1 <= page.y1
                                        : at.x1 > page.x0 && at.y1 > page.y0 && at.x0 < page.x1 && at.y0 < page.y1);
  return stop;
}

// `presses` presses of Tab (Shift+Tab when `back`); the stops, and the figures a person compares
// with the window before a change, printed under `what`.
std::vector<Stop> walk(VirtualScreen& keys, FocusEvents& focus, const Node& document, int presses, bool back,
                       const std::string& what) {
  std::vector<Stop> stops;
  for (int i = 0; i < presses; ++i) stops.push_back(press_for_focus(keys, focus, XK_Tab, back, document));
  int nothing = 0, unnamed = 0, outside = 0, off = 0, out_of_dialog = 0;
  for (const Stop& s : stops) {
    nothing += !s.node;
    unnamed += s.node && !s.named;
    outside += s.node && !s.in_page;
    off += s.node && !s.on_screen;
    out_of_dialog += !s.in_dialog;
  }
  std::printf("[walk] %s, %s x%d: %d on nothing, %d unnamed, %d outside the page, %d off screen, %d outside a dialog\n",
              what.c_str(), back ? "Shift+Tab" : "Tab", presses, nothing, unnamed, outside, off, out_of_dialog);
  return stops;
}

std::string listed(const std::vector<Stop>& stops) {
  std::string out;
  for (const Stop& s : stops)
    out += "  " + s.what + (s.in_page ? "" : " (outside the page)") + (s.on_screen ? "" : " (off screen)") +
           (s.in_dialog ? " (in the dialog)" : "") + "\n";
  return out;
}

// Every stop named, in the page, on screen (and inside the dialog when `dialog`); the walk goes
// round one cycle of at least `fewest` stops, over and over; answers the cycle's length.
int expect_round(const std::vector<Stop>& stops, bool dialog, int fewest) {
  int period = 0, wrong = 0;
  for (const Stop& s : stops) wrong += !(s.node && s.named && s.in_page && s.on_screen && (s.in_dialog || !dialog));
  EXPECT_EQ(wrong, 0) << "stops on nothing, unnamed, outside the page, off screen"
                      << (dialog ? " or outside the dialog" : "") << ":\n" << listed(stops);
  for (int p = 1; p <= static_cast<int>(stops.size()) / 2 && !period; ++p) {
    bool repeats = true;
    for (std::size_t i = 0; i + p < stops.size() && repeats; ++i)
      repeats = same_stop(stops[i], stops[i + p]);
    if (repeats) period = p;
  }
  EXPECT_GE(period, fewest) << "the walk goes round no cycle of " << fewest << " stops or more:\n" << listed(stops);
  return period;
}

// The page under the detail, as the tree holds it: whether it holds a dialog, and the page's
// controls outside it (what a screen reader could still reach).
struct Layered {
  bool dialog = false;
  std::vector<std::string> page_controls;
};

Layered layers_of(const Node& document) {
  Layered l;
  AtspiMatchRule* dialogs = rule_of_roles({ATSPI_ROLE_DIALOG});
  l.dialog = !matching(document, dialogs).empty();
  g_object_unref(dialogs);
  AtspiMatchRule* controls =
      rule_of_roles({ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_PAGE_TAB, ATSPI_ROLE_COMBO_BOX,
                     ATSPI_ROLE_ENTRY, ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_RADIO_BUTTON,
                     ATSPI_ROLE_LINK, ATSPI_ROLE_TABLE_ROW});
  for (const Node& n : matching(document, controls))
    if (!inside_of(n, ATSPI_ROLE_DIALOG)) l.page_controls.push_back(spoken(n).empty() ? n.name() : spoken(n));
  g_object_unref(controls);
  return l;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "'" : ", '") + w + "'";
  return out;
}

// Checks the display and the accessibility bus, empties `shots`, puts statements into `records`,
// starts a window manager, then the program on them, unlocks it from the keyboard and waits for
// the Statements screen with its rows; `document` is then the page's document, and
// `passphrase_name` (when given) the passphrase field's name as it held the passphrase.
void open_statements_managed(VirtualScreen& keys, const Records& records, const fs::path& shots,
                             std::optional<Program>& wm, std::optional<Program>& program, Node& document,
                             std::string* passphrase_name = nullptr) {
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  std::error_code ec;
  fs::remove_all(shots, ec);
  ASSERT_EQ(records_with_statements(records.dir, records.dir), "");
  ASSERT_EQ(window_manager::start(wm), "");

  program.emplace(program_path(), std::vector<std::pair<std::string, std::string>>{
                                      {"VAULT_DIR", (records.dir / "vault").string()}});
  ASSERT_GT(program->pid(), 0);
  const pid_t pid = program->pid();
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Passphrase"), 90)) << "no lock screen";
  ASSERT_NO_FATAL_FAILURE(unlock(keys, pid, passphrase_name));
  ASSERT_TRUE(screen_reader::wait_for(
      pid, keys, 150, "the Statements screen after the unlock",
      [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }, shots,
      "unlock"));
  document = wait_find(pid, [](const Node& n) { return n.role() == ATSPI_ROLE_DOCUMENT_WEB; });
  ASSERT_TRUE(document);
  ASSERT_TRUE(wait_find(pid, is_row)) << "no statement rows after the unlock";
}

// The page at `w` x `h`, once the window manager gave the window that size.
bool sized_to(const Node& document, int w, int h) {
  if (!ask_window_size(w, h)) return false;
  for (const auto start = Clock::now(); seconds_since(start) < 60;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    const Box b = shown_part(document);
    if (b.x1 - b.x0 == w && b.y1 - b.y0 == h) return true;
  }
  return false;
}

TEST(KeyboardWalk, TabGoesRoundTheWindowAndTheDetailDialogHoweverTheWindowReachedItsWidth) {
  VirtualScreen keys;
  const fs::path shots = fs::path(SHOTS_DIR) / "keyboard";
  Records records;
  std::optional<Program> wm, program;
  Node document;
  ASSERT_NO_FATAL_FAILURE(open_statements_managed(keys, records, shots, wm, program, document));
  const pid_t pid = program->pid();
  auto sized = [&](int w, int h) { return sized_to(document, w, h); };
  auto picture = [&](const std::string& name) { keys.save_png(shots / (name + ".png"), shown_part(document)); };
  ASSERT_TRUE(sized(1280, 820)) << "the window did not take 1280 x 820";
  FocusEvents focus;

  // The Statements screen: more presses than it has stops, each way.
  const auto screen_forwards = walk(keys, focus, document, 30, false, "Statements 1280x820");
  const int screen_stops = expect_round(screen_forwards, false, 6);
  picture("statements-1280");
  expect_round(walk(keys, focus, document, 30, true, "Statements 1280x820"), false, screen_stops);
  Stop at = {};
  for (int i = 0; i < 40 && !(at.node && is_row(at.node)); ++i) at = press_for_focus(keys, focus, XK_Tab, false, document);
  ASSERT_TRUE(at.node && is_row(at.node)) << "Tab reached no statement row";
  // Told by its words: the tree gives the row a new object as the page under the dialog goes out
  // of reach and comes back.
  const std::string row = at.what;

  // A statement's detail opened from its row with Enter where it stands beside the list, then the
  // window narrowed under it: it is a dialog at once, nothing of the page under it in reach, and
  // Tab stays in it.
  ASSERT_TRUE(sized(1600, 900)) << "the window did not take 1600 x 900";
  at = press_for_focus(keys, focus, XK_Return, false, document);
  ASSERT_TRUE(at.node && !at.in_dialog) << "at 1600 wide the detail is no dialog, its heading has the focus: " << at.what;
  EXPECT_FALSE(layers_of(document).dialog);
  picture("detail-1600");
  ASSERT_TRUE(ask_window_size(1280, 820));
  const auto narrowed = Clock::now();
  Layered l;
  double took = -1;
  while (seconds_since(narrowed) < 20) {
    l = layers_of(document);
    if (l.dialog && l.page_controls.empty()) {
      took = seconds_since(narrowed);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("[narrowed] 1600x900 to 1280x820 with the detail open: %s\n",
              took < 0 ? ("after 20 s " + std::string(l.dialog ? "a dialog" : "no dialog") + ", and of the page " +
                          joined(l.page_controls))
                             .c_str()
                       : ("a dialog with nothing of the page in reach after " + std::to_string(took) + " s").c_str());
  picture("detail-narrowed-1280");
  EXPECT_GE(took, 0) << "after 20 s the tree holds " << (l.dialog ? "a dialog" : "no dialog")
                     << " and of the page under it " << joined(l.page_controls);
  EXPECT_LE(took, 2.0) << "the detail became a dialog only " << took << " s after the window was narrowed";
  const auto narrowed_walk = walk(keys, focus, document, 15, false, "the detail, narrowed to 1280x820");
  const int detail_stops = expect_round(narrowed_walk, true, 4);

  // Beside the list again: nothing of the page is out of reach, and the focus stays where it was
  // (the tree may give the same control a new object as the dialog goes: it is told by its role
  // and words).
  const std::string focused_before = narrowed_walk.back().what;
  ASSERT_TRUE(sized(1600, 900));
  bool beside = false;
  for (const auto start = Clock::now(); !beside && seconds_since(start) < 20;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    l = layers_of(document);
    beside = !l.dialog && !l.page_controls.empty();
  }
  EXPECT_TRUE(beside) << "widened again, the tree still holds a dialog or nothing of the page";
  const Node after_widening = focused(pid);
  EXPECT_EQ(after_widening ? told(after_widening) : "nothing", focused_before)
      << "the focus moved as the detail came beside the list";
  picture("detail-widened-1600");

  // Narrowed again, round the dialog both ways.
  ASSERT_TRUE(sized(1280, 820)) << "the window did not take 1280 x 820";
  expect_round(walk(keys, focus, document, 2 * detail_stops + 3, false, "the detail 1280x820"), true, detail_stops);
  const auto back = walk(keys, focus, document, 2 * detail_stops + 3, true, "the detail 1280x820");
  expect_round(back, true, detail_stops);
  picture("detail-1280");

  // A click on the page beside the dialog leaves the focus where it was: Shift+Tab then goes to
  // the stop before it. Escape closes the detail and gives the focus to its row.
  const Box page = shown_part(document);
  keys.click(page.x0 + 300, page.y0 + 400);
  at = press_for_focus(keys, focus, XK_Tab, true, document);
  const Stop expected =
      detail_stops > 0 && back.size() > static_cast<std::size_t>(detail_stops) ? back[back.size() - detail_stops] : Stop{};
  EXPECT_TRUE(same_stop(at, expected))
      << "after a click beside the dialog, Shift+Tab went to " << at.what << ", not to the stop before the one that had the focus";
  at = press_for_focus(keys, focus, XK_Escape, false, document);
  EXPECT_EQ(at.what, row) << "Escape gave the focus elsewhere than to the statement's row";
  EXPECT_FALSE(layers_of(document).dialog);
}

// ---------- what a screen reader says ----------

// The screen tabs that the tree says are selected, by name, as the page tells them now (not as
// the bus last heard).
std::vector<std::string> selected_tabs(const Node& document) {
  std::vector<std::string> out;
  AtspiMatchRule* tabs = rule_of_roles({ATSPI_ROLE_PAGE_TAB});
  for (const Node& t : matching(document, tabs)) {
    atspi_accessible_clear_cache(t.object);
    if (t.has(ATSPI_STATE_SELECTED)) out.push_back(t.name());
  }
  g_object_unref(tabs);
  return out;
}

// The selected tabs once they are the Statements tab alone, or after `limit` seconds; printed
// under `where`.
std::vector<std::string> tabs_selected(const Node& document, const std::string& where, double limit = 10) {
  std::vector<std::string> selected;
  for (const auto start = Clock::now(); seconds_since(start) < limit;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    selected = selected_tabs(document);
    if (selected == std::vector<std::string>{"Statements"}) break;
  }
  std::printf("[tabs] %s: %zu selected (%s)\n", where.c_str(), selected.size(), joined(selected).c_str());
  return selected;
}

// The stop that Tab (Shift+Tab when `back`) reaches first that `want` takes, within `most` presses.
Stop tab_to(VirtualScreen& keys, FocusEvents& focus, const Node& document, bool back, int most,
            const std::function<bool(const Node&)>& want) {
  Stop at;
  for (int i = 0; i < most && !(at.node && want(at.node)); ++i) at = press_for_focus(keys, focus, XK_Tab, back, document);
  return at.node && want(at.node) ? at : Stop{};
}

// Types an amount into the focused field and answers its name once the field holds it.
std::string name_holding(VirtualScreen& keys, FocusEvents& focus, const std::string& digits_and_point) {
  for (char c : digits_and_point) keys.key(c == '.' ? XK_period : XK_0 + (c - '0'));
  Node field = focus.last();
  for (const auto start = Clock::now(); field && field.text() != digits_and_point && seconds_since(start) < 30;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(field ? field.text() : "", digits_and_point) << "the keys did not reach the field";
  return field ? field.name() : "";
}

TEST(ScreenReader, OneTabIsSelectedARowIsToldByItsWordsAFieldByItsLabelAlone) {
  VirtualScreen keys;
  const fs::path shots = fs::path(SHOTS_DIR) / "screen-reader";
  Records records;
  std::optional<Program> wm, program;
  Node document;
  std::string passphrase_name;
  ASSERT_NO_FATAL_FAILURE(open_statements_managed(keys, records, shots, wm, program, document, &passphrase_name));
  std::printf("[names] the passphrase field, holding the passphrase: '%s'\n", passphrase_name.c_str());
  EXPECT_EQ(passphrase_name, "Passphrase");
  auto picture = [&](const std::string& name) { keys.save_png(shots / (name + ".png"), shown_part(document)); };
  const std::vector<std::string> statements_alone{"Statements"};
  auto is_entry = [](const std::string& label) {
    return [label](const Node& n) { return n.role() == ATSPI_ROLE_ENTRY && n.name().starts_with(label); };
  };

  // Wide enough for the detail beside the list.
  ASSERT_TRUE(sized_to(document, 1600, 900)) << "the window did not take 1600 x 900";
  FocusEvents focus;
  Stop at = tab_to(keys, focus, document, false, 40, is_row);
  ASSERT_TRUE(at.node) << "Tab reached no statement row";
  EXPECT_EQ(tabs_selected(document, "a statement row focused"), statements_alone);
  // The row's own name, as a screen reader says it (no words gathered from its cells).
  const std::string first = at.node.name();
  at = press_for_focus(keys, focus, XK_Down, false, document);
  ASSERT_TRUE(at.node && is_row(at.node)) << "Down left the rows: " << at.what;
  const std::string second = at.node.name();
  std::printf("[names] the focused rows: '%s', then '%s'\n", first.c_str(), second.c_str());
  EXPECT_NE(first.find("joint-september.csv"), std::string::npos) << "the first row is named '" << first << "'";
  EXPECT_NE(second.find("visa-september.csv"), std::string::npos) << "the second row is named '" << second << "'";
  picture("row-1600");

  // The detail beside the list, opened from its row: the focus in it, then in its fields.
  at = press_for_focus(keys, focus, XK_Return, false, document);
  ASSERT_TRUE(at.node && !at.in_dialog) << "at 1600 wide the detail is no dialog, its heading has the focus: " << at.what;
  EXPECT_EQ(tabs_selected(document, "the detail beside the list, its heading focused"), statements_alone);
  at = tab_to(keys, focus, document, false, 10, is_entry("Opening"));
  ASSERT_TRUE(at.node) << "Tab reached no Opening field in the detail";
  const std::string opening_empty = at.node.name();
  const std::string opening = name_holding(keys, focus, "77.77");
  at = tab_to(keys, focus, document, false, 3, is_entry("Closing"));
  ASSERT_TRUE(at.node) << "Tab reached no Closing field after Opening";
  const std::string closing = name_holding(keys, focus, "368.62");
  std::printf("[names] Opening empty: '%s', holding 77.77: '%s'; Closing holding 368.62: '%s'\n",
              opening_empty.c_str(), opening.c_str(), closing.c_str());
  EXPECT_EQ(opening, "Opening");
  EXPECT_EQ(closing, "Closing");
  EXPECT_EQ(tabs_selected(document, "a field of the detail beside the list focused"), statements_alone);
  picture("detail-1600-closing");

  // Escape keeps a detail whose forms hold typed amounts open, saying so: both are emptied first.
  keys.controlled(XK_a);
  keys.key(XK_BackSpace);
  at = tab_to(keys, focus, document, true, 3, is_entry("Opening"));
  ASSERT_TRUE(at.node) << "Shift+Tab reached no Opening field from Closing";
  keys.controlled(XK_a);
  keys.key(XK_BackSpace);
  for (const auto start = Clock::now(); at.node.text() != "" && seconds_since(start) < 30;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(at.node.text(), "") << "the Opening field was not emptied";

  // Escape closes the detail and gives the focus back to its row.
  at = press_for_focus(keys, focus, XK_Escape, false, document);
  ASSERT_TRUE(at.node && is_row(at.node)) << "Escape gave the focus to " << at.what;
  EXPECT_EQ(tabs_selected(document, "back on the row from the closed detail"), statements_alone);

  // Narrower, the detail is a dialog over the page; closed, the focus is back on its row.
  ASSERT_TRUE(sized_to(document, 1280, 820)) << "the window did not take 1280 x 820";
  at = press_for_focus(keys, focus, XK_Return, false, document);
  ASSERT_TRUE(at.node && at.in_dialog) << "at 1280 wide the detail is a dialog, with the focus: " << at.what;
  at = press_for_focus(keys, focus, XK_Escape, false, document);
  ASSERT_TRUE(at.node && is_row(at.node)) << "Escape gave the focus to " << at.what;
  EXPECT_EQ(tabs_selected(document, "back on the row from the closed dialog"), statements_alone);

  // And on the tab itself.
  at = tab_to(keys, focus, document, true, 40, [](const Node& n) { return n.role() == ATSPI_ROLE_PAGE_TAB; });
  ASSERT_TRUE(at.node) << "Shift+Tab reached no tab";
  EXPECT_EQ(tabs_selected(document, "the tab focused"), statements_alone);
}

// ---------- idle locks ----------

// Every frame that differs from the one before, saved for a person to look at.
void save_changes(const std::vector<Frame>& frames, Clock::time_point since, const fs::path& stem) {
  const Frame* last = nullptr;
  int n = 0;
  for (const Frame& f : frames) {
    if (last && alike(f, *last)) continue;
    last = &f;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(f.at - since).count();
    char name[64];
    std::snprintf(name, sizeof name, "-%02d-%lldms.png", n++, static_cast<long long>(ms));
    save_samples_png(f, stem.parent_path() / (stem.filename().string() + name));
    if (n == 30) break;
  }
}

// The strip along the window's right edge where the web view's overlay scroll bar is drawn: a
// page taller than the window shows it as it appears, and it fades out a few seconds later, on
// the Statements screen as on the lock screen. Idle-lock frames are compared without it.
constexpr Box scroll_bar{width - 16, 0, width, height};

// `a` and `b` alike outside the scroll bar's strip and `also`.
bool alike_but_scroll_bar(const Frame& a, const Frame& b, const Box& also = {}) {
  return alike(a, b, also, scroll_bar);
}

// One idle lock, watched from the settled Statements screen: every frame until the screen has
// stayed the same, not blank and not the Statements screen, for a second.
struct IdleLock {
  std::vector<Frame> frames;
  Clock::time_point start;
  bool settled = false;
};

IdleLock watch_idle_lock(VirtualScreen& keys, const Frame& statements) {
  IdleLock lock;
  lock.start = Clock::now();
  bool changed = false;
  Clock::time_point stable_since = lock.start;
  while (seconds_since(lock.start) < 60) {
    lock.frames.push_back(keys.grab());
    const Frame& f = lock.frames.back();
    if (!changed) {
      if (alike_but_scroll_bar(f, statements)) continue;
      // The first frame that differs: on a busy machine the lock can come before the first grab,
      // so there may be no earlier frame to compare it with.
      changed = true;
      stable_since = f.at;
      continue;
    }
    const Frame& prev = lock.frames[lock.frames.size() - 2];
    if (!alike_but_scroll_bar(f, prev) || blank(f)) stable_since = f.at;
    else if (std::chrono::duration<double>(f.at - stable_since).count() > 1.0) {
      lock.settled = true;
      break;
    }
  }
  return lock;
}

// What an idle lock showed before its settled lock screen `lock` (with the field's inside,
// where the caret blinks, left out): how many frames, and for how long, were neither the page as
// it was, the blank window nor the lock screen as it settled.
struct Judged {
  int wrong = 0;
  double wrong_secs = 0;
  double blank_secs = 0;
  double lock_after = -1;  // from the first changed frame to the first settled-looking one
  Box first_wrong_differs;  // where the first wrong frame differs from the settled lock screen
};

Judged judge(const IdleLock& l, const Frame& statements, const Frame& lock, const Box& inside) {
  Judged j;
  bool changed = false;
  std::optional<Clock::time_point> first_change;
  for (std::size_t i = 0; i < l.frames.size(); ++i) {
    const Frame& f = l.frames[i];
    if (!changed && alike_but_scroll_bar(f, statements)) continue;
    changed = true;
    if (!first_change) first_change = f.at;
    const double dt = i + 1 < l.frames.size() ? std::chrono::duration<double>(l.frames[i + 1].at - f.at).count() : 0;
    if (alike_but_scroll_bar(f, lock, inside)) {
      if (j.lock_after < 0) j.lock_after = std::chrono::duration<double>(f.at - *first_change).count();
    } else if (blank(f)) {
      j.blank_secs += dt;
    } else {
      if (j.wrong++ == 0) j.first_wrong_differs = x_display::changed(f, lock);
      j.wrong_secs += dt;
    }
  }
  return j;
}

TEST(FocusAndIdle, AnIdleLockShowsItsNoticeAndFocusedFieldFromItsFirstFrame) {
  ASSERT_EQ(getenv("NO_AT_BRIDGE"), nullptr) << "run with the accessibility bridge on";
  VirtualScreen keys;
  ASSERT_TRUE(keys.ok()) << "no display: run under xvfb-run";
  ASSERT_TRUE(accessibility_bus()) << "no accessibility bus: run under dbus-run-session, with at-spi2-core";
  Records records;
  const fs::path shots = fs::path(SHOTS_DIR) / "idle-lock";
  const int rounds = getenv("IDLE_LOCK_ROUNDS") ? std::atoi(getenv("IDLE_LOCK_ROUNDS")) : 6;

  constexpr int idle_secs = 10;

  // In the look the page starts in: the web view's storage, where the look is kept, of its own.
  // The idle limit leaves the Statements screen up for a few seconds after each unlock, long
  // enough for it to be seen on a busy machine before the lock.
  Program program(program_path(), {{"VAULT_DIR", (records.dir / "vault").string()},
                                   {"XDG_DATA_HOME", (records.dir / "data").string()},
                                   {"VAULT_IDLE_SECS", std::to_string(idle_secs)}});
  ASSERT_GT(program.pid(), 0);
  const pid_t pid = program.pid();
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Choose a passphrase for Corvelle"), 90)) << "no first screen";
  ASSERT_NO_FATAL_FAILURE(type_passphrase(keys, pid, "Choose a passphrase for Corvelle"));
  keys.key(XK_Tab);
  ASSERT_TRUE(wait_focus(pid, named(ATSPI_ROLE_PASSWORD_TEXT, "Type it again"), 60)) << "Tab did not reach the second field";
  ASSERT_NO_FATAL_FAILURE(type_passphrase(keys, pid, "Type it again"));
  keys.key(XK_Return);
  // Every command the page sends restarts the idle limit, so no lock comes sooner than the limit
  // after the last key the test pressed.
  auto last_key = Clock::now();

  std::vector<IdleLock> locks;
  std::vector<Frame> statements_seen;
  for (int round = 0; round <= rounds; ++round) {
    const std::string prefix = "round-" + std::to_string(round);
    // The Statements screen, as the accessibility tree tells it (the key is derived first, which
    // takes a while in a build with sanitizers); then its picture, once drawn and still: the
    // page as it was before the lock.
    ASSERT_TRUE(screen_reader::wait_for(
        pid, keys, 120, "the Statements screen after the unlock",
        [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.has_heading("Statements"); }, shots,
        prefix + "-unlock"))
        << "round " << round;
    auto statements = wait_settled(keys, 0.4, 30);
    // A starved page can stand still in the middle of a change: until shortly before the lock can
    // come, the picture is taken again, so the watch starts from the page as it finally was.
    while (statements && seconds_since(last_key) < idle_secs - 3) statements = wait_settled(keys, 0.4, 30);
    ASSERT_TRUE(statements) << "round " << round << ": the Statements screen was never still";
    IdleLock l = watch_idle_lock(keys, *statements);
    ASSERT_TRUE(l.settled) << "round " << round << ": no settled lock screen after the idle lock";
    // Read from the accessibility tree: the lock screen, with its notice and the field's focus.
    EXPECT_TRUE(screen_reader::wait_for(
        pid, keys, 30, "the lock screen with the field's focus",
        [](const screen_reader::Look& t) { return t.documents.size() == 1 && t.focus_on("password text", "Passphrase"); },
        shots, prefix + "-lock"))
        << "round " << round;
    bool noticed = false;
    for (const auto asked = Clock::now(); !noticed && seconds_since(asked) < 10;
         std::this_thread::sleep_for(std::chrono::milliseconds(200)))
      noticed = !find_all(pid, [](const Node& n) { return n.text() == idle_notice || n.name() == idle_notice; }).empty();
    EXPECT_TRUE(noticed) << "round " << round << ": the settled lock screen has no notice";
    locks.push_back(std::move(l));
    statements_seen.push_back(*statements);
    if (round == rounds) break;
    // Every other lock is left a while before the unlock, so that a page waits ready on standby
    // at the next one; after the others it comes right away, before the next page on standby is
    // ready, and the page starts afresh.
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::seconds(9));
    ASSERT_NO_FATAL_FAILURE(unlock(keys, pid));
    last_key = Clock::now();
  }

  // The settled lock screen, and where its field's inside is: what typing in it changes.
  const Frame lock = locks.back().frames.back();
  keys.save_png(shots / "idle-lock.png");
  keys.type("abc");
  ASSERT_TRUE(screen_reader::wait_for(
      pid, keys, 30, "three characters in the lock screen's field",
      [](const screen_reader::Look& t) { return t.focus_on("password text", "Passphrase") && t.focused_length == 3; },
      shots, "typed"));
  auto typed = wait_settled(keys, 0.5, 20);
  ASSERT_TRUE(typed);
  Box inside = changed(lock, *typed);
  ASSERT_FALSE(inside.empty()) << "typing changed nothing on the lock screen";
  inside = {inside.x0 - 4, inside.y0 - 4, inside.x1 + 4, inside.y1 + 4};

  std::ostringstream table;
  table << "lock | lock screen after (s) | blank (s) | frames neither (n, s) | the first differs from the lock screen at\n";
  int wrong_locks = 0;
  for (std::size_t i = 0; i < locks.size(); ++i) {
    const Judged j = judge(locks[i], statements_seen[i], lock, inside);
    char row[240];
    const Box& d = j.first_wrong_differs;
    std::snprintf(row, sizeof row, "%zu | %.3f | %.3f | %d, %.3f | %s\n", i, j.lock_after, j.blank_secs, j.wrong,
                  j.wrong_secs,
                  j.wrong ? (std::to_string(d.x0) + "," + std::to_string(d.y0) + " to " + std::to_string(d.x1) + "," +
                             std::to_string(d.y1)).c_str()
                          : "-");
    table << row;
    if (j.wrong > 0) {
      ++wrong_locks;
      save_changes(locks[i].frames, locks[i].start, shots / ("lock-" + std::to_string(i)));
    }
    EXPECT_EQ(j.wrong, 0) << "idle lock " << i << " showed " << j.wrong << " frames that are neither the page, the "
                          << "blank window nor the lock screen with its notice and focused field";
  }
  std::printf("%s%d of %zu idle locks showed a wrong frame\n", table.str().c_str(), wrong_locks, locks.size());
}

}  // namespace
