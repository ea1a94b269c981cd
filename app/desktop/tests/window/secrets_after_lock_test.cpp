// After the records are locked, no passphrase and no recovery code stays readable in the
// program's memory: the test build is driven through the page's bridge (create, back-up code,
// lock, unlock, lock), and 5 seconds after the last lock every readable, writable mapping of
// the program is searched for both. What the web processes still hold is printed, not judged:
// the page's script engine keeps freed strings until it reuses their memory.
//
// Reading another process's memory needs root (the program is not dumpable); as another user
// this is skipped.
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

#include "processes.h"
#include "webdriver.h"

namespace {

namespace fs = std::filesystem;
using webdriver::Json;

// How often `needle` occurs in the writable mappings of process `pid` (file-backed code and
// constants are left out, and so are the sanitizer's reserved ranges of terabytes); -1 when
// its memory cannot be read.
long count_in_memory(pid_t pid, const std::string& needle) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || mem < 0) return -1;
  long found = 0;
  bool read_any = false;
  std::string line, chunk;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const auto dash = range.find('-');
    const unsigned long long from = std::stoull(range.substr(0, dash), nullptr, 16);
    const unsigned long long to = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (to - from > (1ull << 34)) continue;
    // In pieces that overlap by the needle's length, so no match is cut in two.
    constexpr unsigned long long kPiece = 1 << 24;
    for (unsigned long long at = from; at < to; at += kPiece) {
      const unsigned long long size = std::min<unsigned long long>(to - at, kPiece + needle.size());
      chunk.resize(size);
      const ssize_t n = ::pread(mem, chunk.data(), size, static_cast<off_t>(at));
      if (n <= 0) break;
      read_any = true;
      std::string_view view(chunk.data(), static_cast<std::size_t>(n));
      for (auto pos = view.find(needle); pos != std::string_view::npos; pos = view.find(needle, pos + 1))
        if (pos < kPiece) ++found;
    }
  }
  ::close(mem);
  return read_any ? found : -1;
}

TEST(SecretsAfterLock, NoPassphraseNorRecoveryCodeLeftInTheProgram) {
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
  EXPECT_EQ(count_in_memory(program, head + tail), 0) << "the passphrase";
  EXPECT_EQ(count_in_memory(program, recovery), 0) << "the recovery code";
  for (const auto& p : web)
    std::cout << "[ web process " << p.pid << " ] 5 s after lock: passphrase "
              << count_in_memory(p.pid, head + tail) << ", recovery code "
              << count_in_memory(p.pid, recovery) << "\n";
  fs::remove_all(records);
}

}  // namespace
