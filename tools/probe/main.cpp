// corvelle-probe: reads statement files the way the program does and prints what it found as
// JSON. Used by the golden-file tests and for looking into a file that reads wrongly.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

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

FileBytes::~FileBytes() {
  if (mapped_) munmap(const_cast<void*>(mapped_), size_);
}

std::optional<FileBytes> read_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "corvelle-probe: cannot open %s\n", path.c_str());
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Mapped with its pages filled in at once: no fault per page as the reader moves on.
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      close(fd);
      return FileBytes(mapped, size);
    }
  }
  // Read in pieces that grow, each written straight into the buffer's new room.
  std::string data;
  std::size_t size = 0;
  bool failed = false;
  while (true) {
    if (size == data.size()) {
      const std::size_t room = std::max<std::size_t>(64 << 10, 2 * data.size());
      data.resize_and_overwrite(room, [&](char*, std::size_t) { return room; });
    }
    const ssize_t got = read(fd, data.data() + size, data.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  if (failed) {
    std::fprintf(stderr, "corvelle-probe: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  data.resize(size);
  return FileBytes(std::move(data));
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
