/*
 * Joins the families' tables into one lookup and provides the arm shared by commands that only
 * forward a request. The router finds a Command by name here and calls its arm; pass_through then
 * builds the request from the parameters listed in that same Command.
 */
#include "commands.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "secrets.h"

namespace vault_shell {

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    // An unset variable gives null; the text is copied because a later change to the environment
    // may overwrite it.
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

Outcome pass_through(const Command& c, const ShellContext& ctx, const Payload& p) {
  Json args = Json::object();
  for (const auto& param : c.pass.params) {
    auto value = p.read(param);
    if (!value) return std::unexpected(value.error());
    args[std::string(param.name)] = std::move(*value);
  }
  // The request's copy of the payload values is wiped with it (a passphrase may be among them).
  Outcome out = c.pass.route == Route::backend ? ctx.backend.call(c.name, args)
                                               : ctx.backend.service(c.name, args);
  wipe(args);
  return out;
}

namespace {

struct Table {
  std::vector<const Command*> all;
  std::map<std::string_view, const Command*> by_name;
  Table() {
    for (auto family : {record_commands(), budget_commands(), file_commands(), system_commands(),
                        test_build_commands()})
      for (const auto& c : family) {
        all.push_back(&c);
        // The key is a view into the family's static table. emplace keeps the first of two equal
        // names, while `all` would list both.
        by_name.emplace(c.name, &c);
      }
  }
};

const Table& table() {
  // Built on the first call, which C++ makes thread-safe, and only read afterwards.
  static const Table t;
  return t;
}

}  // namespace

const Command* find_command(std::string_view name) {
  // A command named outside these bounds would be listed by all_commands but never found here.
  if (name.size() < 4 || name.size() > 20) return nullptr;
  const auto& t = table();
  auto it = t.by_name.find(name);
  return it == t.by_name.end() ? nullptr : it->second;
}

std::span<const Command* const> all_commands() { return table().all; }

}  // namespace vault_shell
