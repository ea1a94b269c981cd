/*
 * Finds a command by name, runs its arm and turns the outcome, a thrown exception included, into a
 * CommandResult. run returns that result directly. invoke gives it to the reply, on the calling
 * thread for unknown and ordinary commands and from the pool for long-running ones.
 */
#include "router.h"

#include <exception>
#include <utility>

namespace vault_shell {

namespace {

CommandResult run_arm(const Command& c, const ShellContext& ctx, const Json& payload) {
  CommandResult r;
  try {
    auto out = c.arm(c, ctx, Payload(c.name, payload));
    if (out) {
      r.ok = true;
      r.value = std::move(*out);
    } else {
      r.error = std::move(out.error());
    }
  } catch (const std::exception& e) {
    // Starts afresh because `ok` may already be true if moving the value threw.
    r = CommandResult{};
    r.error = "Corvelle couldn't finish " + std::string(c.name) + ": " + e.what();
  } catch (...) {
    r = CommandResult{};
    r.error = "Corvelle couldn't finish " + std::string(c.name);
  }
  return r;
}

void answer(const Reply& reply, CommandResult r) {
  try {
    reply(std::move(r));
  } catch (...) {
    // The reply goes to a page that may be gone; nothing else can be done with it.
  }
}

}  // namespace

Router::Router(ShellContext ctx, std::size_t max_workers)
    : ctx_(std::make_shared<const ShellContext>(std::move(ctx))), pool_(max_workers) {}

Router::~Router() = default;

CommandResult Router::run(const std::string& name, const Json& payload) const {
  const Command* c = find_command(name);
  if (c == nullptr) {
    CommandResult r;
    r.error = no_such_command(name);
    return r;
  }
  return run_arm(*c, *ctx_, payload);
}

void Router::invoke(std::string name, Json payload, Reply reply) {
  const Command* c = find_command(name);
  if (c == nullptr) {
    CommandResult r;
    r.error = no_such_command(name);
    answer(reply, std::move(r));
    return;
  }
  // The caller is held until the arm has finished and the reply has run.
  if (c->kind == Kind::ordinary) {
    answer(reply, run_arm(*c, *ctx_, payload));
    return;
  }
  try {
    // The task shares ownership of the context, and `c` points into a static table, so both
    // outlive this call. The reply is copied, not moved, because the catch below still needs it if
    // submit throws.
    pool_.submit([c, ctx = ctx_, payload = std::move(payload), reply]() mutable {
      answer(reply, run_arm(*c, *ctx, payload));
    });
  } catch (const std::exception& e) {
    CommandResult r;
    r.error = "Corvelle couldn't start " + std::string(c->name) + ": " + e.what();
    answer(reply, std::move(r));
  }
}

}  // namespace vault_shell
