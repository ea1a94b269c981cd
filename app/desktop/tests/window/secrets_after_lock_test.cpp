// A measurement, not a check (run by hand: CORVELLE_MEASURE_SECRETS=1, as root, under
// run-with-display): what is left of a passphrase and a recovery code in the window's
// processes 5 seconds after the records are locked. The test build is driven through the
// page's bridge (create, back-up code, lock, unlock, lock), then every writable mapping of
// the program and of its web processes is searched for both, and the counts are printed.
// The shell's own part is checked without WebKit (secrets_test.cpp, on the commands driver):
// what is found in the program here is WebKit's side of the page bridge (the message as the
// engine received it, its JSON text, the answer's parsed value, the messages between the
// processes), in memory freed but not cleared.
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

using test_memory::count_in_memory;

TEST(SecretsAfterLock, WhatIsLeftInEachProcess) {
  if (!std::getenv("CORVELLE_MEASURE_SECRETS")) GTEST_SKIP() << "a measurement: CORVELLE_MEASURE_SECRETS=1";
  char records[] = "/tmp/corvelle-secrets.XXXXXX";
  ASSERT_NE(mkdtemp(records), nullptr);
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
  if (count_in_memory(program, "Corvelle") < 0) {
    GTEST_SKIP() << "the program's memory cannot be read here (this needs root)";
  }

  // The passphrase and the code travel between the driver and the page only in two pieces,
  // so the driver's own messages (which pass through the program) never hold them whole.
  const std::string head = "quiet lantern ", tail = "orchard 7291 tide";
  Json code = s.call(
      "POST", "/execute/async",
      {{"script",
        "const [head, tail, done] = arguments;"
        "const call = (cmd, payload) =>"
        "  window.webkit.messageHandlers.corvelle.postMessage({cmd, payload});"
        "(async () => {"
        "  await call('create_vault', {passphrase: head + tail, startNew: true});"
        "  const code = await call('setup_backup', {});"
        "  await call('lock', {});"
        "  await call('unlock', {passphrase: head + tail});"
        "  await call('lock', {});"
        "  done([code.slice(0, 5), code.slice(5)]);"
        "})().catch((e) => done(String(e && e.message)));"},
       {"args", {head, tail}}})["value"];
  ASSERT_TRUE(code.is_array()) << code.dump();
  const std::string recovery = code[0].get<std::string>() + code[1].get<std::string>();
  ASSERT_GE(recovery.size(), 16u) << recovery;

  std::this_thread::sleep_for(std::chrono::seconds(5));
  web.insert(web.begin(), test_processes::Proc{program, "corvelle-testbuild"});
  for (const auto& p : web)
    std::cout << "[ " << p.name << " " << p.pid << " ] 5 s after lock: passphrase "
              << count_in_memory(p.pid, head + tail) << ", recovery code "
              << count_in_memory(p.pid, recovery) << "\n";
  fs::remove_all(records);
}

}  // namespace
