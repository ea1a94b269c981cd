// The journal: how a change of several files of "objects" becomes whole or absent.
//
// Every record lives at objects/{id}.enc, and a change writes over those very names. To make a
// change of several records (an import's file and its statements) and of the index that lists
// them one step that a kill cannot cut in two, a change goes like this:
//   1. each new content is sealed and written, flushed, to its temporary file
//      objects/{id}.enc.tmp; the new index to objects/{index id}.enc.tmp;
//   2. the journal "VAULT.journal" is written (temporary file, flush, rename, flush of the
//      records folder): the list of renames that put those files in place, the index last,
//      each with the SHA-256 of the bytes it moves. Its rename is the commit point;
//   3. the renames are carried out, "objects" is flushed, the journal removed.
// Before step 2 nothing of the records has changed, and an opening removes the temporary files.
// After it, an opening carries the renames forward before it reads the index.
//
// A journal only ever moves the files it was written for: it is carried forward only when the
// index file it would put in place is there as a temporary file of exactly its bytes, and
// then only when every rename it lists is either still to be made (its file there with its
// bytes) or made already (the target holding them). A journal put back later by a sync tool,
// or one whose change finished, finds no such index file and is removed without moving
// anything; so is a damaged one.
//
// File names in a journal are names inside "objects" alone: "{id}.enc" or "{id}.enc.tmp" as a
// source and "{id}.enc" as a target, 32 hexadecimal digits each, checked on reading. Nothing a
// journal says can reach outside "objects".
#pragma once

#include <expected>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/bytes.h"

namespace vault_core::vault {

inline constexpr std::string_view kJournalFile = "VAULT.journal";
// The journal's own temporary file, while it is written.
inline constexpr std::string_view kJournalTemporaryFile = "VAULT.journal.tmp";

// One rename of a change: file names inside "objects", and the SHA-256 (64 lower-case
// hexadecimal digits) of the bytes that move.
struct Move {
  std::string from;
  std::string to;
  std::string digest;
};

// The SHA-256 of bytes, as 64 lower-case hexadecimal digits.
std::string digest_of(ByteView bytes);
// The same of a regular file's bytes (never through a link), read in pieces, so a file of any
// length costs one piece of memory; nothing when it is missing, not a regular file or unreadable.
std::optional<std::string> digest_of_file(const std::filesystem::path& path);

// Step 2: the journal of `moves` (the index's last) in place and flushed. A failure leaves no
// journal (possibly its temporary file).
std::expected<void, std::error_code> write_journal(const std::filesystem::path& folder,
                                                   const std::vector<Move>& moves);
// Step 3: the renames, in order, a flush of "objects", and the journal removed (a failure to
// remove it is no failure of the change). A file no longer there to move counts as moved, so a
// step that failed part-way can be taken again.
std::expected<void, std::error_code> carry_out(const std::filesystem::path& folder,
                                               const std::vector<Move>& moves);

// At opening, with the exclusive lock on "objects" held and before the index is read: finishes
// the change a journal there commits, if it is still to be finished, and removes the journal;
// then removes every temporary file of the folder (objects/*.enc.tmp, VAULT.enc.tmp, the
// journal's). Best effort: what cannot be done stays as it is.
void finish_changes_cut_short(const std::filesystem::path& folder);

}  // namespace vault_core::vault
