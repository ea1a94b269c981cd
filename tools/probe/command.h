// The probe's commands. Each command lives in its own file and adds itself to the table with
// a static Registration, so a new command is a new file and main.cpp never changes:
//
//   static const probe::Registration name_command{{"name", "name FILE", run_name}};
//
// A command gets the arguments after its name and returns the process exit status:
// 0 done, 1 the file was refused (the reason is on standard error), 2 a usage or I/O error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// A whole file's bytes: a regular file is mapped into memory as it is, anything else (a pipe)
// is read into a buffer. Neither way fills memory with zeros first or copies the bytes again.
class FileBytes {
 public:
  explicit FileBytes(std::string read) : read_(std::move(read)) {}
  FileBytes(const void* mapped, std::size_t size) : mapped_(mapped), size_(size) {}
  FileBytes(FileBytes&& other) noexcept
      : mapped_(std::exchange(other.mapped_, nullptr)), size_(other.size_),
        read_(std::move(other.read_)) {}
  FileBytes& operator=(FileBytes&&) = delete;
  ~FileBytes();

  std::string_view view() const {
    return mapped_ ? std::string_view(static_cast<const char*>(mapped_), size_)
                   : std::string_view(read_);
  }

 private:
  const void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string read_;
};

// The whole file, or nothing (after a message on standard error).
std::optional<FileBytes> read_file(const std::string& path);
// Prints a JSON value on standard output, two-space indented, with a final line feed.
void print_json(const nlohmann::ordered_json& value);
// The file name's extension after its last ".", lower-cased (ASCII); empty when none.
std::string extension(std::string_view path);

}  // namespace probe
