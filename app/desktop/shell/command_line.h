// A command as one line of JSON text, {"cmd": NAME, "payload": {...}}: how the commands
// driver reads its input. A key given twice in any object of the line is refused with the
// router's invalid-argument text, so a line never means something other than it first says
// (`{"cmd":"status","cmd":"lock"}` is no "lock").
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command_port.h"

namespace vault_shell {

struct CommandLine {
  std::string name;
  Json payload;  // an empty object when the line has none
};

inline constexpr std::string_view kNotACommandLine =
    "a command line is an object with the command's name under \"cmd\"";

// Refusals: "not JSON: {reason}", kNotACommandLine, or
// `invalid argument "{key}" of command "{cmd}": "{k}" is given more than once`, where k is the
// repeated key, key the payload's key that holds it (or k itself outside the payload) and cmd
// the first name the line gives.
std::expected<CommandLine, std::string> read_command_line(std::string_view text);

}  // namespace vault_shell
