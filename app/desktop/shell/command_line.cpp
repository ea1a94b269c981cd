/*
 * Parses one line of text into a command name and payload, refusing it with a text if it is not
 * JSON, lacks a name or repeats a key.
 */
#include "command_line.h"

#include <vector>

#include "arguments.h"
#include "base/quoted.h"

namespace vault_shell {

std::expected<CommandLine, std::string> read_command_line(std::string_view text) {
  vault_core::json::Reader r(text, vault_core::json::Source::text);
  Json line;
  std::vector<std::string> repeated;
  if (!r.read_any(line, repeated) || !r.finish())
    return std::unexpected("not JSON: " + r.error().message);
  auto cmd = line.is_object() ? line.find("cmd") : Json::iterator();
  if (!line.is_object() || cmd == line.end() || !cmd->is_string())
    return std::unexpected(std::string(kNotACommandLine));
  CommandLine out{cmd->get<std::string>(), Json::object()};
  if (!repeated.empty()) {
    // The path to the repeated key: payload, a, b reports b under argument a, while a repeated cmd
    // reports itself. The name is read first because the refusal quotes it.
    const auto& p = repeated;
    const std::string& key = p.size() >= 2 && p[0] == "payload" ? p[1] : p[0];
    return std::unexpected(invalid_argument(
        out.name, key, vault_core::quoted_form(p.back()) + " is given more than once"));
  }
  if (auto it = line.find("payload"); it != line.end()) out.payload = std::move(*it);
  return out;
}

}  // namespace vault_shell
