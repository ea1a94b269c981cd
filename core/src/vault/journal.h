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
// A journal only ever moves the files it was written for. It names the index file the change
// starts from (its SHA-256 and length, or that there was none) and the length of each file it
// moves. At opening it is carried forward only when the index file in place is, byte for byte,
// that start (the index is renamed last, and the folder's lock keeps other writers out: after a
// crash the index in place is still the start) and every rename it lists is either still to be
// made (its file there with its length and bytes) or, for a record, made already (the target
// holding them). When the index in place is already the change's own new index, the change is
// done; anything else is a journal of another time, put back by a sync tool with whatever
// temporary files it kept. Either way the journal and the temporary files are removed and
// nothing moves; so is a damaged journal, one that names a file as the source of two renames
// or a name as the target of two (no change this program makes moves a file twice, or two
// files to one name), one whose new index does not open as the folder's index under its key
// (which no one without the key can write), and one whose new index is the index in place, a
// copy of it or the very file (a new index is sealed afresh under a nonce of its own, so its
// bytes always differ from those of the index it replaces; the index in place opens under the
// key, and would otherwise carry whatever else such a journal moves).
//
// What an opening reads for a journal is decided from the files' metadata first. A file whose
// length is not the journal's, one longer than any of its kind (bounds.h) and one with holes (a
// sparse file: records and the index are ciphertext, written whole) is not a file the journal
// moves; when that leaves a rename neither still to be made nor made, the journal is removed
// with nothing read. Only then are files read, each once at most, however often the journal
// names it or under however many names (hard links), in an order that stops a journal not of
// this program's early: the index in place (the start), the new index, then the records' files
// up to the first that is not as the journal says. A new index that is the index in place is
// told before any record's file is read: from the journal's own digests (its start and its new
// index's are one), from the files' metadata (one file under two names), and in the earlier
// form by comparing the two index files. So an opening with any journal costs an ordinary
// opening and at most one reading of what the folder's files hold on the disk; and where a file
// system keeps no map of its files' holes, a journal whose new index is not one of this
// folder's, or is the index in place, costs at most the index in place and one file no longer
// than any index.
//
// Journals of the earlier form ("corvelle journal 1", written by builds before the start and the
// lengths were recorded) carry neither. One is finished as those builds finished it: when the
// index's temporary file is there with its bytes (and opens as the index) and every rename is
// still to be made or made already, and the index's temporary file is not the index in place
// (compared byte for byte, up to the first that differs, when the two are of one length); an
// index temporary file longer than any index this folder can have come from (twice the index in
// place and 16 MiB), and a record's file longer than any record, are not read.
// This build never writes that form.
//
// File names in a journal are names inside "objects" alone: "{id}.enc" or "{id}.enc.tmp" as a
// source and "{id}.enc" as a target, 32 hexadecimal digits each, checked on reading. Nothing a
// journal says can reach outside "objects".
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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

// Step 2: the journal of a change from `start` made of `moves` (the index's last) in place and
// flushed. A failure leaves no journal (possibly its temporary file).
std::expected<void, std::error_code> write_journal(const std::filesystem::path& folder, const Start& start,
                                                   const std::vector<Move>& moves);
// Step 3: the renames, in order, a flush of "objects", and the journal removed (a failure to
// remove it is no failure of the change). A file no longer there to move counts as moved, so a
// step that failed part-way can be taken again.
std::expected<void, std::error_code> carry_out(const std::filesystem::path& folder,
                                               const std::vector<Move>& moves);

// Whether sealed bytes open as the index of the records being opened (under their key).
using IsIndex = std::function<bool(ByteView sealed)>;

// At opening, with the exclusive lock on "objects" held and before the index is read: finishes
// the change a journal there commits, if it is still to be finished, and removes the journal;
// then removes every temporary file of the folder (objects/*.enc.tmp, VAULT.enc.tmp, the
// journal's), and whatever else stands at those names but a folder (a link, a FIFO). Best
// effort: what cannot be done stays as it is. `index_name` is the index's file name inside
// "objects", and a change's new index is moved into place only when `is_index` opens it.
void finish_changes_cut_short(const std::filesystem::path& folder, std::string_view index_name,
                              const IsIndex& is_index);

}  // namespace vault_core::vault
