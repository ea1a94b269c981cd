// The command service: the one entry into the records.
//
// The shell hands every records command to `Service::call` as a request name and a JSON value of
// arguments and gets back either a JSON value or one error text meant for the user. The service
// holds at most one open vault behind one mutex and locks it after the idle limit. It is shared by
// reference between the shell's command handlers and its idle watch; every member function may be
// called from any thread at the same time.
//
// (Interface outline: the implementation fills in the state, dispatch and requests.)
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vault_service {

using Json = vault_core::json::Value;
// Either the request's own JSON answer or one text for the user.
using Answer = std::expected<Json, std::string>;

struct Config {
  std::filesystem::path dir;                // the records folder
  std::vector<std::filesystem::path> known;  // earlier records folders, in the shell's order
  std::chrono::seconds idle{300};           // idle limit; 0 allowed
};

class Service;

// The default records folder below the shell's per-user data folder (renames a legacy "vault").
std::filesystem::path records_dir(const std::filesystem::path& base);

}  // namespace vault_service
