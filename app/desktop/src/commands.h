// The page's commands: what each is called, whether it runs at once or as a task, and the
// arm that serves it. Every family of commands lists its own in a table; the router joins
// them. An arm reads its payload values in order (the first one that fails answers), does
// its work and answers a JSON value or one error text; it never throws on purpose, and the
// router turns anything thrown into an error answer so no call is left unanswered.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "arguments.h"
#include "backend.h"
#include "command_port.h"
#include "device_check.h"
#include "dialogs.h"
#include "launcher.h"

namespace vault_shell {

class TestBuild;

// The process environment as commands read it at the moment they run (nullopt: unset).
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// Takes the window out of sight; the error is the window host's text.
using Minimise = std::function<std::expected<void, std::string>()>;

// What a command may take besides its payload. The last three may be missing: no device
// check is unavailable, no launcher cannot open anything, no window has nothing to hide.
struct ShellContext {
  Backend backend;
  std::shared_ptr<Dialogs> dialogs;
  Environment env;
  std::filesystem::path data_dir;  // the per-user application data folder
  std::shared_ptr<DeviceCheck> device_check = {};
  std::shared_ptr<Launcher> launcher = {};
  Minimise minimise = {};
  // The test build's only (test_build.h); the program has none.
  std::shared_ptr<TestBuild> test_build = {};
};

using Outcome = std::expected<Json, std::string>;

enum class Kind { ordinary, long_running };
enum class Route { service, backend };  // Service::call directly, or through Backend::call

// A command that makes one request of its own name with its payload values under their
// snake-case keys, and answers what comes back.
struct PassThrough {
  Route route = Route::service;
  std::span<const Param> params;
};

struct Command;
using Arm = Outcome (*)(const Command&, const ShellContext&, const Payload&);

struct Command {
  std::string_view name;
  Kind kind;
  Arm arm;
  PassThrough pass{};
};

Outcome pass_through(const Command& c, const ShellContext& ctx, const Payload& p);

// The families' tables.
std::span<const Command> record_commands();
std::span<const Command> budget_commands();
std::span<const Command> test_build_commands();
std::span<const Command> file_commands();
std::span<const Command> system_commands();

// The command of that exact name (4 to 20 bytes, compared whole), or null.
const Command* find_command(std::string_view name);
// Every command, for listings and tests.
std::span<const Command* const> all_commands();

}  // namespace vault_shell
