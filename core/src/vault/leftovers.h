// Leftovers of operations that stopped part-way, the locks that tell them apart from the
// files of operations still running, and the object files set aside.
//
// What a killed or failed operation can leave ({id} is 32 hexadecimal digits; R is the records
// folder, named N):
//   R/VAULT.enc.tmp, R/objects/{id}.enc.tmp    temporary files of atomic writes
//   R/VAULT.writing                            the names of the object files a change was
//                                              adding (a change notes each name before it
//                                              writes the file, and removes the note once its
//                                              index is in place)
//   R/objects/{id}.enc the index refers not to  a file a change under way was adding, or the
//                                              earlier file of a replaced object
//   R/objects itself, when empty in an R without "VAULT"
//   .N.restore-{16 hex digits} beside R         a restore's staging folder
//   N.incoming beside R                         an adoption's staging folder
// Temporary files and staging folders are removed, and so is each file that VAULT.writing
// names and the index does not refer to: no committed index ever named it (the note is gone
// once an index that names its files is in place). Any other object file the index does not
// refer to is not removed: the index may be an older copy put back (by a sync tool, or a
// restore of single files that delivers them out of order), and a newer one, put back later,
// would refer to it. It is moved into R/set-aside, which nothing lists, reads or backs up, and
// taken back into "objects" when an index refers to it again and it opens as the record that
// index names. A save sets aside the earlier file of each record it replaces in the same way,
// and the index keeps the names of each record's last kEarlierVersionsKept earlier files
// (vault.h): a file that falls out of that list is deleted, and nothing else in R/set-aside is
// ever removed by the program. Only a folder without "VAULT" (which no index can be read
// from: a creation cut short, or records the user starts over) has its object files removed
// before records are made there.
//
// Files move between "objects" and "set-aside" only when both are folders of R itself, opened
// without following links: no record file ever leaves R.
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
// it is, a file that cannot be moved stays where it is, and no failure is reported.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "base/json.h"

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

// The folder inside the records that holds the object files no index referred to when they
// were last looked at, and the earlier files of replaced records.
inline constexpr std::string_view kSetAsideFolder = "set-aside";
// The note of the object files a change under way is adding, in the records folder.
inline constexpr std::string_view kNewFilesNote = "VAULT.writing";

// An object file an index refers to: its name without ".enc", the id of the record it holds
// (empty for the index itself), and the length the sealed file has when the index gives the
// object's size.
struct ReferencedFile {
  std::string name;
  std::string id;
  std::optional<std::uint64_t> sealed_size;
};

// Whether a file's sealed bytes open as the record that `file` names (under the folder's key,
// at the length the index gives).
using OpensAs = std::function<bool(ByteView sealed, const ReferencedFile& file)>;

// With the exclusive lock on folder/objects held, `referenced` sorted by name: removes the
// temporary files, the note and the files it names that `referenced` does not; sets aside every
// other object file that `referenced` does not name; and takes back from the set-aside folder
// each one it names that "objects" lacks, choosing a copy that `opens` (moved, or copied when
// it cannot be moved). A set-aside name already taken by another content gets a number
// ({id}.1.enc, {id}.2.enc, ...).
void tidy_records(const std::filesystem::path& folder, const std::vector<ReferencedFile>& referenced,
                  const OpensAs& opens);
// After a commit: moves each named object file (name without ".enc") into the set-aside
// folder; one that cannot be moved stays in "objects".
void set_aside_files(const std::filesystem::path& folder, const std::vector<std::string>& names);
// Deletes the named files from the set-aside folder and from "objects": earlier versions beyond
// what is kept. The caller leaves out every name the index refers to.
void forget_files(const std::filesystem::path& folder, const std::vector<std::string>& names);
// Notes the name of an object file a change is about to write; `first` starts a new note.
std::expected<void, std::error_code> note_new_file(const std::filesystem::path& folder,
                                                   std::string_view name, bool first);
// Notes, before the change's index is written, the earlier versions it no longer keeps: once
// that index is in place they go, even if the change stops before it removes them itself.
std::expected<void, std::error_code> note_forgotten_files(const std::filesystem::path& folder,
                                                          const std::vector<std::string>& names);
// Removes the note once no file it names can be a leftover.
void remove_new_files_note(const std::filesystem::path& folder);
// A folder without records, before a creation, a restore or an adoption: takes the lock on
// its "objects" itself and removes temporary and object files, then "objects" when empty.
void tidy_folder_without_records(const std::filesystem::path& folder);
// True when every entry of the folder is one that tidy_folder_without_records removes, or the
// lock file (records_lock.h): the folder holds nothing of anyone's. Only reads.
bool holds_only_leftovers(const std::filesystem::path& folder);
// Staging folders beside `records` that no running operation holds.
void remove_abandoned_staging(const std::filesystem::path& records);

}  // namespace vault_core::vault
