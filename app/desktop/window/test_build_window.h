// The test build's test commands (test_build.h) for the window program: which run the test
// build makes is chosen on its command line, and this file is linked into corvelle-testbuild
// only.
//
//   corvelle-testbuild --selftest DIR    self-test; the recovery code it keeps goes to
//                                        DIR/recovery-code.txt
//   corvelle-testbuild --restore DIR     restore test with the code kept in DIR (the backup
//                                        file comes from VAULT_RESTORE_FILE)
//   corvelle-testbuild --capture DIR [--look light|dark|large] [--paged] [--size WxH]
//                                        screenshots of every screen into DIR; the window is
//                                        W wide (1280 without --size), and with --paged each
//                                        picture is H high
// Without one of these it runs as the program does, with its test-build badge. Each reported
// line is printed on standard output; the last one closes the window.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "test_build.h"
#include "window_host.h"

namespace vault_shell {

struct TestRun {
  enum class Mode { none, selftest, restore, capture } mode = Mode::none;
  std::filesystem::path dir;
  std::string look = "light";
  bool paged = false;
  // The window's size for the pictures; a height of 0 leaves it to the page's capture run.
  int width = 1280;
  int height = 0;
};

// Reads the test build's own options; the error names what is wrong with them.
std::expected<TestRun, std::string> parse_test_run(int argc, char** argv);

std::shared_ptr<TestBuild> window_test_build(TestRun run, WindowHost& host);

}  // namespace vault_shell
