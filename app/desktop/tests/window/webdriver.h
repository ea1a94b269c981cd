// A small WebDriver client for the test build's window (WebKitWebDriver on 127.0.0.1): starts the
// driver in a process group of its own and ends it, and speaks the few commands the window tests
// use. Every read has a time-out: a session the program refuses makes the driver hang rather
// than fail.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/json.h"

extern char** environ;

namespace webdriver {

using Json = vault_core::json::Value;

inline int free_port() {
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

// One HTTP/1.1 request; answers the parsed JSON body, or null when the driver cannot be reached.
inline Json request(int port, const std::string& method, const std::string& path,
                    const std::string& body = "") {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{90, 0};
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
  char buf[65536];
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
    // A window host made earlier in this process preloads its library for WebKit's processes;
    // the program the driver starts is a program of its own (built with the sanitizers, which
    // must come first), so none of that is passed on.
    unsetenv("LD_PRELOAD");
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
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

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

// The capabilities that start the test build's window under automation.
inline Json testbuild_caps(const std::string& binary) {
  return {{"capabilities",
           {{"alwaysMatch",
             {{"browserName", "corvelle"},
              {"webkitgtk:browserOptions", {{"binary", binary}, {"args", {"--automation"}}}}}}}}};
}

constexpr const char* kElement = "element-6066-11e4-a52e-4f735466cecf";

// One session on the window: scripts, elements by CSS selector, clicks, typing and screenshots.
class Session {
 public:
  Session(Driver& d, const std::string& binary) : d_(d) {
    Json s = d_.call("POST", "/session", testbuild_caps(binary));
    if (s["value"].contains("sessionId")) path_ = "/session/" + s["value"]["sessionId"].get<std::string>();
    else error_ = s.dump();
  }
  ~Session() {
    if (!path_.empty()) d_.call("DELETE", path_);
  }
  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  Json call(const std::string& method, const std::string& rest, const Json& body = nullptr) {
    return d_.call(method, path_ + rest, body);
  }
  // Runs a function body in the page and answers its value.
  Json script(const std::string& body, Json args = Json::array()) {
    return call("POST", "/execute/sync", {{"script", body}, {"args", std::move(args)}})["value"];
  }
  // Polls a page expression until it is true; false after `seconds`.
  bool wait_for(const std::string& expression, double seconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (script("return Boolean(" + expression + ");") == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  std::string element(const std::string& css) {
    Json e = call("POST", "/element", {{"using", "css selector"}, {"value", css}})["value"];
    return e.is_object() && e.contains(kElement) ? e[kElement].get<std::string>() : std::string();
  }
  Json click(const std::string& css) { return call("POST", "/element/" + element(css) + "/click", Json::object()); }
  Json type(const std::string& css, const std::string& text) {
    return call("POST", "/element/" + element(css) + "/value", {{"text", text}});
  }
  // Saves the window's picture as a PNG; answers whether it was written.
  bool screenshot(const std::filesystem::path& file) {
    Json shot = call("GET", "/screenshot")["value"];
    if (!shot.is_string()) return false;
    auto bytes = vault_core::base64::decode(shot.get<std::string>());
    if (!bytes) return false;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
  }

 private:
  Driver& d_;
  std::string path_;
  std::string error_;
};

}  // namespace webdriver
