// The shell as the window host (or a driver) starts it: the one-time setup step, then the
// command port that answers the page.
//
// `Shell::start` finds the per-user data folder, chooses the records folder (`VAULT_DIR`, or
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
#include "dialogs.h"
#include "startup.h"

namespace vault_shell {

struct ShellOptions {
  std::shared_ptr<EventSink> events;
  std::shared_ptr<Dialogs> dialogs;
};

class IdleWatch;
class Router;

class Shell {
 public:
  static std::expected<std::unique_ptr<Shell>, std::string> start(ShellOptions options);
  ~Shell();

  CommandPort& port();
  const StartupChoices& choices() const { return choices_; }

 private:
  Shell() = default;
  StartupChoices choices_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<IdleWatch> watch_;
};

}  // namespace vault_shell
