#include "vault/records_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "vault/files.h"

namespace vault_core::vault {

struct RecordsLock::Entry {
  int fd = -1;
  ~Entry() {
    if (fd >= 0) ::close(fd);  // the last reference gone: the kernel drops the flock
  }
};

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// The locks this process holds, by the lock file's identity. Weak: an entry lives as long as
// some open vault refers to it.
struct Registry {
  std::mutex mutex;
  std::map<FileKey, std::weak_ptr<RecordsLock::Entry>> held;
};

Registry& registry() {
  static Registry* r = [] {
    auto* made = new Registry;  // never destroyed: vaults may outlive static destruction
    // A forked child shares its parent's open lock files, but must not count as their holder:
    // it forgets them, so its own opening meets the parent's lock like any other program's.
    ::pthread_atfork([] { registry().mutex.lock(); }, [] { registry().mutex.unlock(); },
                     [] {
                       registry().mutex.unlock();
                       registry().held.clear();
                     });
    return made;
  }();
  return *r;
}

}  // namespace

std::expected<RecordsLock, VaultError> RecordsLock::take(const std::filesystem::path& records) {
  const auto cannot_write = [&](std::error_code cause) {
    return std::unexpected(VaultError::cannot_write(decode_lossy(records.native()), cause));
  };
  // Anything but a folder in place of "objects" (a file, a FIFO, a link to either or to
  // nothing) is named, so the user can move it, rather than told as a folder that cannot be
  // written in.
  const std::filesystem::path objects = records / "objects";
  if (stands_in_the_way(objects, Kept::folder))
    return std::unexpected(VaultError::in_the_way(decode_lossy(objects.native())));
  // A folder its owner cannot write in (made read-only, on a read-only disk) is not opened at
  // all, whether or not its lock file is already there: every change would fail in it. The
  // same goes for its "objects" folder, where the changes are made.
  for (const std::filesystem::path& folder : {records, objects}) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) continue;
    if (errno == ENOENT && folder != records) continue;  // made when the records are created
    return cannot_write(last_error());
  }
  const std::filesystem::path file = records / kLockFile;
  // A folder, a link or a FIFO at the lock file's name is not ours: named, so the user can
  // move it, rather than told as the system's error.
  if (struct stat st {}; ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(VaultError::in_the_way(decode_lossy(file.native())));
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A lock file that exists is locked through a descriptor that only reads as well. One that
    // cannot be made is never done without: the records are then not opened at all, since
    // whoever can write there (the owner after a chmod, another user) could open them too.
    const std::error_code refused = last_error();
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return cannot_write(errno == ENOENT ? refused : last_error());
  }
  if (fd < 0) return cannot_write(last_error());
  auto entry = std::make_shared<Entry>();
  entry->fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return cannot_write(last_error());

  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  const FileKey key{st.st_dev, st.st_ino};
  if (auto it = r.held.find(key); it != r.held.end()) {
    if (auto shared = it->second.lock()) return RecordsLock(std::move(shared));
  }
  int done;
  do {
    done = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (done != 0 && errno == EINTR);
  if (done != 0) {
    if (errno == EWOULDBLOCK) return std::unexpected(VaultError::in_use());
    return cannot_write(last_error());
  }
  r.held[key] = entry;
  return RecordsLock(std::move(entry));
}

}  // namespace vault_core::vault
