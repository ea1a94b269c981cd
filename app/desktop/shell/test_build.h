// The test build's side of the twelve test commands. The program is given none, so its
// commands answer that no test mode is active (test_build_commands.cpp); only the test build's
// main gives the shell one, and the code behind it is linked into that program alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/json.h"

namespace vault_shell {

struct ShellContext;

class TestBuild {
 public:
  using Json = vault_core::json::Value;
  using Outcome = std::expected<Json, std::string>;
  virtual ~TestBuild() = default;

  // The synthetic statement files ({name, b64} each) of a self-test run, else null.
  virtual Json selftest() = 0;
  // The household of a capture run, else null.
  virtual Json capture_household() = 0;
  // The recovery code of a restore run, else null.
  virtual Json selftest_restore() = 0;
  virtual Json capture_look() = 0;
  virtual bool capture_paged() = 0;
  virtual Outcome capture_size(std::uint32_t height) = 0;
  virtual Outcome capture_shot(const std::string& name) = 0;
  // Writes a crash report as a crash would, and goes on.
  virtual Outcome selftest_crash(const ShellContext& ctx) = 0;
  virtual Outcome selftest_keep_code(const std::string& code) = 0;
  virtual Outcome selftest_leave_crash(const ShellContext& ctx) = 0;
  // One line of a run; the last one (`done`) ends the program.
  virtual void report(const std::string& line, bool done) = 0;
};

}  // namespace vault_shell
