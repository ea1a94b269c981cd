// File operations of the records folder: whole-file reads and the atomic, durable write.
//
// write_atomic(path, bytes) never leaves a torn target:
//   1. write every byte to the temporary file beside the target (the target's extension
//      replaced by "enc.tmp": objects/{id}.enc.tmp, VAULT.enc.tmp), made afresh as a regular
//      file of its own: whatever stood at that name (a leftover, a link, a FIFO) is removed
//      first, and the new file is created exclusively without following a link;
//   2. flush that file to the disk, so the rename can never expose an empty or partial file
//      after a power cut;
//   3. rename it over the target;
//   4. flush the folder, so the rename itself survives a power cut.
// A failure in steps 1–3 leaves the target as it was (and possibly the temporary file, which
// the next write of the same target removes). A folder at the temporary name is never removed:
// the write fails with std::errc::is_a_directory.
//
// Every step that changes the disk goes through a test hook first (set_write_hook), so a test
// can make any single step fail, or end the process between any two steps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include "base/bytes.h"

namespace vault_core::vault {

// The calling thread's errno as an error code.
std::error_code last_error();

// An open file descriptor, closed on every path; a close that fails after a successful write
// still counts as failed (close()).
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  bool close();

 private:
  int fd_;
};

std::filesystem::path temporary_path(const std::filesystem::path& target);

// The steps that change the records on disk, each seen by the hook just before it runs.
enum class WriteStep {
  write_temporary,  // create, fill and flush a temporary file
  rename,           // move a temporary file over its target
  sync_folder,      // flush a folder's entries
  remove,           // remove, or set aside, a file that is no longer wanted
  note,             // note the name of an object file a change is about to add
};
// Returns an error to make the step fail with it, or no error to let it run. The hook is
// process-wide and meant for tests; nullptr (the default) runs every step.
using WriteHook = std::error_code (*)(WriteStep step, const std::filesystem::path& path);
void set_write_hook(WriteHook hook);
// The hook's answer for a step carried out elsewhere (no error: go on).
std::error_code write_step(WriteStep step, const std::filesystem::path& path);

// Steps 1 and 2 of write_atomic: the temporary file, made afresh, holds every byte, flushed to
// the disk.
std::expected<void, std::error_code> write_temporary(const std::filesystem::path& tmp, ByteView bytes);
// Step 3: renames `from` over `to`.
std::expected<void, std::error_code> rename_file(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);
// Removes a file; a file that is not there counts as removed.
std::expected<void, std::error_code> remove_file(const std::filesystem::path& path);

// The temporary file, and so the target, is readable and writable by its owner alone (0600).
// flush_folder false leaves step 4 to the caller, who writes many files into one folder and
// flushes it once (a folder being built that nobody reads yet).
std::expected<void, std::error_code> write_atomic(const std::filesystem::path& path, ByteView bytes,
                                                  bool flush_folder = true);

// The whole content of a regular file; a folder or anything else unreadable is an error, and so
// is a file longer than `limit` (std::errc::file_too_large, refused before it is read).
std::expected<Bytes, std::error_code> read_file(const std::filesystem::path& path,
                                                std::uint64_t limit = UINT64_MAX);
// The same into `out`, whose room is reused (its earlier content is dropped first). A file
// longer than `limit` bytes is refused by its length, before any of it is read
// (std::errc::file_too_large).
std::expected<void, std::error_code> read_file_into(const std::filesystem::path& path, Bytes& out,
                                                    std::uint64_t limit = UINT64_MAX);

// What the program keeps at one of its names, for stands_in_the_way.
enum class Kept {
  // A record's own name: a regular file, or a link to one, which reads follow and the record's
  // next save replaces by the record's own file.
  file,
  // The index's own name: a regular file itself, never a link. A change's journal knows the
  // index in place by the bytes at that very name, never read through a link (journal.h).
  file_itself,
  // "objects": a folder, or a link to one (where the owner keeps the records' files).
  folder,
};
// Whether what stands at `path` is not what the program keeps there (a folder where a file
// belongs, a file or a FIFO where a folder does, a link to nothing or to what does not belong
// there, a socket, a device), so that every read or write there fails. Nothing there at all is
// not in the way. Only looks.
bool stands_in_the_way(const std::filesystem::path& path, Kept kept);

// Creates a folder and any missing parents, each new one readable by its owner alone (0700);
// folders that exist keep their mode.
std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder);

// Narrows an existing folder to its owner alone: group and other bits are removed, the owner's
// are never added to (a folder the owner made read-only stays read-only).
std::expected<void, std::error_code> make_folder_private(const std::filesystem::path& folder);

// Flushes a folder's entries (created, renamed files) to the disk.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

}  // namespace vault_core::vault
