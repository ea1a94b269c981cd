// Helpers of the service tests: a temporary folder, a cheap vault, and runs of the request
// driver "corvelle-probe service" over a transcript.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "service.h"
#include "test_helpers.h"
#include "vault/vault.h"

namespace vault_service::testing {

using TempDir = vault_core::testing::TempFolder;

// Records made with a small key-derivation cost, so a test can open many of them quickly; a
// folder that has them already is opened instead.
inline vault_core::vault::Vault cheap_vault(const std::filesystem::path& folder,
                                            std::string_view passphrase) {
  using vault_core::vault::Vault;
  auto v = Vault::has_records(folder)
               ? Vault::unlock(folder, passphrase)
               : Vault::create_with(folder, passphrase, vault_core::vault::KdfParams{1024, 8, 1});
  if (!v) std::abort();
  return std::move(*v);
}

// The passphrase of the tests' records.
inline constexpr const char* kPassphrase = "correct horse";

// The driver's flags for the records in `records` on a fixed day, then `more`.
inline std::string flags_for(const std::filesystem::path& records, const std::string& more = "") {
  return "--dir '" + records.string() + "' --today 2024-03-31" + more;
}

// The answer of an "ok" line of the driver.
inline Json ok(const std::string& line) {
  EXPECT_TRUE(line.starts_with("ok ")) << line;
  if (!line.starts_with("ok ")) return nullptr;
  return vault_core::json::parse(line.substr(3)).value();
}

// One request with its arguments written as JSON text.
inline Answer call(Service& service, std::string_view request, const std::string& args) {
  return service.call(request, vault_core::json::parse(args).value());
}

// Runs the driver (`probe`, the built one unless given: as an ordinary user, the copy
// as_ordinary_user gives) with `flags` on the lines of `input` and answers its output lines.
inline std::vector<std::string> drive(const std::string& flags, const std::string& input,
                                      const std::filesystem::path& scratch,
                                      const std::filesystem::path& probe = PROBE_PATH) {
  static int runs = 0;
  const std::string stem = "driver-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const auto in = scratch / (stem + ".in");
  const auto out = scratch / (stem + ".out");
  vault_core::testing::write_text(in, input);
  std::string command = "'";
  command += probe.string();
  command += "' service " + flags + " < '" + in.string() + "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {"driver failed: " + command};
  std::istringstream text(vault_core::testing::read_text(out));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace vault_service::testing
