/*
 * Turns JSON text into a command name and its payload, or into one error text. read_value builds
 * the value recursively while `at` holds the keys that lead to the current place.
 * read_command_line reports a repeated key only after the command's name is known, because that
 * message needs the name.
 */
#include "command_line.h"

#include <optional>
#include <vector>

#include "arguments.h"
#include "base/quoted.h"

namespace vault_shell {

namespace {

using vault_core::json::Reader;
using Path = std::vector<std::string>;

constexpr std::string_view kAny = "any valid JSON value";

// Any JSON value, as Reader::read_any reads it, except that a repeated key keeps its first
// value and the path of the first one repeated is noted.
bool read_value(Reader& r, Json& out, Path& at, std::optional<Path>& repeated) {
  const int c = r.peek();
  if (c == '{') {
    Reader::Frame f;
    if (!r.begin_map(f, kAny)) return false;
    out = Json::object();
    bool ok = true;
    std::string key;
    for (;;) {
      bool more = false;
      if (!r.next_key(f, key, more)) {
        ok = false;
        break;
      }
      if (!more) break;
      at.push_back(key);
      Json v;
      if (!r.colon() || !read_value(r, v, at, repeated)) {
        ok = false;
        break;
      }
      // The later value is still parsed, so a syntax error in it is found, and then dropped:
      // {"a":1,"a":2} keeps 1. The path is copied here because the key is still its last element.
      if (!out.contains(key)) out[key] = std::move(v);
      else if (!repeated) repeated = at;
      at.pop_back();
    }
    // Reached on failure too, with ok false, so a frame that was begun is also ended.
    return r.end_map(f, ok);
  }
  if (c == '[') {
    Reader::Frame f;
    if (!r.begin_seq(f, kAny)) return false;
    out = Json::array();
    bool ok = true;
    for (;;) {
      bool more = false;
      if (!r.next_element(f, more)) {
        ok = false;
        break;
      }
      if (!more) break;
      Json v;
      // Array elements add nothing to the path, which holds keys only.
      if (!read_value(r, v, at, repeated)) {
        ok = false;
        break;
      }
      out.push_back(std::move(v));
    }
    return r.end_seq(f, ok);
  }
  return r.read_any(out);
}

}  // namespace

std::expected<CommandLine, std::string> read_command_line(std::string_view text) {
  Reader r(text, vault_core::json::Source::text);
  Json line;
  Path at;
  std::optional<Path> repeated;
  if (!read_value(r, line, at, repeated) || !r.finish())
    return std::unexpected("not JSON: " + r.error().message);
  auto cmd = line.is_object() ? line.find("cmd") : Json::iterator();
  if (!line.is_object() || cmd == line.end() || !cmd->is_string())
    return std::unexpected(std::string(kNotACommandLine));
  CommandLine out{cmd->get<std::string>(), Json::object()};
  if (repeated) {
    const Path& p = *repeated;
    // The path has at least one key, since it is noted just after a push. For
    // {"payload":{"a":{"b":1,"b":2}}} it is payload, a, b: the error is about argument a and
    // quotes b. A repeated "cmd" is its own argument.
    const std::string& key = p.size() >= 2 && p[0] == "payload" ? p[1] : p[0];
    return std::unexpected(invalid_argument(
        out.name, key, vault_core::quoted_form(p.back()) + " is given more than once"));
  }
  if (auto it = line.find("payload"); it != line.end()) out.payload = std::move(*it);
  return out;
}

}  // namespace vault_shell
