// The page's commands: what each is called, the keys of its payload, whether it runs at once or
// as a task, and the arm that serves it. The service's request table gives every command the
// page makes of the service unchanged: the shell forwards those and adds a small table of its
// own, one per family (files, the device check, crash reports, privacy facts, the window, the
// test build). The router checks a payload by the command's keys before the arm runs; an arm
// then does its work and answers a JSON value or one error text. It never throws on purpose,
// and the router turns anything thrown into an error answer so no call is left unanswered.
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
#include "save_places.h"

namespace vault_shell {

class TestBuild;

// The process environment as commands read it at the moment they run (nullopt: unset).
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// Takes the window out of sight; the error is the window host's text.
using Minimise = std::function<std::expected<void, std::string>()>;

// What a command may take besides its payload. Those with defaults may be missing: no device
// check is unavailable, no launcher cannot open anything, no window has nothing to hide, no save
// places opens every dialog where the system chooses.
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
  std::shared_ptr<SavePlaces> save_places = {};
};

using Outcome = std::expected<Json, std::string>;

enum class Kind { ordinary, long_running };

struct Command;
using Arm = Outcome (*)(const Command&, const ShellContext&, const Payload&);

struct Command {
  std::string_view name;
  Kind kind;
  Arm arm;
  // Checked in order before the arm runs; the first that fails answers.
  std::span<const Param> params = {};
};

// The service's answer as the page receives it: the value, or the failure's text.
Outcome page_answer(Answer answer);

// The shell's own families.
std::span<const Command> test_build_commands();
std::span<const Command> file_commands();
std::span<const Command> system_commands();

// The command of that exact name (4 to 20 bytes, compared whole), or null.
const Command* find_command(std::string_view name);
// Every command: the forwarded ones in the request table's order, then the shell's own.
std::span<const Command* const> all_commands();

// Every command as the page calls it: its name, whether the service or the shell serves it,
// whether it runs at once or as a task, and each payload key (lower camel case) with the kind
// of value it takes. The page's tests hold its client against this list.
Json command_list();

}  // namespace vault_shell
