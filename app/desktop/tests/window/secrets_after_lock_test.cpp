// No passphrase, no recovery code (nor its spelled copy) and no row of a statement is left in any
// of the window program's processes 5 seconds after the records are locked. The test build is
// driven through the page's bridge (create, back-up code, lock), and through the page's screens as
// a user would (AfterAUsersSession), then every writable mapping of the program and of its web
// processes is searched for each, whole or freed (test_memory::traces_of). The program's side of
// the bridge (the message as the engine received it, its JSON text, the answer's parsed value) is
// cleared as it is freed and collected on lock; the web process, which keeps copies outside the
// page's scripts (fields' editing buffers, script objects not yet collected, the messages between
// the processes), is ended on lock: a page waiting on the lock screen in a process of its own
// is shown in its place, or the page is started afresh. The shell's own buffers are
// checked without WebKit (NoPassphraseNorRecoveryCodeLeftAfterLock, on the commands driver),
// where a missing wipe shows. Reading another process's memory needs root, or a run through
// app/desktop/tests/with-memory-access; elsewhere this is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Every web process of the driven program holds none of `secrets` (`what` names them); at least
// one, the page's, is read.
void expect_none_in_web_processes(pid_t driver, const std::vector<std::string>& secrets,
                                  const std::vector<std::string>& what) {
  int read = 0;
  for (const auto& p : test_processes::descendants(driver)) {
    if (!p.name.starts_with("WebKitWebProces")) continue;
    const auto held = copies_of_each(p.pid, secrets);
    if (held.empty()) continue;  // ended between the listing and the reading
    ++read;
    std::cout << "[ " << p.name << " " << p.pid << " ] 5 s after lock:";
    for (std::size_t i = 0; i < held.size(); ++i) std::cout << " " << what[i] << " " << held[i] << ";";
    std::cout << "\n";
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], 0) << what[i] << ", in the web process";
  }
  EXPECT_GE(read, 1) << "no web process's memory was read";
}

// The page's web processes now.
std::vector<pid_t> web_processes(pid_t driver) {
  std::vector<pid_t> web;
  for (const auto& p : test_processes::descendants(driver))
    if (p.name.starts_with("WebKitWebProces")) web.push_back(p.pid);
  return web;
}

// Once the records are locked the page's web process ends: the page waiting on the lock screen
// in a process of its own is shown in its place, or, where none waits yet, the page is started
// afresh in a new one. Waits until one of `before` (the page's) has ended and a web process
// stands. (The driver's session ends with the page's first process, so nothing is asked of the
// page after a lock.)
bool wait_for_new_web_process(pid_t driver, const std::vector<pid_t>& before) {
  for (int i = 0; i < 300; ++i) {
    const auto now = web_processes(driver);
    const bool one_ended = std::ranges::any_of(before, [&](pid_t p) { return std::ranges::count(now, p) == 0; });
    if (one_ended && !now.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Waits until a page waits on the lock screen in a web process of its own (started a few
// seconds after the window opens), and a while for it to load.
bool wait_for_standby(pid_t driver) {
  for (int i = 0; i < 300 && web_processes(driver).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return web_processes(driver).size() >= 2;
}

// Each test drives the test build on records of its own, in a folder removed on every way out
// of the test (a failed assertion's too).
class SecretsAfterLock : public ::testing::Test {
 protected:
  // Starts the program, waits until its page shows `ready`, and finds the program's process;
  // skips the test where that process's memory cannot be read.
  void start(const char* ready) {
    ASSERT_NE(mkdtemp(records_), nullptr);
    removed_.emplace(records_);
    setenv("VAULT_DIR", (std::string(records_) + "/vault").c_str(), 1);
    driver_.emplace();
    ASSERT_GT(driver_->pid(), 0) << "WebKitWebDriver did not start";
    ASSERT_TRUE(driver_->ready());
    session_.emplace(*driver_, TESTBUILD_PATH);
    unsetenv("VAULT_DIR");
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for(ready));
    for (const auto& p : test_processes::descendants(driver_->pid()))
      if (p.name.starts_with("corvelle-testbu")) program_ = p.pid;
    ASSERT_GT(program_, 0);
    if (!test_memory::memory_readable(program_)) {
      ASSERT_FALSE(test_memory::reading_promised())
          << "the program's memory cannot be read, though with-memory-access runs this test";
      GTEST_SKIP() << "the program's memory cannot be read here (this needs root, or "
                      "app/desktop/tests/with-memory-access)";
    }
  }

  struct Removed {
    explicit Removed(const char* dir) : dir(dir) {}
    ~Removed() { fs::remove_all(dir); }
    const char* dir;
  };
  char records_[32] = "/tmp/corvelle-secrets.XXXXXX";
  std::optional<Removed> removed_;
  std::optional<webdriver::Driver> driver_;
  std::optional<webdriver::Session> session_;
  pid_t program_ = 0;
};

TEST_F(SecretsAfterLock, NoneLeftInTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start("document.querySelector('main.lock')"));
  if (IsSkipped()) return;
  webdriver::Session& s = *session_;
  const pid_t program = program_;

  // The passphrase and the code travel between the driver and the page only in two pieces,
  // cut inside the part the scan looks for, so the driver's own messages (which pass through
  // the program) never hold it.
  const std::string passphrase = "quiet lantern orchard 7291 tide";
  const std::size_t cut = 20;
  // Once a page waits on standby: making the records renews it (under the driver's session,
  // which must go on), and the lock, before the new one stands, starts the page afresh.
  ASSERT_TRUE(wait_for_standby(driver_->pid())) << "no page waits on standby";
  const auto first = web_processes(driver_->pid());
  Json code = s.call(
      "POST", "/execute/async",
      {{"script",
        "const [head, tail, cut, done] = arguments;"
        "const call = (cmd, payload) =>"
        "  window.webkit.messageHandlers.corvelle.postMessage({cmd, payload});"
        "(async () => {"
        "  await call('create_vault', {passphrase: head + tail, startNew: true});"
        "  const code = await call('setup_backup', {});"
        "  done([code.slice(0, cut), code.slice(cut)]);"
        "  setTimeout(() => call('lock', {}), 200);"
        "})().catch((e) => done(String(e && e.message)));"},
       {"args", {passphrase.substr(0, cut), passphrase.substr(cut), cut}}})["value"];
  ASSERT_TRUE(code.is_array()) << code.dump();
  const std::string recovery = code[0].get<std::string>() + code[1].get<std::string>();
  ASSERT_GE(recovery.size(), 24u) << recovery;
  ASSERT_TRUE(wait_for_new_web_process(driver_->pid(), first)) << "the page was not started afresh";

  std::this_thread::sleep_for(std::chrono::seconds(5));
  const auto in_program = copies_of_each(program, {passphrase, recovery});
  ASSERT_EQ(in_program.size(), 2u) << "the program's memory could not be read";
  EXPECT_EQ(in_program[0], 0) << "the passphrase, in the program";
  EXPECT_EQ(in_program[1], 0) << "the recovery code, in the program";
  expect_none_in_web_processes(driver_->pid(), {passphrase, recovery}, {"passphrase", "recovery code"});
}

// A user's session, driven as a person would: the passphrase typed on the create screen, a
// statement imported and its rows shown, a recovery code made and shown, then the Lock button.
// Five seconds later no process of the program holds the passphrase, the code (as shown, or as
// spelled out for a screen reader) or a row's description. Every text passes the driver (and so
// the program) only in pieces cut inside the part the scan looks for (past the first 16
// characters), which no piece holds whole.
TEST_F(SecretsAfterLock, AfterAUsersSession) {
  ASSERT_NO_FATAL_FAILURE(start("document.querySelector('main.lock input[type=password]')"));
  if (IsSkipped()) return;
  webdriver::Session& s = *session_;
  const pid_t program = program_;
  const fs::path statement = fs::path(records_) / "november.csv";
  const std::string description = "GREENLEAF GROCERY MARKET 0427 NORTH";
  std::ofstream(statement) << "Date,Description,Amount\n2026-11-02,PAYROLL NORTHWIND,2450.00\n"
                           << "2026-11-05," << description << ",-84.10\n";

  const std::string passphrase = "quiet lantern orchard 7291 tide";
  for (const char* field : {"main.lock input[type=password]", "main.lock #lock-again"}) {
    s.type(field, passphrase.substr(0, 20));
    s.type(field, passphrase.substr(20));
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
                               "return [c.slice(0, 20), c.slice(20)];");
  ASSERT_TRUE(pieces.is_array()) << pieces.dump();
  const std::string code = pieces[0].get<std::string>() + pieces[1].get<std::string>();
  ASSERT_GE(code.size(), 24u) << code;
  // The page keeps the code spelled out too, for a screen reader: "A, B, C, D, E. F, …". Only its
  // start and length pass the driver, to show that the copy scanned for is the page's.
  std::string spelled;
  for (char c : code) {
    if (c == '-') spelled += ". ";
    else if (!spelled.empty() && !spelled.ends_with(' ')) spelled += ", ";
    if (c != '-') spelled += c;
  }
  spelled += '.';
  ASSERT_TRUE(s.wait_for("((t) => t.startsWith('" + spelled.substr(0, 12) + "') && t.length === " +
                         std::to_string(spelled.size()) +
                         ")(document.getElementById('recovery-code-spelled').textContent)"))
      << "the page's spelled copy is not the code spelled as this test spells it";

  // The lock comes once a page waits on standby, so that the page shown in place of this one
  // is scanned too.
  ASSERT_TRUE(wait_for_standby(driver_->pid())) << "no page waits on standby";
  const auto first = web_processes(driver_->pid());
  s.script("setTimeout(() => document.querySelector('.sfoot button.ghost').click(), 200);");
  ASSERT_TRUE(wait_for_new_web_process(driver_->pid(), first)) << "the page was not started afresh";
  std::this_thread::sleep_for(std::chrono::seconds(5));

  const auto in_program = copies_of_each(program, {passphrase, code, description, spelled});
  ASSERT_EQ(in_program.size(), 4u) << "the program's memory could not be read";
  EXPECT_EQ(in_program[0], 0) << "the passphrase, in the program";
  EXPECT_EQ(in_program[1], 0) << "the recovery code, in the program";
  EXPECT_EQ(in_program[2], 0) << "a row's description, in the program";
  EXPECT_EQ(in_program[3], 0) << "the recovery code spelled out, in the program";
  expect_none_in_web_processes(driver_->pid(), {passphrase, code, description, spelled},
                               {"passphrase", "recovery code", "a row's description", "the code spelled out"});
}

}  // namespace
