// corvelle-probe: reads statement files the way the program does and prints what it found as
// JSON. Used by the golden-file tests and for looking into a file that reads wrongly.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "command.h"

namespace probe {

namespace {
std::vector<Command>& table() {
  static std::vector<Command> t;
  return t;
}
}  // namespace

Registration::Registration(Command c) { table().push_back(c); }

const std::vector<Command>& commands() { return table(); }

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corvelle-probe: cannot open %s\n", path.c_str());
    return std::nullopt;
  }
  // A regular file is read in one go into a buffer of its size; anything whose size is not
  // known up front (a pipe) is read as a stream.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size >= 0 && in) {
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), size);
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (in.peek() == std::char_traits<char>::eof() && !in.bad()) return data;
    in.clear();
    in.seekg(0, std::ios::beg);
  }
  in.clear();
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) {
    std::fprintf(stderr, "corvelle-probe: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  return std::move(data).str();
}

void print_json(const nlohmann::ordered_json& value) {
  std::cout << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
}

std::string extension(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

}  // namespace probe

int main(int argc, char** argv) {
  auto usage = [] {
    std::fputs("usage: corvelle-probe COMMAND ARGS...\ncommands:\n", stderr);
    auto list = probe::commands();
    std::ranges::sort(list, {}, &probe::Command::name);
    for (const auto& c : list) std::fprintf(stderr, "  %.*s\n", int(c.usage.size()), c.usage.data());
    return 2;
  };
  if (argc < 2) return usage();
  std::string_view name = argv[1];
  for (const auto& c : probe::commands())
    if (c.name == name) return c.run(std::span<char* const>(argv + 2, argv + argc));
  std::fprintf(stderr, "corvelle-probe: unknown command %s\n", argv[1]);
  return usage();
}
