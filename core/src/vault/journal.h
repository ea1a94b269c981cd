// The journal: how a change of several files of "objects" becomes whole or absent.
//
// Every record lives at objects/{id}.enc, and a change writes over those very names. To make a
// change of several records (an import's file and its statements) and of the index that lists
// them one step that a kill cannot cut in two, a change goes like this:
//   1. each new content is sealed and written, flushed, to its temporary file
//      objects/{id}.enc.tmp; the new index to objects/{index id}.enc.tmp;
//   2. the journal "VAULT.journal" is written (temporary file, flush, rename, flush of the
//      records folder): the index file in place, which the change starts from, and the list
//      of renames that put those files in place, the index last, each with the SHA-256 and
//      length of the bytes it moves. Its rename is the commit point;
//   3. the renames are carried out, "objects" is flushed, the journal removed.
// Before step 2 nothing of the records has changed, and an opening removes the temporary files.
// After it, an opening carries the renames forward before it reads the index.
//
// Anyone who can write in the folder can put a file at the journal's name, so the journal is
// sealed under the records' data key with a label of its own: only a holder of the key writes
// one that opens. At opening, a journal that does not open is removed unread beyond itself,
// before any file it names is looked at; journals of earlier builds, which were not sealed,
// are removed the same way (no user was told their change was saved: a change is answered only
// once its renames are made). A journal that opens is still of some time of this folder's own,
// perhaps long past (put back by a sync tool): it moves anything only while the index in place
// is, byte for byte, the start it names (the index is renamed last, and the folder's lock keeps
// other writers out, so after a crash the index in place is still the start), and while each
// file it moves holds the length and bytes it names (or, for a record, its target holds them
// already). Anything else is a change that ended long ago: the journal and the temporary files
// are removed and nothing moves. What an opening reads is the journal, the index in place and
// the files the journal names, each file only at the length the journal gives it, up to the
// first that is not as it says.
//
// File names in a journal are names inside "objects" alone: "{id}.enc" or "{id}.enc.tmp" as a
// source and "{id}.enc" as a target, 32 hexadecimal digits each, checked on reading. Nothing a
// journal says can reach outside "objects".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "vault/key.h"

namespace vault_core::vault {

inline constexpr std::string_view kJournalFile = "VAULT.journal";
// The journal's own temporary file, while it is written.
inline constexpr std::string_view kJournalTemporaryFile = "VAULT.journal.tmp";
// The associated data the journal is sealed with: no other object of the folder opens as one.
inline constexpr std::string_view kJournalLabel = "journal";

// One rename of a change: file names inside "objects", and the SHA-256 (64 lower-case
// hexadecimal digits) and length of the bytes that move.
struct Move {
  std::string from;
  std::string to;
  std::string digest;
  std::uint64_t length = 0;
};

// A file's content as a journal names it: its SHA-256 and length.
struct FileMark {
  std::string digest;
  std::uint64_t length = 0;
};
// The index file a change starts from; nothing when there is no index file (yet).
using Start = std::optional<FileMark>;

// The SHA-256 of bytes, as 64 lower-case hexadecimal digits.
std::string digest_of(ByteView bytes);
// The same of a regular file's bytes (never through a link), read in pieces, so a file of any
// length costs one piece of memory; nothing when it is missing, not a regular file or unreadable.
// With `length`, a file of any other length is not read and gives nothing; so is a file longer
// than `most`.
std::optional<std::string> digest_of_file(const std::filesystem::path& path,
                                          std::optional<std::uint64_t> length = std::nullopt,
                                          std::uint64_t most = UINT64_MAX);

// The start of a change that puts `index_file` in place: the index file there now, or nothing
// when there is none; an index file that is there but cannot be read is an error.
std::expected<Start, std::error_code> start_of(const std::filesystem::path& index_file);

// Step 2: the journal of a change from `start` made of `moves` (the index's last), sealed under
// `key`, in place and flushed. A failure leaves no journal (possibly its temporary file).
std::expected<void, std::error_code> write_journal(const std::filesystem::path& folder, const Key& key,
                                                   const Start& start, const std::vector<Move>& moves);
// Step 3: the renames, in order, a flush of "objects", and the journal removed (a failure to
// remove it is no failure of the change). A file no longer there to move counts as moved, so a
// step that failed part-way can be taken again.
std::expected<void, std::error_code> carry_out(const std::filesystem::path& folder,
                                               const std::vector<Move>& moves);

// At opening, with the exclusive lock on "objects" held and before the index is read: finishes
// the change a journal there commits, if it is still to be finished, and removes the journal;
// then removes every temporary file of the folder (objects/*.enc.tmp, VAULT.enc.tmp, the
// journal's), and whatever else stands at those names but a folder (a link, a FIFO). Best
// effort: what cannot be done stays as it is. `index_name` is the index's file name inside
// "objects"; `key` is the records' data key, which a journal must open under.
void finish_changes_cut_short(const std::filesystem::path& folder, std::string_view index_name, const Key& key);

}  // namespace vault_core::vault
