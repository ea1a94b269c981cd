// Reading a command's payload: each value found under its key and checked against the type
// the command takes, with the router's own two texts for a call it cannot serve.
//
// A parameter (the service's request table's `Param`) is named in snake case, as the service
// request spells it; its payload key is that name in lower camel case ("data_b64" is read
// under "dataB64"). Required types need
// the key; a JSON null is a value only for `any`. Optional types take a missing key or null
// as absent. A payload that is not an object has no keys.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_port.h"
#include "request_table.h"

namespace vault_shell {

using vault_service::Param;
using vault_service::Type;

// "data_b64" -> "dataB64": each "_" dropped and the character after it made upper case.
std::string lower_camel(std::string_view snake);

// The router's two texts.
std::string no_such_command(std::string_view name);
std::string invalid_argument(std::string_view command, std::string_view key,
                             std::string_view problem);

template <class T>
using Read = std::expected<T, std::string>;

class Payload {
 public:
  Payload(std::string_view command, const Json& payload) : command_(command), payload_(payload) {}

  // The value in the payload, without a copy (null for an absent optional one), or the text
  // saying why it does not fit.
  Read<const Json*> find(const Param& p) const;
  // The value as the request carries it: a text, null, an array of texts, a flag, an integer
  // or the value itself.
  Read<Json> read(const Param& p) const;

  Read<std::string> text(std::string_view name) const;
  Read<std::optional<std::string>> opt_text(std::string_view name) const;
  Read<bool> flag(std::string_view name) const;
  Read<std::uint32_t> number(std::string_view name) const;
  Read<Json> any(std::string_view name) const;

  std::string_view command() const { return command_; }

 private:
  std::string_view command_;
  const Json& payload_;
};

}  // namespace vault_shell
