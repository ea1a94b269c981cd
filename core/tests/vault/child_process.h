// Tests that run part of their work in a child process: a second program on the same records,
// or a writer killed at a random instant.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vault_core::testing {

namespace child_process_detail {

inline void read_all(int fd, std::string& text) {
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
}

}  // namespace child_process_detail

// Runs `work` in a child process and answers the text it returned.
inline std::string in_other_program(const std::function<std::string()>& work) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string text = work();
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  child_process_detail::read_all(fds[0], text);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return text;
}

// A writer killed with SIGKILL: how it ended (its wait status) and every line it had reported.
struct KilledWriter {
  int status = 0;
  std::string reported;
};

// Forks a child that runs `writer` with the write end of a pipe, on which it reports one line
// per finished write and from which it never returns; once it has reported `wanted` lines (or
// ended), waits `pause` more and kills it.
inline KilledWriter kill_writer(const std::function<void(int out_fd)>& writer, int wanted,
                                std::chrono::microseconds pause) {
  KilledWriter out;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return out;
  }
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "no child";
    return out;
  }
  if (child == 0) {
    close(fds[0]);
    writer(fds[1]);
    _exit(6);
  }
  close(fds[1]);
  char buf[4096];
  while (std::count(out.reported.begin(), out.reported.end(), '\n') < wanted) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.reported.append(buf, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(pause);
  kill(child, SIGKILL);
  waitpid(child, &out.status, 0);
  child_process_detail::read_all(fds[0], out.reported);
  close(fds[0]);
  return out;
}

}  // namespace vault_core::testing
