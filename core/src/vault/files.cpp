#include "vault/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace vault_core::vault {

std::error_code last_error() { return {errno, std::system_category()}; }

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

bool Fd::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

namespace {

std::atomic<WriteHook> g_hook{nullptr};

std::error_code hook(WriteStep step, const std::filesystem::path& path) {
  WriteHook h = g_hook.load(std::memory_order_acquire);
  return h ? h(step, path) : std::error_code();
}


}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("enc.tmp");
  return tmp;
}

void set_write_hook(WriteHook h) { g_hook.store(h, std::memory_order_release); }

std::error_code write_step(WriteStep step, const std::filesystem::path& path) { return hook(step, path); }

std::expected<void, std::error_code> write_temporary(const std::filesystem::path& tmp, ByteView bytes) {
  if (auto ec = hook(WriteStep::write_temporary, tmp)) return std::unexpected(ec);
  // Whatever stands at the name goes first: a temporary file left behind, or a link, a FIFO or
  // a device that someone else put there. The file is then made afresh and exclusively, so no
  // write ever goes through a link to a file outside the folder, and none waits on a FIFO. A
  // folder is nobody's leftover and stays: the write fails (is_a_directory).
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // The mode is exact whatever the umask: the rename makes this file the record.
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(last_error());
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done,
                        std::min<std::size_t>(bytes.size() - done, SSIZE_MAX));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (!fd.close()) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> rename_file(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) {
  if (auto ec = hook(WriteStep::rename, to)) return std::unexpected(ec);
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) {
  if (auto ec = hook(WriteStep::remove, path)) return std::unexpected(ec);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> write_atomic(const std::filesystem::path& path, ByteView bytes,
                                                  bool flush_folder) {
  std::filesystem::path tmp = temporary_path(path);
  if (auto w = write_temporary(tmp, bytes); !w) return w;
  if (auto r = rename_file(tmp, path); !r) return r;
  if (!flush_folder) return {};
  std::filesystem::path folder = path.parent_path();
  return sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
}

std::expected<Bytes, std::error_code> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  Bytes out;
  auto read = read_file_into(path, out, limit);
  if (!read) return std::unexpected(read.error());
  return out;
}

std::expected<void, std::error_code> read_file_into(const std::filesystem::path& path, Bytes& out,
                                                    std::uint64_t limit) {
  out.clear();
  // O_NONBLOCK: a FIFO planted under a record's name must not hang the reader.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (static_cast<std::uint64_t>(st.st_size) > limit)
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (out.size() + static_cast<std::size_t>(n) > limit)
      return std::unexpected(std::make_error_code(std::errc::file_too_large));
    out.insert(out.end(), buf, buf + n);
  }
  return {};
}

bool stands_in_the_way(const std::filesystem::path& path, Kept kept) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;  // nothing there, or nothing that can be told
  if (S_ISLNK(st.st_mode)) {
    // A link that leads nowhere, or only round in a loop, is in the way as well.
    if (kept == Kept::file_itself || ::stat(path.c_str(), &st) != 0) return true;
  }
  return kept == Kept::folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode);
}

std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return {};
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = make_private_folders(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  if (!std::filesystem::is_directory(folder, ec))
    return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  return {};
}

std::expected<void, std::error_code> make_folder_private(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(last_error());
  // Only the owner's own bits stay, as they are: an owner who took away their write permission
  // keeps it taken away.
  const mode_t narrowed = st.st_mode & S_IRWXU;
  if ((st.st_mode & 07777) == narrowed) return {};
  if (::chmod(folder.c_str(), narrowed) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  if (auto ec = hook(WriteStep::sync_folder, folder)) return std::unexpected(ec);
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace vault_core::vault
