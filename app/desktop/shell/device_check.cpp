/*
 * Asks for proof that the user is present and gives back nothing on success or a text to show. The
 * real check runs pkcheck as a child process, collects what it writes to its error stream until
 * that closes, then waits for it and maps its exit code to an outcome. The scripted one takes the
 * outcome from an environment variable. Both word their refusals through check_text.
 */
#include "device_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace vault_shell {

std::string check_text(CheckOutcome outcome, std::string_view detail) {
  switch (outcome) {
    case CheckOutcome::confirmed: return {};
    case CheckOutcome::cancelled: return "The check was cancelled. Use your passphrase, or try again.";
    case CheckOutcome::denied:
      return "This computer didn't confirm it's you. Use your passphrase, or try again.";
    case CheckOutcome::unavailable:
      return "This computer can't confirm it's you (no authentication agent is set up). Your "
             "passphrase always works.";
    case CheckOutcome::error: return "Device check: " + std::string(detail);
  }
  return {};
}

CheckOutcome pkcheck_outcome(int exit_code) {
  switch (exit_code) {
    case 0: return CheckOutcome::confirmed;
    case 1: return CheckOutcome::denied;
    case 2: return CheckOutcome::unavailable;
    case 3: return CheckOutcome::cancelled;
    case 126: return CheckOutcome::unavailable;
    default: return CheckOutcome::error;
  }
}

namespace {

std::expected<void, std::string> as_result(CheckOutcome o, std::string_view detail = {}) {
  if (o == CheckOutcome::confirmed) return {};
  return std::unexpected(check_text(o, detail));
}

}  // namespace

std::expected<void, std::string> PolkitCheck::verify(const std::string& reason) {
  std::error_code ec;
  // A failed look counts as no policy file, and pkcheck is then not started.
  if (!std::filesystem::exists(kPolicyFile, ec)) return as_result(CheckOutcome::unavailable);

  std::string program = "/usr/bin/pkcheck";
  std::string pid = std::to_string(::getpid());
  std::vector<std::string> args = {program, "--action-id", std::string(kPolkitAction), "--process", pid,
                                   "--allow-user-interaction", "--detail", "reason", reason};
  // These pointers reach into the strings of args, so args must stay unchanged until the spawn.
  // The array ends in null, as exec expects, and the reason travels as one argument with no shell
  // to split it.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int err_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of pkcheck; the copy made on descriptor 2
  // stays open.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0)
    return as_result(CheckOutcome::error, std::system_category().message(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t child = 0;
  int err = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  if (err != 0) {
    ::close(err_pipe[0]);
    if (err == ENOENT) return as_result(CheckOutcome::unavailable);
    return as_result(CheckOutcome::error, std::system_category().message(err));
  }
  // The first line pkcheck writes on failure explains it; keep a little of it.
  std::string said;
  char buf[512];
  // Read to the end before waiting: a child blocked on a full pipe would never exit. The end can
  // come only because our own write end is closed above. Once 4096 bytes are held, further text is
  // dropped but still drained.
  for (;;) {
    ssize_t n = ::read(err_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (said.size() < 4096) said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return as_result(CheckOutcome::error, "pkcheck stopped");
  const int code = WEXITSTATUS(status);
  const auto outcome = pkcheck_outcome(code);
  if (outcome != CheckOutcome::error) return as_result(outcome);
  // With no newline the whole text stays; an empty first line falls back to the exit code, as in
  // "pkcheck ended with code 5".
  said = said.substr(0, said.find('\n'));
  return as_result(outcome, said.empty() ? "pkcheck ended with code " + std::to_string(code) : said);
}

std::expected<void, std::string> ScriptedCheck::verify(const std::string&) {
  const char* v = std::getenv(variable_.c_str());
  const std::string value = v ? v : "";
  if (value == "confirmed") return {};
  if (value == "cancelled") return as_result(CheckOutcome::cancelled);
  if (value == "denied") return as_result(CheckOutcome::denied);
  if (value == "error") return as_result(CheckOutcome::error, "the scripted check failed");
  return as_result(CheckOutcome::unavailable);
}

}  // namespace vault_shell
