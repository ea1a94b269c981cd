// The seam between the window (or a driver) and the shell's command router.
//
// The page sends a command name with a JSON payload and waits for exactly one reply; the shell
// sends events to the page at any time. Replies and events may be produced on any thread: whoever
// implements the port (the window host) moves them to its own thread before touching the page.
#pragma once

#include <functional>
#include <string>

#include "base/json.h"

namespace vault_shell {

using Json = vault_core::json::Value;

struct CommandResult {
  bool ok = false;
  Json value;         // the answer when ok
  std::string error;  // the text for the user when not ok
};

// Called exactly once per command, from any thread.
using Reply = std::function<void(CommandResult)>;

// Implemented by the router: handle one command from the page.
class CommandPort {
 public:
  virtual ~CommandPort() = default;
  virtual void invoke(std::string name, Json payload, Reply reply) = 0;
};

// Implemented by the window host (and the commands driver): deliver an event to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, const Json& payload) = 0;
};

}  // namespace vault_shell
