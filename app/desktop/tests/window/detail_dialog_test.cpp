// A statement's detail over the page in the real window, driven from the keyboard through
// WebKitWebDriver: at the window's first size and its smallest the detail lies over the list, and
// Tab and Shift+Tab walk only its own controls, each of them on screen and not under anything,
// however many times the walk goes round; Escape closes it and gives the focus back to its row.
#include "webdriver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using webdriver::Json;
namespace fs = std::filesystem;

// WebDriver's codes for the keys the walk uses (private-use characters, as UTF-8).
constexpr const char* kDetailTab = "\xEE\x80\x84";
constexpr const char* kDetailShift = "\xEE\x80\x88";
constexpr const char* kDetailEscape = "\xEE\x80\x8C";

// Records of this test only, in a folder that goes with it.
class DetailRecords {
 public:
  DetailRecords() {
    std::string templ = (fs::temp_directory_path() / "corvelle-detail.XXXXXX").string();
    dir_ = mkdtemp(templ.data());
    setenv("VAULT_DIR", (dir_ / "vault").c_str(), 1);
  }
  ~DetailRecords() {
    unsetenv("VAULT_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Presses `key` (with Shift held when asked) as the keyboard does, and releases it.
void detail_press(webdriver::Session& s, const char* key, bool shift = false) {
  Json keys = Json::array();
  if (shift) keys.push_back({{"type", "keyDown"}, {"value", kDetailShift}});
  keys.push_back({{"type", "keyDown"}, {"value", key}});
  keys.push_back({{"type", "keyUp"}, {"value", key}});
  if (shift) keys.push_back({{"type", "keyUp"}, {"value", kDetailShift}});
  s.call("POST", "/actions", {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}});
}

// Where the focus is after a key: inside the detail or not, and whether it is seen (inside the
// window, and what the window shows at its middle is it or part of it, not a layer over it).
constexpr const char* kDetailWhere = R"JS(
  const e = document.activeElement;
  const name = e === document.body ? 'the page itself'
    : `${e.getAttribute('role') ?? e.tagName.toLowerCase()} "${(e.getAttribute('aria-label') ?? e.textContent ?? '').trim().slice(0, 30)}"`;
  const r = e.getBoundingClientRect();
  const x = Math.min(Math.max((r.left + r.right) / 2, 0), window.innerWidth - 1);
  const y = Math.min(Math.max((r.top + r.bottom) / 2, 0), window.innerHeight - 1);
  const hit = document.elementFromPoint(x, y);
  const fits = r.width <= window.innerWidth && r.height <= window.innerHeight;
  const inWindow = fits ? r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight
                        : r.right > 0 && r.bottom > 0 && r.left < window.innerWidth && r.top < window.innerHeight;
  const seen = e !== document.body && inWindow && hit !== null && (e === hit || e.contains(hit));
  const stops = window.__detailStops ??= [];
  if (!stops.includes(e)) stops.push(e);
  return {name, index: stops.indexOf(e), inside: !!e.closest('aside.detail'), seen};
)JS";

struct DetailStop {
  std::string name;
  int index;
  bool inside;
  bool seen;
};

// Presses Tab (or Shift+Tab) `times` times; after each press waits until the page has had the
// key's release (so its move of the focus is done) and reads where the focus is. A key the page
// never gets (the focus left it for the window) counts as a stop outside, not seen.
std::vector<DetailStop> detail_walk(webdriver::Session& s, int times, bool back) {
  std::vector<DetailStop> stops;
  for (int i = 0; i < times; ++i) {
    const int before = s.script("return window.__tabKeys;").get<int>();
    detail_press(s, kDetailTab, back);
    const bool got = s.wait_for("window.__tabKeys > " + std::to_string(before), 20);
    Json at = s.script(kDetailWhere);
    if (!got) {
      stops.push_back({"outside the page", -1, false, false});
      continue;
    }
    stops.push_back({at["name"].get<std::string>(), at["index"].get<int>(), at["inside"] == true, at["seen"] == true});
  }
  return stops;
}

std::string detail_describe(const std::vector<DetailStop>& stops) {
  std::string out;
  for (const auto& s : stops)
    out += "  " + s.name + (s.inside ? " (in the detail" : " (outside the detail") + (s.seen ? ", seen)\n" : ", NOT seen)\n");
  return out;
}

TEST(DetailDialog, TabStaysInTheStatementDetailOverThePage) {
  DetailRecords records;
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  ASSERT_TRUE(s.ok()) << s.error();
  const std::string passphrase = "lantern orchard quietly";

  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock input[type=password]')"));
  s.type("main.lock input[type=password]", passphrase);
  s.type("main.lock #lock-again", passphrase);
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelector('section.drop')")) << "no Statements screen";
  const fs::path csv = records.dir() / "everyday.csv";
  std::ofstream(csv) << "Date,Description,Amount\n2026-11-02,PAYROLL NORTHWIND,2450.00\n"
                        "2026-11-03,CORNER BISTRO,-23.50\n2026-11-05,GREENLEAF GROCERY,-84.10\n";
  s.type("section.drop input[type=file]", csv.string());
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('table.list tbody tr').length === 1"));
  // Counts the keys released in the page (Tab, or Tab with Shift: whatever name the key has then).
  s.script("window.__tabKeys = 0;"
           "window.addEventListener('keyup', (e) => { if (e.key !== 'Shift') window.__tabKeys++; }, true);");

  struct Size {
    int width, height;
    const char* name;
  };
  for (const Size size : {Size{1280, 820, "1280"}, Size{380, 480, "380"}}) {
    SCOPED_TRACE(size.name);
    s.call("POST", "/window/rect", {{"width", size.width}, {"height", size.height}});
    ASSERT_TRUE(s.wait_for(size.width > 1000 ? "window.innerWidth > 1000 && window.innerHeight > 600"
                                             : "window.innerWidth <= 380 && window.innerHeight <= 480"));
    // Opened from the keyboard: the row, Enter; the detail's heading has the focus.
    s.script("document.querySelector('table.list tbody tr').focus();");
    detail_press(s, "\xEE\x80\x87");  // Enter
    ASSERT_TRUE(s.wait_for("document.activeElement?.matches('aside.detail h2')")) << "the detail did not take the focus";
    ASSERT_TRUE(s.wait_for("document.querySelectorAll('aside.detail tbody tr').length === 3"));
    EXPECT_EQ(s.script("const d = document.querySelector('aside.detail');"
                       "return [d.getAttribute('role'), d.getAttribute('aria-modal'),"
                       " document.getElementById(d.getAttribute('aria-labelledby'))?.textContent];"),
              Json::array({"dialog", "true", "everyday.csv"}));
    s.script("window.__detailStops = [];");
    const int own = s.script("return [...document.querySelectorAll('aside.detail :is(button, select, input, [tabindex=\"0\"])')]"
                             ".filter((e) => !e.disabled).length;")
                        .get<int>();
    ASSERT_GT(own, 2);

    for (const bool back : {false, true}) {
      SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
      // More presses than the detail has stops: the walk goes round it twice and more.
      const auto stops = detail_walk(s, 2 * own + 3, back);
      std::set<int> distinct;
      int outside = 0, unseen = 0;
      for (const auto& stop : stops) {
        if (stop.index >= 0) distinct.insert(stop.index);
        outside += stop.inside ? 0 : 1;
        unseen += stop.seen ? 0 : 1;
      }
      // The figures a person compares with the window before the change.
      std::cout << "[detail " << size.name << (back ? " Shift+Tab" : " Tab") << "] " << stops.size()
                << " presses, " << distinct.size() << " distinct stops, " << outside << " outside the detail, "
                << unseen << " not seen\n";
      EXPECT_EQ(outside, 0) << detail_describe(stops);
      EXPECT_EQ(unseen, 0) << detail_describe(stops);
      EXPECT_EQ(static_cast<int>(distinct.size()), own) << detail_describe(stops);
    }

    // After a click on the detail's text, Shift+Tab goes round to its last stop, ringed: the web
    // view shows no ring of its own for a focus the page moved once the pointer was used. (At the
    // first size, while the window has the focus: after a resize here it may not, and then nothing
    // is drawn focused.)
    if (size.width > 1000) {
      s.click("aside.detail p.muted");
      ASSERT_TRUE(s.wait_for("document.activeElement?.matches('aside.detail')")) << "the click did not focus the detail";
      const int released = s.script("return window.__tabKeys;").get<int>();
      detail_press(s, kDetailTab, true);
      ASSERT_TRUE(s.wait_for("window.__tabKeys > " + std::to_string(released), 20));
      EXPECT_EQ(s.script("const e = document.activeElement;"
                         "return [!!e.closest('aside.detail'), getComputedStyle(e).outlineStyle !== 'none'];"),
                Json::array({true, true}))
          << s.script("return document.activeElement?.outerHTML.slice(0, 80);").dump();
    }

    // After the walks, when the window has long settled at its new size: a picture to look at.
    EXPECT_TRUE(s.screenshot(fs::path(SHOTS_DIR) / ("window-detail-dialog-" + std::string(size.name) + ".png")));
    detail_press(s, kDetailEscape);
    ASSERT_TRUE(s.wait_for("!document.querySelector('aside.detail')")) << "Escape did not close the detail";
    EXPECT_TRUE(s.wait_for("document.activeElement?.matches('table.list tbody tr')", 20))
        << "the focus is not on the statement's row: "
        << s.script("return document.activeElement?.outerHTML.slice(0, 80);").dump();
    EXPECT_EQ(s.script("return document.querySelectorAll('[inert]').length;"), 0);
  }
}

}  // namespace
