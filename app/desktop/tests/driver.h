// Runs `corvelle-probe commands` as a child process with a chosen environment: writes command
// lines to its input and reads its output lines with a time-out. The child is killed if it is
// still running when the driver goes, so a test never leaves a process behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

extern char** environ;

namespace vault_shell::testing {

class Driver {
 public:
  // `env` is added to (and overrides) this process's environment; a value of nullopt unsets.
  explicit Driver(const std::map<std::string, std::optional<std::string>>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v) vars[k] = *v;
      else vars.erase(k);
    }
    std::vector<std::string> flat;
    for (const auto& [k, v] : vars) flat.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : flat) envp.push_back(s.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string prog = PROBE_PATH, cmd = "commands";
    std::vector<char*> argv = {prog.data(), cmd.data(), nullptr};
    if (::posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }

  ~Driver() {
    close_input();
    if (pid_ > 0 && !wait(std::chrono::seconds(20))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) ::close(from_);
  }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void send(const std::string& cmd, const vault_core::json::Value& payload = vault_core::json::Value::object()) {
    send_raw(vault_core::json::dump(vault_core::json::Value{{"cmd", cmd}, {"payload", payload}}));
  }
  void send_raw(const std::string& line) {
    std::string l = line + "\n";
    (void)!::write(to_, l.data(), l.size());
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }

  // The next output line, or nullopt when none comes in time or the output ended.
  std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The answer to one command sent now, parsed; event lines that come first are kept.
  vault_core::json::Value call(const std::string& cmd,
                               const vault_core::json::Value& payload = vault_core::json::Value::object()) {
    send(cmd, payload);
    for (;;) {
      auto l = line();
      if (!l) return vault_core::json::Value("no answer");
      auto v = vault_core::json::parse(*l);
      if (!v) return vault_core::json::Value("bad line: " + *l);
      if (v->contains("event")) {
        events.push_back(*v);
        continue;
      }
      return *v;
    }
  }

  // Waits for the child to end; its exit status, or nullopt on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return std::nullopt;
  }

  std::vector<vault_core::json::Value> events;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

}  // namespace vault_shell::testing
