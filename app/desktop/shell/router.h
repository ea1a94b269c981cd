// The command router: the one handler of every command the page invokes.
//
// A name is a command only when it is one of the table's names byte for byte (no trimming,
// no case folding); anything else is answered with the router's not-found text. An ordinary
// command runs to its end on the caller's thread and answers before `invoke` returns; a
// long-running one is moved whole into a task on the worker pool and answers when it
// finishes, so `invoke` returns at once. Every call is answered exactly once, also when an
// arm throws.
#pragma once

#include <memory>

#include "command_port.h"
#include "commands.h"
#include "task_pool.h"

namespace vault_shell {

class Router : public CommandPort {
 public:
  explicit Router(ShellContext ctx, std::size_t max_workers = 16);
  // Waits for the running tasks.
  ~Router() override;

  void invoke(std::string name, Json payload, Reply reply) override;

 private:
  std::shared_ptr<const ShellContext> ctx_;
  TaskPool pool_;
};

}  // namespace vault_shell
