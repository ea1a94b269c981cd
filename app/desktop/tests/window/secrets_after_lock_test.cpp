// No passphrase and no recovery code is left in the window program's memory 5 seconds after
// the records are locked; what its web processes still hold is printed. The test build is
// driven through the page's bridge (create, back-up code, lock, unlock, lock), and through the
// page's screens as a user would (AfterAUsersSession), then every
// writable mapping of the program and of its web processes is searched for both, whole or
// freed (test_memory::traces_of). What this catches is mostly WebKit's side of the bridge (the
// message as the engine received it, its JSON text, the answer's parsed value, the messages
// between the processes), which only clearing memory as it is freed, and collecting the
// engine's garbage on lock, removes; the shell's own buffers are checked without WebKit
// (NoPassphraseNorRecoveryCodeLeftAfterLock, on the commands driver), where a missing wipe
// shows. Reading another process's memory needs root; elsewhere this is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "../memory_scan.h"
#include "processes.h"
#include "webdriver.h"

namespace {

namespace fs = std::filesystem;
using webdriver::Json;

using test_memory::copies_of_each;

// A test's folder, removed on every way out of the test, a failed assertion's too.
struct Removed {
  const char* dir;
  ~Removed() { fs::remove_all(dir); }
};

TEST(SecretsAfterLock, NoneLeftInTheProgram) {
  char records[] = "/tmp/corvelle-secrets.XXXXXX";
  ASSERT_NE(mkdtemp(records), nullptr);
  const Removed removed{records};
  setenv("VAULT_DIR", (std::string(records) + "/vault").c_str(), 1);
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  unsetenv("VAULT_DIR");
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock')"));

  pid_t program = 0;
  std::vector<test_processes::Proc> web;
  for (const auto& p : test_processes::descendants(driver.pid())) {
    if (p.name.starts_with("corvelle-testbu")) program = p.pid;
    if (p.name.starts_with("WebKitWebProces")) web.push_back(p);
  }
  ASSERT_GT(program, 0);
  if (!test_memory::memory_readable(program)) {
    GTEST_SKIP() << "the program's memory cannot be read here (this needs root)";
  }

  // The passphrase and the code travel between the driver and the page only in two pieces,
  // cut inside the part the scan looks for, so the driver's own messages (which pass through
  // the program) never hold it.
  const std::string passphrase = "quiet lantern orchard 7291 tide";
  const std::size_t cut = 20;
  Json code = s.call(
      "POST", "/execute/async",
      {{"script",
        "const [head, tail, cut, done] = arguments;"
        "const call = (cmd, payload) =>"
        "  window.webkit.messageHandlers.corvelle.postMessage({cmd, payload});"
        "(async () => {"
        "  await call('create_vault', {passphrase: head + tail, startNew: true});"
        "  const code = await call('setup_backup', {});"
        "  await call('lock', {});"
        "  await call('unlock', {passphrase: head + tail});"
        "  await call('lock', {});"
        "  done([code.slice(0, cut), code.slice(cut)]);"
        "})().catch((e) => done(String(e && e.message)));"},
       {"args", {passphrase.substr(0, cut), passphrase.substr(cut), cut}}})["value"];
  ASSERT_TRUE(code.is_array()) << code.dump();
  const std::string recovery = code[0].get<std::string>() + code[1].get<std::string>();
  ASSERT_GE(recovery.size(), 24u) << recovery;

  std::this_thread::sleep_for(std::chrono::seconds(5));
  const auto in_program = copies_of_each(program, {passphrase, recovery});
  ASSERT_EQ(in_program.size(), 2u) << "the program's memory could not be read";
  EXPECT_EQ(in_program[0], 0) << "the passphrase, in the program";
  EXPECT_EQ(in_program[1], 0) << "the recovery code, in the program";
  // The web process is mostly clear too, but not always: what it holds is reported.
  for (const auto& p : web) {
    const auto held = copies_of_each(p.pid, {passphrase, recovery});
    std::cout << "[ " << p.name << " " << p.pid << " ] 5 s after lock: passphrase "
              << (held.empty() ? -1 : held[0]) << ", recovery code " << (held.empty() ? -1 : held[1])
              << "\n";
  }
}

// A user's session, driven as a person would: the passphrase typed on the create screen, a
// statement imported and its rows shown, a recovery code made and shown, then the Lock button.
// Five seconds later the program holds neither secret; what the web process still holds of the
// passphrase, the code and a row's description is printed. Every text passes the driver (and so
// the program) only in pieces cut before the part the scan looks for.
TEST(SecretsAfterLock, AfterAUsersSession) {
  char records[] = "/tmp/corvelle-secrets.XXXXXX";
  ASSERT_NE(mkdtemp(records), nullptr);
  const Removed removed{records};
  const fs::path statement = fs::path(records) / "november.csv";
  const std::string description = "GREENLEAF GROCERY MARKET 0427 NORTH";
  std::ofstream(statement) << "Date,Description,Amount\n2026-11-02,PAYROLL NORTHWIND,2450.00\n"
                           << "2026-11-05," << description << ",-84.10\n";
  setenv("VAULT_DIR", (std::string(records) + "/vault").c_str(), 1);
  webdriver::Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  webdriver::Session s(driver, TESTBUILD_PATH);
  unsetenv("VAULT_DIR");
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_TRUE(s.wait_for("document.querySelector('main.lock input[type=password]')"));

  pid_t program = 0;
  for (const auto& p : test_processes::descendants(driver.pid()))
    if (p.name.starts_with("corvelle-testbu")) program = p.pid;
  ASSERT_GT(program, 0);
  if (!test_memory::memory_readable(program)) {
    GTEST_SKIP() << "the program's memory cannot be read here (this needs root)";
  }

  const std::string passphrase = "quiet lantern orchard 7291 tide";
  for (const char* field : {"main.lock input[type=password]", "main.lock #lock-again"}) {
    s.type(field, passphrase.substr(0, 12));
    s.type(field, passphrase.substr(12));
  }
  s.click("main.lock button[type=submit]");
  ASSERT_TRUE(s.wait_for("document.querySelector('section.drop')")) << "no Statements screen";
  s.type("section.drop input[type=file]", statement.string());
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('.messages > li').length === 1"));
  ASSERT_TRUE(s.wait_for("document.querySelectorAll('table.list tbody tr').length === 1"));
  s.script("document.querySelector('table.list tbody tr').click();");
  ASSERT_TRUE(s.wait_for("document.body.textContent.includes('GREENLEAF GROC')")) << "no rows shown";

  s.script("[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Backup'))"
           ".click();");
  ASSERT_TRUE(s.wait_for("[...document.querySelectorAll('button')].some((b) =>"
                         " b.textContent === 'Create recovery code')"));
  s.script("[...document.querySelectorAll('button')].find((b) =>"
           " b.textContent === 'Create recovery code').click();");
  ASSERT_TRUE(s.wait_for("document.querySelector('.recovery .code')"));
  const Json pieces = s.script("const c = document.querySelector('.recovery .code').textContent;"
                               "return [c.slice(0, 12), c.slice(12)];");
  ASSERT_TRUE(pieces.is_array()) << pieces.dump();
  const std::string code = pieces[0].get<std::string>() + pieces[1].get<std::string>();
  ASSERT_GE(code.size(), 24u) << code;

  s.click(".sfoot button.ghost");
  ASSERT_TRUE(s.wait_for(
      "document.querySelector('main.lock button[type=submit]')?.textContent === 'Unlock'"));
  std::this_thread::sleep_for(std::chrono::seconds(5));

  const auto in_program = copies_of_each(program, {passphrase, code, description});
  ASSERT_EQ(in_program.size(), 3u) << "the program's memory could not be read";
  EXPECT_EQ(in_program[0], 0) << "the passphrase, in the program";
  EXPECT_EQ(in_program[1], 0) << "the recovery code, in the program";
  std::cout << "[ program ] 5 s after lock: a row's description " << in_program[2] << "\n";
  for (const auto& p : test_processes::descendants(driver.pid())) {
    if (!p.name.starts_with("WebKitWebProces")) continue;
    const auto held = copies_of_each(p.pid, {passphrase, code, description});
    if (held.empty()) continue;
    std::cout << "[ " << p.name << " " << p.pid << " ] 5 s after lock, after a user's session: "
              << "passphrase " << held[0] << ", recovery code " << held[1]
              << ", a row's description " << held[2] << "\n";
  }
}

}  // namespace
