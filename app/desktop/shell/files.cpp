#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "backend.h"
#include "base/base64.h"
#include "base/text.h"
#include "vault/random.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

// Closes a descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<vault_core::Bytes, std::string> decode_file(const Json& file) {
  std::string b64;
  if (file.is_object()) {
    auto it = file.find("b64");
    if (it != file.end() && it->is_string()) b64 = it->get<std::string>();
  }
  auto bytes = vault_core::base64::decode(b64);
  if (!bytes) return std::unexpected(std::string("the service returned a damaged file"));
  return std::move(*bytes);
}

std::string safe_name(std::string_view name, std::string_view fallback) {
  std::string out;
  for (char c : name)
    if (c != '/' && c != '\0') out += c;
  if (out.empty() || out == "." || out == "..") return std::string(fallback);
  return out;
}

int open_regular_for_writing(int dir_fd, const char* path, unsigned mode) {
  // Looked at before opening, so a device is never opened at all; checked again on the open
  // descriptor, which is what gets written.
  struct stat st {};
  if (::fstatat(dir_fd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return -ELOOP;
    if (!S_ISREG(st.st_mode)) return -EINVAL;
  }
  const int fd = ::openat(dir_fd, path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          static_cast<mode_t>(mode));
  if (fd < 0) {
    // A pipe put in place in between: nobody reads it (ENXIO), or it is being read (below).
    return errno == ENXIO ? -EINVAL : -errno;
  }
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  else if (::ftruncate(fd, 0) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return -err;
  }
  return fd;
}

namespace {

// The name of a file being saved, beside its target until it is renamed into place: hidden,
// short enough for any target name, and never the name of anything already there.
std::string saving_name() {
  return ".corvelle-saving-" + vault_core::vault::lower_hex(vault_core::vault::random_bytes(8)) + ".tmp";
}

std::expected<void, std::string> write_at(int dir_fd, const fs::path& path, const fs::path& shown,
                                          vault_core::ByteView bytes, Access access) {
  // What stands at the target now is looked at first: a link is never replaced by a file (the
  // user may not expect the link to go), and a pipe or a device is not the user's file.
  struct stat st {};
  if (::fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return std::unexpected(display_path(shown) + " is a link, which Corvelle doesn't follow");
    if (!S_ISREG(st.st_mode)) return std::unexpected(display_path(shown) + " isn't a regular file");
  }
  // The bytes go to a new file beside the target, which then replaces the target's name. So an
  // existing file is never written into: a hard link to it elsewhere, or another program that
  // has it open, keeps the old content, and a failure or a kill leaves the target as it was.
  const bool owner_only = access == Access::owner_only;
  const fs::path folder = path.parent_path();
  fs::path temporary;
  Fd f{-1};
  for (int attempt = 0; attempt < 8 && f.fd < 0; ++attempt) {
    temporary = folder / saving_name();
    f.fd = ::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    owner_only ? 0600 : 0644);
    if (f.fd < 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  if (f.fd < 0) return std::unexpected(errno_text(EEXIST));
  const auto failed = [&](int err) {
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return std::unexpected(errno_text(err));
  };
  // Narrowed before the first byte goes in, whatever the umask left.
  if (owner_only && ::fchmod(f.fd, 0600) != 0) return failed(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // On the disk before its name replaces the old file's, so a power cut cannot leave an empty
  // file where the old one was.
  if (::fsync(f.fd) != 0) return failed(errno);
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return failed(errno);
  if (::renameat(dir_fd, temporary.c_str(), dir_fd, path.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    if (err == EISDIR) return std::unexpected(display_path(shown) + " isn't a regular file");
    return std::unexpected(errno_text(err));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_file(const fs::path& target, vault_core::ByteView bytes,
                                            Access access) {
  return write_at(AT_FDCWD, target, target, bytes, access);
}

std::expected<OpenFolder, std::string> OpenFolder::open(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unexpected(display_path(folder) + " is a link, which Corvelle doesn't follow");
    return std::unexpected(errno_text(errno));
  }
  return OpenFolder(fd, folder);
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> OpenFolder::write(std::string_view name, vault_core::ByteView bytes,
                                                   Access access) const {
  const fs::path file(name);
  return write_at(fd_, file, path_ / file, bytes, access);
}

namespace {

// Opens a regular file for reading, never waiting on a pipe or a device: the descriptor and its
// size.
std::expected<std::pair<int, std::uint64_t>, std::string> open_regular(const fs::path& path,
                                                                       bool follow_links) {
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW))};
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(display_path(path) + " isn't a regular file");
  const int fd = f.fd;
  f.fd = -1;
  return std::pair{fd, static_cast<std::uint64_t>(st.st_size)};
}

// Hands at most `most` bytes from the descriptor to `piece`, in order, in pieces of up to 64 KiB;
// answers how many.
template <typename Piece>
std::expected<std::uint64_t, std::string> read_pieces(int fd, std::uint64_t most, Piece&& piece) {
  std::uint8_t buf[65536];
  std::uint64_t done = 0;
  while (done < most) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, most - done));
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    piece(vault_core::ByteView(buf, static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

// Reads at most `most` bytes from the descriptor, growing the buffer only as bytes arrive.
std::expected<vault_core::Bytes, std::string> read_up_to(int fd, std::uint64_t size, std::uint64_t most) {
  vault_core::Bytes out;
  out.reserve(static_cast<std::size_t>(std::min(size, most)));
  auto read = read_pieces(fd, most, [&](vault_core::ByteView piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  if (!read) return std::unexpected(read.error());
  return out;
}

}  // namespace

std::expected<vault_core::Bytes, std::string> read_regular_file(const fs::path& path,
                                                                bool follow_links,
                                                                std::uint64_t most) {
  auto opened = open_regular(path, follow_links);
  if (!opened) return std::unexpected(opened.error());
  Fd f{opened->first};
  // Refused by its size before any memory is taken for it (a sparse file can claim terabytes),
  // and again should it grow while it is read.
  const auto too_large = [&] { return std::unexpected(display_path(path) + " is too large"); };
  if (opened->second > most) return too_large();
  auto bytes = read_up_to(f.fd, opened->second, most == UINT64_MAX ? most : most + 1);
  if (bytes && bytes->size() > most) return too_large();
  return bytes;
}

std::expected<FileStart, std::string> read_file_start(const fs::path& path, bool follow_links,
                                                      std::size_t most) {
  auto opened = open_regular(path, follow_links);
  if (!opened) return std::unexpected(opened.error());
  Fd f{opened->first};
  auto bytes = read_up_to(f.fd, opened->second, most);
  if (!bytes) return std::unexpected(bytes.error());
  return FileStart{std::move(*bytes), opened->second};
}

std::expected<std::uint64_t, std::string> read_in_pieces(
    const fs::path& path, bool follow_links, const std::function<void(vault_core::ByteView)>& piece) {
  auto opened = open_regular(path, follow_links);
  if (!opened) return std::unexpected(opened.error());
  Fd f{opened->first};
  return read_pieces(f.fd, UINT64_MAX, piece);
}

std::expected<void, std::string> walk(const fs::path& root, const fs::path& dir, Json& files) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    auto st = entry.symlink_status(ec);
    if (ec) return std::unexpected(ec.message());
    if (fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      if (auto r = walk(root, entry.path(), files); !r) return r;
      continue;
    }
    auto bytes = read_regular_file(entry.path(), false);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string rel = vault_core::decode_lossy(entry.path().lexically_relative(root).native());
    files.push_back(Json{{"path", rel}, {"b64", vault_core::base64::encode(*bytes)}});
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace vault_shell
