// The test build of the program, driven by WebKitWebDriver as a user's session would be: the
// window's size and its floor, the bridge, and a user's first steps on real records (create,
// land on Statements, import, lock, unlock), with screenshots for a person to look at, and the
// page started afresh after an idle lock.
#include "webdriver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

#include "processes.h"

namespace {

using webdriver::Json;
namespace fs = std::filesystem;

TEST(WebDriver, DrivesTheTestBuildsWindow) {
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  ASSERT_TRUE(s.ok()) << s.error();

  EXPECT_EQ(s.call("GET", "/title")["value"], "Corvelle");
  Json rect = s.call("GET", "/window/rect")["value"];
  EXPECT_EQ(rect["width"], 1280);
  EXPECT_EQ(rect["height"], 820);
  s.call("POST", "/window/rect", {{"width", 100}, {"height", 100}});
  rect = s.call("GET", "/window/rect")["value"];
  EXPECT_EQ(rect["width"], 380);
  EXPECT_EQ(rect["height"], 480);

  Json answer = s.call(
      "POST", "/execute/async",
      {{"script",
        "const done = arguments[arguments.length - 1];"
        "window.webkit.messageHandlers.corvelle.postMessage({cmd: 'status', payload: {}})"
        "  .then((v) => done({ok: v}), (e) => done({error: e.message}));"},
       {"args", Json::array()}});
  ASSERT_TRUE(answer["value"].contains("ok")) << answer.dump();
  EXPECT_TRUE(answer["value"]["ok"].is_object()) << answer.dump();
}

// Records of this test only, in a folder that goes with it.
class FreshRecords {
 public:
  FreshRecords() {
    std::string templ = (fs::temp_directory_path() / "corvelle-records.XXXXXX").string();
    dir_ = mkdtemp(templ.data());
    setenv("VAULT_DIR", (dir_ / "vault").c_str(), 1);
  }
  const fs::path& dir() const { return dir_; }
  ~FreshRecords() {
    unsetenv("VAULT_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

// The session drives on past the lock, so the page is kept across it (the driver's session
// would end with the page's web process).
TEST(WebDriver, CreatesRecordsImportsLocksAndUnlocks) {
  FreshRecords records;
  setenv("VAULT_KEEP_PAGE_ON_LOCK", "1", 1);
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  unsetenv("VAULT_KEEP_PAGE_ON_LOCK");
  ASSERT_TRUE(s.ok()) << s.error();
  const fs::path shots = SHOTS_DIR;
  const std::string passphrase = "lantern orchard quietly";

  // First start: the create screen.
  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock input[type=password]')"));
  EXPECT_EQ(s.script("return document.querySelector('main.lock button[type=submit]').textContent;"),
            "Get started");
  s.type("main.lock input[type=password]", passphrase);
  s.type("main.lock #lock-again", passphrase);
  EXPECT_TRUE(s.screenshot(shots / "window-create.png"));
  s.click("main.lock button[type=submit]");

  // Created and unlocked: the main shell on the Statements tab, with the test-build badge.
  ASSERT_TRUE(s.wait_for("document.querySelector('section.drop')")) << "no Statements screen";
  EXPECT_EQ(s.script("return document.querySelector('[role=tab][aria-selected=true]').textContent;"),
            "Statements");

  // Chosen in the page's file picker, as a person would: the page reads, encodes and imports them.
  const fs::path x = records.dir() / "x.csv";
  const fs::path junk = records.dir() / "junk.pdf";
  std::ofstream(x) << "Date,Description,Amount\n2026-11-02,PAYROLL NORTHWIND,2450.00\n"
                      "2026-11-03,CORNER BISTRO,-23.50\n2026-11-05,GREENLEAF GROCERY,-84.10\n";
  std::ofstream(junk) << "%PDF-1.4 \x01\x02 not a statement";
  s.type("section.drop input[type=file]", x.string() + "\n" + junk.string());
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('.messages > li').length === 2"));
  Json lines = s.script(
      "return [...document.querySelectorAll('.messages > li')].map((l) => l.firstChild.textContent);");
  EXPECT_EQ(lines[0], "x.csv: 1 statement, needs its balances.");
  EXPECT_EQ(lines[1].get<std::string>().rfind("junk.pdf: ", 0), 0u) << lines.dump();
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('table.list tbody tr').length === 1"));
  EXPECT_TRUE(s.screenshot(shots / "window-statements.png"));
  // The same screen in the window's smallest size, to be looked at beside the wide one.
  // The window takes a new size after the call returns: the picture and the clicks below wait
  // until the page has it, as a person sees the window at its new size before acting.
  s.call("POST", "/window/rect", {{"width", 380}, {"height", 480}});
  ASSERT_TRUE(s.wait_for("window.innerWidth <= 380 && window.innerHeight <= 480"));
  EXPECT_TRUE(s.screenshot(shots / "window-statements-380.png"));
  s.call("POST", "/window/rect", {{"width", 1280}, {"height", 820}});
  ASSERT_TRUE(s.wait_for("window.innerWidth > 1000 && window.innerHeight > 600"));

  // Another tab and back: the lines, and the layout report made for the unreadable file under its
  // own line, are there again.
  s.click(".messages > li:nth-child(2) button.link");
  ASSERT_TRUE(s.wait_for("document.querySelector('.messages > li:nth-child(2) .layout-report pre.report')"));
  s.click("#tab-budget");
  ASSERT_TRUE(s.wait_for("!document.querySelector('section.drop')"));
  s.click("#tab-statements");
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('.messages > li').length === 2"));
  EXPECT_EQ(s.script(
                "return [...document.querySelectorAll('.messages > li')].map((l) => l.firstChild.textContent);"),
            lines);
  EXPECT_EQ(s.script("return document.querySelectorAll('.messages .layout-report').length;"), 1);
  EXPECT_EQ(s.script("return !!document.querySelector('.messages > li:nth-child(2) .layout-report pre.report');"),
            true);
  EXPECT_TRUE(s.screenshot(shots / "window-statements-after-another-tab.png"));

  // Lock: back to the lock screen, now asking to unlock.
  s.click(".sfoot button.ghost");
  ASSERT_TRUE(s.wait_for(
      "document.querySelector('main.lock button[type=submit]')?.textContent === 'Unlock'"));
  EXPECT_TRUE(s.screenshot(shots / "window-locked.png"));

  // A wrong passphrase is refused beside the field; the right one opens the same records.
  s.type("main.lock input[type=password]", "not the passphrase");
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock [role=alert]')"));
  s.script("const i = document.querySelector('main.lock input[type=password]');"
           "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, '');"
           "i.dispatchEvent(new Event('input', {bubbles: true}));");
  s.type("main.lock input[type=password]", passphrase);
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('table.list tbody tr').length === 1"));
  EXPECT_EQ(s.script("return document.querySelector('table.list tbody td').textContent;"), "x.csv");
  EXPECT_TRUE(s.screenshot(shots / "window-unlocked.png"));
}

// Locked for lack of activity, the window ends the page's web process (showing the page that
// waits on the lock screen in a process of its own, or starting the page afresh), without the
// notice a crash brings: the program goes on, with a web process. (The driver's session ends
// with the first one; what the page then shows is looked at in the page's browser tests, from
// the address or the event the window gives it.)
TEST(WebDriver, IdleLockStartsThePageAfreshInANewWebProcess) {
  FreshRecords records;
  setenv("VAULT_IDLE_SECS", "5", 1);
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  unsetenv("VAULT_IDLE_SECS");
  ASSERT_TRUE(s.ok()) << s.error();

  const std::string passphrase = "lantern orchard quietly";
  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock input[type=password]')"));
  s.type("main.lock input[type=password]", passphrase);
  s.type("main.lock #lock-again", passphrase);
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelector('section.drop')")) << "no Statements screen";

  auto processes = [&] {
    std::set<pid_t> program, web;
    for (const auto& p : test_processes::descendants(driver.pid())) {
      if (p.name.starts_with("corvelle-testbu")) program.insert(p.pid);
      if (p.name.starts_with("WebKitWebProces")) web.insert(p.pid);
    }
    return std::pair{program, web};
  };
  const auto [program, first] = processes();
  ASSERT_EQ(program.size(), 1u);
  ASSERT_FALSE(first.empty());
  bool fresh = false;
  for (int i = 0; i < 300 && !fresh; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto [now_program, now_web] = processes();
    // (A process the program forks carries its name until it runs what it was made for.)
    ASSERT_TRUE(now_program.contains(*program.begin())) << "the program ended";
    // The page's process ended (a page on standby, among `first`, may stay and be shown).
    fresh = !now_web.empty() && std::ranges::any_of(first, [&](pid_t p) { return !now_web.contains(p); });
  }
  EXPECT_TRUE(fresh) << "the page's web process was not replaced after the idle lock";
  // The program runs on: no stopped notice, no exit.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(processes().first.contains(*program.begin())) << "the program ended";
}

// The program's own start-up filter, as the Privacy screen shows it in the real window: the
// driven window is refused the internet once the driver's session stands, as the program is.
TEST(WebDriver, PrivacyScreenShowsTheNetworkFilterInForce) {
  FreshRecords records;
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  ASSERT_TRUE(s.ok()) << s.error();

  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock input[type=password]')"));
  s.type("main.lock input[type=password]", "lantern orchard quietly");
  s.type("main.lock #lock-again", "lantern orchard quietly");
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelector('section.drop')")) << "no Statements screen";
  s.script("[...document.querySelectorAll('[role=tab]')]"
           ".find((t) => t.textContent === 'Privacy').click();");
  ASSERT_TRUE(s.wait_for("document.querySelector('#check-yourself p.small.muted')"))
      << "no reach panel";
  EXPECT_EQ(s.script("return document.querySelector('#check-yourself p.small.muted').textContent;"),
            "Checked just now: Linux is refusing this copy of Corvelle any internet connection.");
  EXPECT_EQ(s.script("return document.querySelectorAll('#check-yourself .warn').length;"), 0);
  s.script("document.getElementById('check-yourself').scrollIntoView();");
  EXPECT_TRUE(s.screenshot(fs::path(SHOTS_DIR) / "window-privacy-reach.png"));
}

}  // namespace
