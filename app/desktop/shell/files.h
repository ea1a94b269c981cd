// Files that the service hands over as base64 and the shell writes, and the folder walk that
// reads another records folder. Suggested names always become one path component, so
// nothing is written outside the folder the user (or `VAULT_EXPORT_DIR`) chose.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "command_port.h"

namespace vault_shell {

// The bytes of a file object's `b64` (a missing or non-text value is the empty file); only
// canonical base64 is accepted, else "the service returned a damaged file".
std::expected<vault_core::Bytes, std::string> decode_file(const Json& file);

// `name` as one safe path component: every "/" and NUL dropped; "", "." and ".." become
// `fallback`.
std::string safe_name(std::string_view name, std::string_view fallback);

// Who may read a written file: anyone the folder lets in, or its owner alone (a backup, which
// anyone who copies it could try codes against).
enum class Access { shared, owner_only };

// Opens `path` for writing from its start, creating it with `mode`, only when it is (or
// becomes) a regular file: a link in its place is not followed, and a pipe or a device is
// never waited on nor written. Answers the descriptor, or -errno (ELOOP for a link, EINVAL
// for anything not regular). The file is emptied only once it is known to be regular.
// Async-signal-safe, so the crash handler writes its reports through it. `dir_fd` is the
// folder a relative `path` is in (AT_FDCWD: the working folder).
int open_regular_for_writing(int dir_fd, const char* path, unsigned mode);

// Writes `bytes` as the file `target`: into a new file beside it, flushed to the disk and then
// renamed over it, so an existing file is replaced, never written into (a hard link to it, or
// a program that has it open, keeps the old content; a failure leaves it as it was). The
// failure is the system's description, or "{target} is a link, which Corvelle doesn't follow"
// / "{target} isn't a regular file" for what stands there in place of a file. An owner-only
// file is 0600.
std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            vault_core::ByteView bytes,
                                            Access access = Access::shared);

// A folder held open to write files into, so that a link put in its place afterwards cannot
// redirect them; opening refuses a link at the folder's own name.
class OpenFolder {
 public:
  static std::expected<OpenFolder, std::string> open(const std::filesystem::path& folder);
  OpenFolder(OpenFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  OpenFolder& operator=(OpenFolder&&) = delete;
  ~OpenFolder();

  // `write_file` for the file `name` (one path component) inside the folder.
  std::expected<void, std::string> write(std::string_view name, vault_core::ByteView bytes,
                                         Access access = Access::shared) const;

 private:
  OpenFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// The whole content of a regular file, never waiting on a pipe or a device; with
// `follow_links` false a link at the last component is refused, not followed. A file longer
// than `most` bytes is refused by its size ("{path} is too large") before it is read. Any
// other failure is the system's description.
std::expected<vault_core::Bytes, std::string> read_regular_file(const std::filesystem::path& path,
                                                                bool follow_links,
                                                                std::uint64_t most = UINT64_MAX);

// A regular file's first bytes (at most `most`) and its whole size, read as read_regular_file
// reads: what a check of a file's start needs, in memory that does not grow with the file.
struct FileStart {
  vault_core::Bytes bytes;
  std::uint64_t size = 0;
};
std::expected<FileStart, std::string> read_file_start(const std::filesystem::path& path,
                                                      bool follow_links, std::size_t most);

// Reads a regular file as read_regular_file does, from its first byte to its last, handing its
// bytes to `piece` a piece at a time, in order: memory that does not grow with the file.
// Answers how many bytes it read.
std::expected<std::uint64_t, std::string> read_in_pieces(
    const std::filesystem::path& path, bool follow_links,
    const std::function<void(vault_core::ByteView)>& piece);

// Appends {path, b64} for every file under `dir`, depth first in the order the system lists
// each folder, paths relative to `root` joined by "/". Links are skipped, never followed.
std::expected<void, std::string> walk(const std::filesystem::path& root,
                                      const std::filesystem::path& dir, Json& files);

}  // namespace vault_shell
