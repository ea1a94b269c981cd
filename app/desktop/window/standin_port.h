// Answers the page until the shell's command router is connected: `status` says the window is up,
// every other command is refused.
#pragma once

#include "command_port.h"

namespace vault_shell {

class StandinPort final : public CommandPort {
 public:
  void invoke(std::string name, Json, Reply reply) override {
    if (name == "status")
      reply({true, Json{{"window", "ready"}}, {}});
    else
      reply({false, nullptr, "command " + name + " not found"});
  }
};

}  // namespace vault_shell
