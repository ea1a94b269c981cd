// Control of the store's write steps in tests (vault/files.h): count them, make one of them
// fail, or end the process just before one, as a kill at that instant would.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vault/files.h"

namespace vault_core::vault::testing {

class WriteFaults {
 public:
  enum class Action { count, fail, exit };

  // Steps are counted from 1 across the whole life of the object; `at` 0 means never.
  WriteFaults(Action action = Action::count, int at = 0) {
    state() = {action, at, 0, WriteStep::write_temporary};
    set_write_hook(&hook);
  }
  ~WriteFaults() { set_write_hook(nullptr); }
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;

  // Steps seen so far, and the kind of the last one.
  int steps() const { return state().seen; }
  WriteStep last() const { return state().last; }
  // Counts from 0 again and acts at the `at`-th step from now.
  void rearm(Action action, int at) { state() = {action, at, 0, WriteStep::write_temporary}; }

 private:
  struct State {
    Action action;
    int at;
    int seen;
    WriteStep last = WriteStep::write_temporary;
  };
  static State& state() {
    static State s{Action::count, 0, 0};
    return s;
  }
  static std::error_code hook(WriteStep step, const std::filesystem::path&) {
    State& s = state();
    s.last = step;
    if (++s.seen != s.at) return {};
    if (s.action == Action::exit) _exit(0);
    if (s.action == Action::fail) return std::make_error_code(std::errc::io_error);
    return {};
  }
};

}  // namespace vault_core::vault::testing
