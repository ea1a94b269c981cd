#include "router.h"

#include <exception>
#include <utility>

#include "base/wipe.h"

namespace vault_shell {

namespace {

CommandResult run_arm(const Command& c, const ShellContext& ctx, const Json& payload) {
  CommandResult r;
  try {
    const Payload p(c.name, payload);
    // Every key is checked in place, so a passphrase is never copied before the arm needs it.
    Outcome out = Json();
    for (const Param& param : c.params)
      if (auto value = p.find(param); !value) {
        out = std::unexpected(std::move(value.error()));
        break;
      }
    if (out) out = c.arm(c, ctx, p);
    if (out) {
      r.ok = true;
      r.value = std::move(*out);
    } else {
      r.error = std::move(out.error());
    }
  } catch (const std::exception& e) {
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

void Router::invoke(std::string name, Json payload, Reply reply) {
  const Command* c = find_command(name);
  if (c == nullptr) {
    CommandResult r;
    r.error = no_such_command(name);
    answer(reply, std::move(r));
    return;
  }
  // The payload may carry a passphrase or a recovery code: wiped as soon as the command ends.
  if (c->kind == Kind::ordinary) {
    CommandResult r = run_arm(*c, *ctx_, payload);
    vault_core::wipe(payload);
    answer(reply, std::move(r));
    return;
  }
  try {
    pool_.submit([c, ctx = ctx_, payload = std::move(payload), reply]() mutable {
      CommandResult r = run_arm(*c, *ctx, payload);
      vault_core::wipe(payload);
      answer(reply, std::move(r));
    });
  } catch (const std::exception& e) {
    CommandResult r;
    r.error = "Corvelle couldn't start " + std::string(c->name) + ": " + e.what();
    answer(reply, std::move(r));
  }
}

}  // namespace vault_shell
