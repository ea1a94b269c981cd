// The probe's commands. Each command lives in its own file and adds itself to the table with
// a static Registration, so a new command is a new file and main.cpp never changes:
//
//   static const probe::Registration reg{{"name", "name FILE", run_name}};
//
// A command gets the arguments after its name and returns the process exit status:
// 0 done, 1 the file was refused (the reason is on standard error), 2 a usage or I/O error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace probe {

struct Command {
  std::string_view name;
  std::string_view usage;  // shown in the usage text, e.g. "read FILE"
  int (*run)(std::span<char* const> args);
};

struct Registration {
  explicit Registration(Command c);
};

const std::vector<Command>& commands();

// The whole file, or nothing (after a message on standard error).
std::optional<std::string> read_file(const std::string& path);
// Prints a JSON value on standard output, two-space indented, with a final line feed.
void print_json(const nlohmann::ordered_json& value);
// The file name's extension after its last ".", lower-cased (ASCII); empty when none.
std::string extension(std::string_view path);

}  // namespace probe
