// The shell as the window host (or a driver) starts it: the one-time setup step, then the
// command port that answers the page.
//
// `Shell::start` finds the per-user data folder, installs the crash hook, chooses the records folder (`VAULT_DIR`, or
// the "Corvelle" folder inside the data folder), lists the earlier records folders, reads the
// idle limit (`VAULT_IDLE_SECS`), creates the command service, starts the idle watch and
// builds the router. Nothing is opened: the page asks for "status" first. Destroying the
// shell stops the idle watch and waits for running tasks; the window host destroys it after
// its event loop has ended.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "command_port.h"
#include "commands.h"
#include "credential_store.h"
#include "device_check.h"
#include "dialogs.h"
#include "launcher.h"
#include "startup.h"

namespace vault_shell {

// What the process did first thing in `main`: the launcher it started (null when it could
// not be started) and whether the network filter is in force.
struct ProcessStart {
  std::shared_ptr<Launcher> launcher;
  bool filtered = false;
};

// First thing in `main`, before anything else starts: keeps the process's memory private
// (no core file, not dumpable: see private_memory.h), starts the launcher (`launcher`, by
// default the one beside the program), then installs the network filter unless `filter` is
// false (only the test build driven by WebDriver). Neither failure stops the program:
// reach_info then says the filter is off, and mail and folders cannot be opened. `opener`
// replaces xdg-open (the test build's unattended runs open nothing).
ProcessStart begin_process(const std::filesystem::path& launcher = launcher_beside_program(),
                           bool filter = true, const std::string& opener = {});

struct ShellOptions {
  std::shared_ptr<EventSink> events;
  std::shared_ptr<Dialogs> dialogs;
  // The program's is a PolkitCheck; the test build and the commands driver use
  // ScriptedCheck("VAULT_DEVICE_CHECK").
  std::shared_ptr<DeviceCheck> device_check;
  std::shared_ptr<Launcher> launcher;  // from begin_process
  Minimise minimise;                   // the window's; none leaves hide_now doing nothing
  // Where the device key is kept: none is the desktop's Secret Service; the commands driver
  // keeps it in memory.
  std::shared_ptr<vault_service::CredentialStore> credentials;
  // The test build's main only: what the test commands do there (test_build.h).
  std::shared_ptr<TestBuild> test_build;
};

class IdleWatch;
class Router;

class Shell {
 public:
  static std::expected<std::unique_ptr<Shell>, std::string> start(ShellOptions options);
  ~Shell();

  CommandPort& port();
  const StartupChoices& choices() const { return choices_; }
  // Where the file dialogs start, shared with the window's own file dialog.
  const std::shared_ptr<SavePlaces>& places() const { return places_; }

 private:
  Shell() = default;
  StartupChoices choices_;
  std::shared_ptr<SavePlaces> places_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<IdleWatch> watch_;
};

}  // namespace vault_shell
