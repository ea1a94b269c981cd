/*
 * Builds the one table of page commands and serves the forwarded ones. The table joins the
 * service's page requests, which share one arm, with the shell's families; lookup and listing both
 * read it. When a forwarded command runs, its arm reads each parameter from the payload, sends
 * them under their snake-case names through the backend and reduces the answer to a value or a
 * text.
 */
#include "commands.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "base/wipe.h"
#include "request_table.h"

namespace vault_shell {

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

Outcome page_answer(Answer answer) {
  if (!answer) return std::unexpected(std::move(answer.error().text));
  return std::move(*answer);
}

namespace {

// A forwarded command makes the one request of its own name, with the payload's values under
// the request's snake-case keys, and answers what comes back. Through Backend::call, which
// completes "status" and guards "create_vault"; every other request passes it unchanged.
Outcome forward(const Command& c, const ShellContext& ctx, const Payload& p) {
  Json args = Json::object();
  // Only declared parameters are copied, so extra payload keys do not reach the service; an absent
  // optional one is sent as null.
  for (const auto& param : c.params) {
    auto value = p.read(param);
    if (!value) return std::unexpected(value.error());
    args[std::string(param.name)] = std::move(*value);
  }
  // The request's copy of the payload values is wiped with it (a passphrase may be among them).
  Outcome out = page_answer(ctx.backend.call(c.name, args));
  vault_core::wipe(args);
  return out;
}

struct Table {
  std::vector<Command> forwarded;
  std::vector<const Command*> all;
  std::map<std::string_view, const Command*> by_name;
  Table() {
    for (const auto& r : vault_service::requests())
      if (r.caller == vault_service::Caller::page)
        forwarded.push_back({r.name,
                             r.runs == vault_service::Runs::on_worker ? Kind::long_running
                                                                      : Kind::ordinary,
                             forward, r.page_order});
    // Pointers are taken only once forwarded is full, because growing the vector would move its
    // commands. The families' commands are pointed to in place, so their storage must last as long
    // as the table.
    for (const auto& c : forwarded) all.push_back(&c);
    for (auto family : {file_commands(), system_commands(), test_build_commands()})
      for (const auto& c : family) all.push_back(&c);
    // emplace keeps the first entry for a name, so a forwarded command wins over a shell one of
    // the same name.
    for (const Command* c : all) by_name.emplace(c->name, c);
  }
};

const Table& table() {
  // Built once, on the first call, even when several threads make it together.
  static const Table t;
  return t;
}

std::string_view type_name(Type t) {
  switch (t) {
    case Type::text: return "text";
    case Type::opt_text: return "opt_text";
    case Type::texts: return "texts";
    case Type::flag: return "flag";
    case Type::opt_flag: return "opt_flag";
    case Type::number: return "number";
    case Type::any: return "any";
  }
  return "any";
}

}  // namespace

const Command* find_command(std::string_view name) {
  // Names outside this range are not found even if the table holds them, so a new command's name
  // must fit it.
  if (name.size() < 4 || name.size() > 20) return nullptr;
  const auto& t = table();
  auto it = t.by_name.find(name);
  return it == t.by_name.end() ? nullptr : it->second;
}

std::span<const Command* const> all_commands() { return table().all; }

Json command_list() {
  Json list = Json::array();
  for (const Command* c : all_commands()) {
    Json params = Json::array();
    for (const Param& p : c->params)
      params.push_back(Json{{"key", lower_camel(p.name)}, {"type", type_name(p.type)}});
    list.push_back(Json{{"name", c->name},
                        {"served_by", c->arm == forward ? "service" : "shell"},
                        {"runs", c->kind == Kind::long_running ? "task" : "at_once"},
                        {"params", std::move(params)}});
  }
  return list;
}

}  // namespace vault_shell
