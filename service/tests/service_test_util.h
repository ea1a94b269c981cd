// Helpers of the service tests: a temporary folder, a cheap vault, and runs of the request
// driver "corvelle-probe service" over a transcript.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "service.h"
#include "vault/temp_folder.h"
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

// One request with its arguments written as JSON text.
inline Answer call(Service& service, std::string_view request, const std::string& args) {
  return service.call(request, vault_core::json::parse(args).value());
}

// Runs the driver with `flags` on the lines of `input` and answers its output lines.
inline std::vector<std::string> drive(const std::string& flags, const std::string& input,
                                      const std::filesystem::path& scratch) {
  static int runs = 0;
  const std::string stem = "driver-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const auto in = scratch / (stem + ".in");
  const auto out = scratch / (stem + ".out");
  vault_core::testing::write_text(in, input);
  const std::string command = std::string("'") + PROBE_PATH + "' service " + flags + " < '" +
                              in.string() + "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {"driver failed: " + command};
  std::istringstream text(vault_core::testing::read_text(out));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace vault_service::testing
