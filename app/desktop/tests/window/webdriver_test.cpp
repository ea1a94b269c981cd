// The test build of the program, driven by WebKitWebDriver as a user's session would be: the
// window's size and its floor, and a page script calling `status` through the bridge.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/json.h"

extern char** environ;

namespace {

using Json = vault_core::json::Value;

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

// One HTTP/1.1 request to the driver on 127.0.0.1; answers the parsed JSON body, or null when
// the driver cannot be reached. Every read has a time-out: a session the program refuses makes
// the driver hang rather than fail.
Json request(int port, const std::string& method, const std::string& path,
             const std::string& body = "") {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{60, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(s);
    return nullptr;
  }
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                    "Content-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < out.size();) {
    ssize_t n = send(s, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buf[4096];
  while (true) {
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  close(s);
  std::size_t start = in.find("\r\n\r\n");
  if (start == std::string::npos) return nullptr;
  auto parsed = vault_core::json::parse(in.substr(start + 4));
  return parsed ? *parsed : Json(nullptr);
}

class Driver {
 public:
  Driver() : port_(free_port()) {
    std::string port_arg = "--port=" + std::to_string(port_);
    char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, "WebKitWebDriver", nullptr, &attr, argv, environ) != 0) pid_ = 0;
    posix_spawnattr_destroy(&attr);
  }
  ~Driver() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool ready() {
    for (int i = 0; i < 100; ++i) {
      Json status = request(port_, "GET", "/status");
      if (status.is_object() && status["value"]["ready"] == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    return request(port_, method, path, body.is_null() ? "" : vault_core::json::dump(body));
  }
  int pid() const { return pid_; }

 private:
  int port_;
  pid_t pid_ = 0;
};

TEST(WebDriver, DrivesTheTestBuildsWindow) {
  Driver driver;
  ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
  ASSERT_TRUE(driver.ready());
  Json caps = {{"capabilities",
                {{"alwaysMatch",
                  {{"browserName", "corvelle"},
                   {"webkitgtk:browserOptions",
                    {{"binary", TESTBUILD_PATH}, {"args", {"--automation"}}}}}}}}};
  Json session = driver.call("POST", "/session", caps);
  ASSERT_TRUE(session["value"].contains("sessionId")) << session.dump();
  const std::string s = "/session/" + session["value"]["sessionId"].get<std::string>();

  EXPECT_EQ(driver.call("GET", s + "/title")["value"], "Corvelle");
  Json rect = driver.call("GET", s + "/window/rect")["value"];
  EXPECT_EQ(rect["width"], 1280);
  EXPECT_EQ(rect["height"], 820);
  driver.call("POST", s + "/window/rect", {{"width", 100}, {"height", 100}});
  rect = driver.call("GET", s + "/window/rect")["value"];
  EXPECT_EQ(rect["width"], 380);
  EXPECT_EQ(rect["height"], 480);

  Json answer = driver.call(
      "POST", s + "/execute/async",
      {{"script",
        "const done = arguments[arguments.length - 1];"
        "window.webkit.messageHandlers.corvelle.postMessage({cmd: 'status', payload: {}})"
        "  .then((v) => done({ok: v}), (e) => done({error: e.message}));"},
       {"args", Json::array()}});
  ASSERT_TRUE(answer["value"].contains("ok")) << answer.dump();
  EXPECT_TRUE(answer["value"]["ok"].is_object()) << answer.dump();

  driver.call("DELETE", s);
}

// Runs an asynchronous script in the page; answers the value it calls back with.
Json run_in_page(Driver& driver, const std::string& session, const std::string& script) {
  return driver.call("POST", session + "/execute/async",
                     {{"script", "const done = arguments[arguments.length - 1];" + script},
                      {"args", Json::array()}})["value"];
}

// The program's own start-up filter, as the Privacy screen shows it in the real window: fresh
// records made through the bridge, the page reloaded onto them, then the Privacy tab.
TEST(WebDriver, PrivacyScreenShowsTheNetworkFilterInForce) {
  char scratch[] = "/tmp/corvelle-webdriver-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::filesystem::path dir = scratch;
  setenv("VAULT_DIR", (dir / "vault").c_str(), 1);
  {
    Driver driver;
    ASSERT_GT(driver.pid(), 0) << "WebKitWebDriver did not start";
    ASSERT_TRUE(driver.ready());
    Json caps = {{"capabilities",
                  {{"alwaysMatch",
                    {{"browserName", "corvelle"},
                     {"webkitgtk:browserOptions",
                      {{"binary", TESTBUILD_PATH}, {"args", {"--automation"}}}}}}}}};
    Json session = driver.call("POST", "/session", caps);
    ASSERT_TRUE(session["value"].contains("sessionId")) << session.dump();
    const std::string s = "/session/" + session["value"]["sessionId"].get<std::string>();
    driver.call("POST", s + "/timeouts", {{"script", 60000}});

    Json made = run_in_page(
        driver, s,
        "window.webkit.messageHandlers.corvelle.postMessage({cmd: 'create_vault', payload: "
        "{passphrase: 'lantern orchard quietly', startNew: false}})"
        "  .then(() => done('made'), (e) => done(e.message));");
    ASSERT_EQ(made, "made") << made.dump();
    driver.call("POST", s + "/refresh", Json::object());

    Json line = run_in_page(
        driver, s,
        "const until = Date.now() + 45000;"
        "(function poll() {"
        "  const p = document.querySelector('#check-yourself p.small.muted');"
        "  if (p) return done(p.textContent);"
        "  const tab = [...document.querySelectorAll('[role=tab]')]"
        "    .find((t) => t.textContent.includes('Privacy'));"
        "  if (tab && tab.getAttribute('aria-selected') !== 'true') tab.click();"
        "  if (Date.now() > until) return done(null);"
        "  setTimeout(poll, 100);"
        "})();");
    EXPECT_EQ(line, "Checked just now: Linux is refusing this copy of Corvelle any internet "
                    "connection.");

    // Kept for a person to look at, beside the build.
    run_in_page(driver, s,
                "document.getElementById('check-yourself').scrollIntoView(); done(null);");
    Json shot = driver.call("GET", s + "/screenshot")["value"];
    if (shot.is_string()) {
      if (auto png = vault_core::base64::decode(shot.get<std::string>())) {
        std::filesystem::create_directories(SHOTS_DIR);
        std::ofstream(std::filesystem::path(SHOTS_DIR) / "window-privacy-reach.png",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
      }
    }
    driver.call("DELETE", s);
  }
  unsetenv("VAULT_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
