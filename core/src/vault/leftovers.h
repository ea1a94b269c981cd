// Leftovers of operations that stopped part-way, and the locks that tell them apart from the
// files of operations still running.
//
// What a killed or failed operation can leave ({id} is 32 hexadecimal digits; R is the records
// folder, named N):
//   R/VAULT.enc.tmp, R/objects/{id}.enc.tmp    temporary files of atomic writes and of changes
//                                              that never reached their commit point
//   R/VAULT.journal, R/VAULT.journal.tmp       a change's journal (journal.h)
//   R/objects itself, when empty in an R without "VAULT"
//   .N.restore-{16 hex digits} beside R         a restore's staging folder
//   N.incoming beside R                         an adoption's staging folder
// Opening R finishes the change its journal commits and removes temporary files (journal.h), and
// whatever else but a folder stands at a temporary name: a link or a FIFO that a sync tool or
// the owner put there is never written through;
// it never removes, moves or renames any other file: an object file the index does not list
// stays where it is, read only when asked for by its id. Staging folders are removed. Only a
// folder without "VAULT" (which no index can be read from: a creation cut short, or records the
// user starts over) has its object files removed before records are made there.
//
// How a leftover is known to be one. Every open Vault holds a shared flock on its "objects"
// folder for as long as it lives, and whoever builds a staging folder holds an exclusive flock
// on that folder until it has been moved into place or removed. The kernel drops a flock when
// the process holding it ends, however it ends. So R's files are tidied only by a caller that
// gets the exclusive lock on R/objects without waiting (then no vault is open on R in this
// process or any other, and no restore is moving objects into it), and a staging folder is
// removed only when its own lock can be taken without waiting.
//
// Everything here is best effort: a folder that cannot be opened, listed or locked is left as
// it is, and no failure is reported.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>


namespace vault_core::vault {

class FolderLock {
 public:
  enum class Mode { shared, exclusive };

  FolderLock() = default;
  // Locks an existing folder. With `wait` false an exclusive lock that someone else holds
  // (or a folder that cannot be opened) gives a lock that is not held.
  static FolderLock take(const std::filesystem::path& folder, Mode mode, bool wait);

  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  bool held() const { return fd_ >= 0; }
  // From exclusive to shared.
  void share();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Creates a new folder (mode 0700) and locks it exclusively: a staging folder that nobody
// removes while the lock is held.
std::expected<FolderLock, std::error_code> claim_new_folder(const std::filesystem::path& folder);

// The records folder's path without trailing separators, so its own name can be read.
std::filesystem::path records_path(const std::filesystem::path& folder);
// A new staging folder for a restore into `records`: hidden, beside it, with a random suffix.
std::filesystem::path restore_staging_folder(const std::filesystem::path& records);
// The staging folder of an adoption into `records`: its name followed by ".incoming" ("vault"
// standing for a name that is missing or not valid UTF-8), beside it.
std::filesystem::path incoming_folder(const std::filesystem::path& records);

// The note of the files a change was adding, which earlier builds kept in the records folder.
inline constexpr std::string_view kEarlierNote = "VAULT.writing";

// A folder without records, before a creation, a restore or an adoption: takes the lock on
// its "objects" itself and removes temporary and object files, then "objects" when empty.
void tidy_folder_without_records(const std::filesystem::path& folder);
// True when every entry of the folder is one that tidy_folder_without_records removes, or the
// lock file (records_lock.h): the folder holds nothing of anyone's. Only reads.
bool holds_only_leftovers(const std::filesystem::path& folder);
// Staging folders beside `records` that no running operation holds.
void remove_abandoned_staging(const std::filesystem::path& records);

// The first thing that stands where the program writes a file of its own and that it never
// removes: a folder at the journal's name, its temporary name, VAULT.enc.tmp or a temporary
// name in "objects", or anything but a folder in place of "objects" (stands_in_the_way). Every
// write there would fail, so the opening names it instead (VaultError::in_the_way). Nothing when
// there is none. Only reads.
std::optional<std::filesystem::path> entry_in_the_way(const std::filesystem::path& folder);

}  // namespace vault_core::vault
