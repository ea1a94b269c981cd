// The launcher: a small separate program, started before the network filter is installed,
// that opens the user's email program for a "mailto:" link and the file manager for a
// folder, and nothing else. Programs it starts are not under the filter, so an email program
// opened from Corvelle can still reach its server.
//
// It is started with `posix_spawn` (never a fork of the multi-threaded program) and talks over
// a socket pair that it receives as descriptor 3. A request is one byte of kind ('m' mail
// link, 'f' folder), a 4-byte little-endian length and the bytes; the answer is one byte
// ('0' done, '1' refused or failed), a 4-byte length and the error text. The launcher runs
// `xdg-open` with an argument vector (never a shell), detached, and does not wait for it. It
// ends when the socket closes.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vault_shell {

class Launcher {
 public:
  // Starts the launcher program; the error is the system's description. `opener` replaces
  // xdg-open (tests only).
  static std::expected<std::unique_ptr<Launcher>, std::string> start(
      const std::filesystem::path& program, const std::string& opener = {});
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The link must begin with "mailto:"; the error is the launcher's description.
  std::expected<void, std::string> open_mail(std::string_view link);
  // An existing folder, opened as a file:// address.
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

 private:
  explicit Launcher(int fd) : fd_(fd) {}
  std::expected<void, std::string> request(char kind, std::string_view bytes);

  std::mutex m_;
  int fd_;
};

// Where the launcher sits: beside the running program.
std::filesystem::path launcher_beside_program();

// The launcher's own side: serves requests on `fd` until it closes. `opener` is the program it
// runs for each request ("/usr/bin/xdg-open" in the program).
int serve_launcher(int fd, const std::string& opener);

// "file://" and the path percent-encoded byte by byte, "/" kept.
std::string file_uri(const std::filesystem::path& folder);

}  // namespace vault_shell
