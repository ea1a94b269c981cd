// RecordsLock: one program per records folder.
//
// Whoever opens a records folder (creating, unlocking, restoring or adopting into it) holds an
// exclusive flock on the file "VAULT.lock" inside it for as long as the open vault lives. A
// second program asking for the same folder is refused at once (InUse) and writes nothing;
// the kernel drops the lock however the holder ends, so a killed program never leaves the
// folder locked. Reading the header ("status") takes no lock. A folder whose lock file cannot
// be made or taken (read-only, on a read-only disk, a lock the file system does not keep) is
// never opened: without the lock nothing would keep a second program out. Nor is a folder, or
// its "objects", that the program cannot write in, even with its lock file there: every change
// would fail.
//
// Within one process the lock is shared: a second open vault of the same folder (the service
// opens the new one before it drops the old) takes a reference to the lock already held.
// A child made by fork holds nothing of its parent's: it must take the lock anew, and meets
// the parent's as another program's.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "vault/error.h"

namespace vault_core::vault {

inline constexpr std::string_view kLockFile = "VAULT.lock";

class RecordsLock {
 public:
  RecordsLock() = default;
  // Locks the existing folder `records`, creating its lock file when missing. InUse when
  // another program holds it; CannotWrite ("Corvelle can't write in {folder}: {cause}") when
  // the folder or its "objects" cannot be written in, or the lock file cannot be made, opened
  // or locked; InTheWay when anything but a folder stands in place of "objects", or anything
  // but a file at the lock file's name.
  static std::expected<RecordsLock, VaultError> take(const std::filesystem::path& records);

  bool held() const { return entry_ != nullptr; }

  struct Entry;  // the open lock file, shared by the vaults of one process

 private:
  explicit RecordsLock(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

}  // namespace vault_core::vault
