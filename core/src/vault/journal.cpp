#include "vault/journal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "vault/bounds.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/object_id.h"
#include "vault/random.h"

namespace vault_core::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalFirstLine = "corvelle journal 2";
// The form earlier builds wrote: no start, no lengths.
constexpr std::string_view kEarlierJournalFirstLine = "corvelle journal 1";
constexpr std::string_view kJournalStart = "start";
constexpr std::string_view kNoStart = "none";
constexpr std::string_view kJournalEnd = "end ";
// Far more than any change lists (an import of a few hundred statements is some tens of KiB).
constexpr std::uint64_t kLongestJournal = 16u << 20;
// How much longer than the index in place a new index may be, for a journal of the earlier form.
constexpr std::uint64_t kIndexGrowth = 16u << 20;
constexpr std::string_view kSealedExtension = ".enc";
constexpr std::string_view kSealedTemporaryExtension = ".enc.tmp";

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_digest() {
  DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    std::fputs("corvelle: SHA-256 failed\n", stderr);
    std::abort();
  }
  return ctx;
}

std::string finish_digest(DigestContext& ctx) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    std::fputs("corvelle: SHA-256 failed\n", stderr);
    std::abort();
  }
  return lower_hex({digest, length});
}

// The SHA-256 of an open regular file of `size` bytes, read in pieces; nothing when it cannot be
// read, or when it turns out longer than `size` (it grew meanwhile), which is not read further.
std::optional<std::string> digest_of_open_file(int fd, std::uint64_t size) {
  DigestContext ctx = new_digest();
  std::uint8_t buf[1 << 16];
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return finish_digest(ctx);
    done += static_cast<std::uint64_t>(n);
    if (done > size) return std::nullopt;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
  }
}

// A file opened for its digest: never through a link (unless asked), never waiting on a FIFO;
// `size` is known from the open file before any byte is read.
struct OpenedFile {
  int fd = -1;
  struct stat st {};
  explicit OpenedFile(const fs::path& path, bool through_link = false)
      : fd(::open(path.c_str(), O_RDONLY | (through_link ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC)) {
    if (fd >= 0 && ::fstat(fd, &st) != 0) st.st_mode = 0;
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (fd >= 0) ::close(fd);
  }
  // A regular file of `length` bytes (any, without it) and no longer than `most`.
  bool fits(std::optional<std::uint64_t> length, std::uint64_t most) const {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return fd >= 0 && S_ISREG(st.st_mode) && size <= most && (!length || size == *length);
  }
  // Whether the file has a hole: a stretch before its end that the file system keeps no bytes
  // for (a sparse file). Asked of the file system's own map of the file, no byte read. The map
  // is the answer rather than the blocks the file system counts: some count none at all (user
  // space and network file systems), some keep a small file's bytes in its inode, and some count
  // a file's blocks only seconds after its bytes are on the disk. A file system that keeps no map
  // answers that every byte is there, so no hole is seen on it.
  bool has_holes() const {
    if (st.st_size == 0) return false;
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    const bool holes = hole >= 0 && hole < st.st_size;
    (void)::lseek(fd, 0, SEEK_SET);
    return holes;
  }
};

}  // namespace

std::optional<std::string> digest_of_file(const fs::path& path, std::optional<std::uint64_t> length,
                                          std::uint64_t most) {
  const OpenedFile file(path);
  if (!file.fits(length, most)) return std::nullopt;
  return digest_of_open_file(file.fd, static_cast<std::uint64_t>(file.st.st_size));
}

namespace {

bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "{id}.enc", or with `temporary` also "{id}.enc.tmp": a name inside "objects" and nothing else.
bool is_object_file_name(std::string_view name, bool temporary) {
  if (temporary && name.ends_with(kSealedTemporaryExtension))
    return is_object_id(name.substr(0, name.size() - kSealedTemporaryExtension.size()));
  return name.ends_with(kSealedExtension) &&
         is_object_id(name.substr(0, name.size() - kSealedExtension.size()));
}

std::string journal_text(const Start& start, const std::vector<Move>& moves) {
  std::string text(kJournalFirstLine);
  text += '\n';
  text += kJournalStart;
  text += ' ';
  text += start ? start->digest + ' ' + std::to_string(start->length) : std::string(kNoStart);
  text += '\n';
  for (const Move& m : moves) {
    text += m.from;
    text += ' ';
    text += m.to;
    text += ' ';
    text += m.digest;
    text += ' ';
    text += std::to_string(m.length);
    text += '\n';
  }
  // The last line seals the rest, so a journal that arrived cut short or changed is known.
  const std::string sealed = digest_of(as_bytes(text));
  text += kJournalEnd;
  text += sealed;
  text += '\n';
  return text;
}

// A length as the journal writes it: decimal digits without a sign or leading zeros.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fields of one line, split at single spaces.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t space = line.find(' ');
    out.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return out;
    line.remove_prefix(space + 1);
  }
}

struct Journal {
  bool earlier_form = false;
  Start start;  // today's form only
  std::vector<Move> moves;
};

// The journal, when it is whole and well formed, in either form.
std::optional<Journal> read_journal(const fs::path& file) {
  Bytes bytes;
  if (!read_file_into(file, bytes, kLongestJournal)) return std::nullopt;
  std::string_view text = as_text(bytes);
  const std::size_t end_line = text.rfind(kJournalEnd);
  if (end_line == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
  const std::string_view body = text.substr(0, end_line);
  const std::string_view sealed = text.substr(end_line + kJournalEnd.size());
  if (sealed.substr(0, sealed.size() - 1) != digest_of(as_bytes(body))) return std::nullopt;
  Journal journal;
  std::string_view rest;
  if (body.starts_with(std::string(kJournalFirstLine) + '\n')) {
    rest = body.substr(kJournalFirstLine.size() + 1);
  } else if (body.starts_with(std::string(kEarlierJournalFirstLine) + '\n')) {
    rest = body.substr(kEarlierJournalFirstLine.size() + 1);
    journal.earlier_form = true;
  } else {
    return std::nullopt;
  }
  bool first = true;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> f = fields_of(rest.substr(0, eol));
    rest.remove_prefix(eol + 1);
    if (!journal.earlier_form && std::exchange(first, false)) {
      // "start {digest} {length}", or "start none" for a change made where no index was.
      if (f.size() == 2 && f[0] == kJournalStart && f[1] == kNoStart) continue;
      if (f.size() != 3 || f[0] != kJournalStart || !is_digest(f[1]))
        return std::nullopt;
      const auto length = parse_length(f[2]);
      if (!length) return std::nullopt;
      journal.start = FileMark{std::string(f[1]), *length};
      continue;
    }
    if (f.size() != (journal.earlier_form ? 3u : 4u)) return std::nullopt;
    Move m{std::string(f[0]), std::string(f[1]), std::string(f[2])};
    if (!is_object_file_name(m.from, true) || !is_object_file_name(m.to, false) || !is_digest(m.digest))
      return std::nullopt;
    if (!journal.earlier_form) {
      const auto length = parse_length(f[3]);
      if (!length) return std::nullopt;
      m.length = *length;
    }
    journal.moves.push_back(std::move(m));
  }
  if (journal.moves.empty()) return std::nullopt;
  // No change this program makes moves one file twice, or two files to one name: each record is
  // written once in it, and the rewrite of an earlier form moves each file once, to its own
  // record's name. A journal that does either is not its own.
  std::unordered_set<std::string_view> sources, targets;
  for (const Move& m : journal.moves)
    if (!sources.insert(m.from).second || !targets.insert(m.to).second) return std::nullopt;
  return journal;
}

// The whole of an open regular file of `size` bytes into `out`; false when it cannot be read or
// turns out of another length (it changed meanwhile).
bool read_open_file(int fd, std::uint64_t size, Bytes& out) {
  out.resize(static_cast<std::size_t>(size));
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out.data() + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  std::uint8_t more;
  ssize_t n;
  while ((n = ::read(fd, &more, 1)) < 0 && errno == EINTR) {
  }
  return n == 0;
}

// The digests of the files an opening checks against a journal, each file read once however
// often the journal names it and by whichever name (a hard link is the same file): what an
// opening reads is at most each file it names once, each no longer than its kind can be. A file
// with holes is never read: no file a journal moves is one (below).
class FileDigests {
 public:
  // As digest_of_file, with the digest of a file read already taken from memory.
  std::optional<std::string> of(const fs::path& path, std::optional<std::uint64_t> length, std::uint64_t most) {
    const OpenedFile file(path);
    if (!file.fits(length, most) || file.has_holes()) return std::nullopt;
    const std::pair key{file.st.st_dev, file.st.st_ino};
    if (auto known = known_.find(key); known != known_.end()) return known->second;
    return known_[key] = digest_of_open_file(file.fd, static_cast<std::uint64_t>(file.st.st_size));
  }

  // The same, for a file that is to be opened as well: its bytes come with its digest, both of
  // one reading.
  std::optional<std::string> of(const fs::path& path, std::optional<std::uint64_t> length, std::uint64_t most,
                                Bytes& bytes) {
    const OpenedFile file(path);
    if (!file.fits(length, most) || file.has_holes()) return std::nullopt;
    if (!read_open_file(file.fd, static_cast<std::uint64_t>(file.st.st_size), bytes)) return std::nullopt;
    return known_[{file.st.st_dev, file.st.st_ino}] = digest_of(bytes);
  }

 private:
  std::map<std::pair<dev_t, ino_t>, std::optional<std::string>> known_;
};

// What stands at a name, as its metadata tells, no byte of it read.
struct Look {
  bool absent = false;  // nothing at all at the name
  bool file = false;    // a regular file itself, never through a link
  std::uint64_t size = 0;
  bool holes = false;
  dev_t device = 0;  // which file it is, for a file
  ino_t inode = 0;
};

Look look_at(const fs::path& path) {
  Look look;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    look.absent = errno == ENOENT;
    return look;
  }
  if (!S_ISREG(st.st_mode)) return look;  // opened only once known to be a file
  const OpenedFile file(path);
  if (!file.fits(std::nullopt, UINT64_MAX)) return look;
  look.file = true;
  look.size = static_cast<std::uint64_t>(file.st.st_size);
  look.holes = file.has_holes();
  look.device = file.st.st_dev;
  look.inode = file.st.st_ino;
  return look;
}

// Whether the regular file at `path`, or the one a link there leads to, holds exactly `bytes`,
// read in pieces up to the first that differs: a file of another length is not read at all.
bool holds_the_bytes(const fs::path& path, ByteView bytes) {
  // Opened only once known to be a file: opening some devices acts on them.
  if (struct stat st {}; ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const OpenedFile file(path, true);
  if (!file.fits(bytes.size(), UINT64_MAX)) return false;
  std::uint8_t buf[1 << 16];
  std::size_t done = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return done == bytes.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > bytes.size() - done || !std::equal(buf, buf + got, bytes.begin() + done)) return false;
    done += got;
  }
}

// Whether the file seen can hold what a journal says it moves: a regular file of `length` bytes
// (any, without it) and no longer than its kind can be (`most`), without holes. A file with
// holes is no record or index this program wrote (they are ciphertext, written whole), so it
// proves the journal not its own as surely as a length that differs.
bool could_hold(const Look& look, std::optional<std::uint64_t> length, std::uint64_t most) {
  return look.file && !look.holes && look.size <= most && (!length || look.size == *length);
}

// The longest a new index of the earlier form can be: the index in place and what one change
// adds, no longer than twice that and 16 MiB, and never longer than any index.
std::uint64_t longest_earlier_index(const fs::path& index_in_place) {
  struct stat st {};
  const std::uint64_t in_place = ::lstat(index_in_place.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                     ? static_cast<std::uint64_t>(st.st_size)
                                     : 0;
  if (in_place > (kLongestIndex - kIndexGrowth) / 2) return kLongestIndex;
  return 2 * in_place + kIndexGrowth;
}

// The renames still to be made of the change a journal commits, in order; nothing when there is
// no change of this program's to finish (finished already, of another time, or none of its own).
// Today's form is unfinished while the index in place is its start; the earlier form while its
// index's temporary file is there with its bytes. Either way, the index's own rename (the last,
// from its temporary name to its own) is still to be made, and each record's is still to be
// made (its file there with its bytes) or made already (its target holding them).
//
// Everything the journal and the files' metadata can tell is decided before any byte is read:
// the names and their repeats (read_journal), a start whose digest is the new index's, then the
// lengths and holes of the index in place, of the new index and of each record's file, and
// whether the new index is the very file in place. Only then are files read, each once at most
// and in this order, stopping at the first that is not as the journal says: the index in place
// (the start), the new index, which must not hold the bytes of the index in place (compared
// only for the earlier form, which records no start) and must open as this folder's index (no
// one without the folder's key can write one, so a journal planted with a new index of its own
// stops here, before any record's file is read), and the records' files. So where a file
// system keeps no map of its files' holes, a planted journal whose new index is not one of this
// folder's, or is the index in place, costs at most the index in place and one file no longer
// than any index.
std::optional<std::vector<Move>> still_to_move(const fs::path& objects, const Journal& journal,
                                               std::string_view index_name, const IsIndex& is_index) {
  const std::vector<Move>& moves = journal.moves;
  const Move& index = moves.back();
  if (index.to != index_name || index.from != std::string(index_name) + ".tmp") return std::nullopt;
  const fs::path index_file = objects / index.to;
  const bool earlier = journal.earlier_form;
  const std::uint64_t most_index = earlier ? longest_earlier_index(index_file) : kLongestIndex;
  const auto length_of = [&](const Move& m) { return earlier ? std::nullopt : std::optional(m.length); };

  // A new index is sealed afresh, under a nonce of its own, so its bytes always differ from those
  // of the index it replaces. A journal whose new index is the index in place (a copy of it, or
  // the very file under a second name) is none of this program's: that index opens under the
  // folder's key like any of its own, and would carry whatever else the journal moves past the
  // check that the new index is the folder's. Today's form tells it from its own digests.
  if (journal.start && journal.start->digest == index.digest) return std::nullopt;
  if (!earlier) {
    const Look in_place = look_at(index_file);
    if (journal.start ? !could_hold(in_place, journal.start->length, kLongestIndex) : !in_place.absent)
      return std::nullopt;
  }
  const Look new_index_file = look_at(objects / index.from);
  if (!could_hold(new_index_file, length_of(index), most_index)) return std::nullopt;
  // The very file in place, or the one a link in its place leads to (which the earlier form
  // would put a copy of in the link's place).
  if (struct stat st {}; ::stat(index_file.c_str(), &st) == 0 && st.st_dev == new_index_file.device &&
                         st.st_ino == new_index_file.inode)
    return std::nullopt;
  // Which of each record's two files may hold its bytes: its source, still to be moved, or its
  // target, moved already.
  std::vector<std::pair<bool, bool>> may_hold;
  may_hold.reserve(moves.size() - 1);
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    const Move& m = moves[i];
    const bool source = could_hold(look_at(objects / m.from), length_of(m), kLargestRecord);
    const bool target = could_hold(look_at(objects / m.to), length_of(m), kLargestRecord);
    if (!source && !target) return std::nullopt;
    may_hold.emplace_back(source, target);
  }

  FileDigests digests;
  if (journal.start && digests.of(index_file, journal.start->length, kLongestIndex) != journal.start->digest)
    return std::nullopt;
  {
    Bytes new_index;
    if (digests.of(objects / index.from, length_of(index), most_index, new_index) != index.digest)
      return std::nullopt;
    // Without a start of its own (the earlier form), the journal cannot tell the index in place
    // from a new one: the two files are compared, the one in place read up to its first byte
    // that differs (a real new index's nonce, near its start) and only when the lengths agree.
    if (!journal.start && holds_the_bytes(index_file, new_index)) return std::nullopt;
    if (!is_index(new_index)) return std::nullopt;
  }
  std::vector<Move> pending;
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    const Move& m = moves[i];
    const auto [source, target] = may_hold[i];
    const bool to_do = source && digests.of(objects / m.from, length_of(m), kLargestRecord) == m.digest;
    const bool done = !to_do && target && digests.of(objects / m.to, length_of(m), kLargestRecord) == m.digest;
    if (!to_do && !done) return std::nullopt;
    if (to_do) pending.push_back(m);
  }
  pending.push_back(index);
  return pending;
}

// Removes the temporary files of the folder: what a change that never reached its commit point
// (or a failed atomic write) left, which nothing will ever read.
void remove_temporary_files(const fs::path& folder) {
  ::unlink((folder / kJournalTemporaryFile).c_str());
  ::unlink(temporary_path(folder / kHeaderFile).c_str());
  std::error_code ec;
  for (fs::directory_iterator it(folder / "objects", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    // Not only files: a link or a FIFO planted at a temporary name goes too, so no write ever
    // meets it. A folder is nobody's leftover and stays (the opening reports it).
    const fs::file_type type = it->symlink_status(type_ec).type();
    if (name.ends_with(kSealedTemporaryExtension) && is_object_file_name(name, true) && !type_ec &&
        type != fs::file_type::directory)
      ::unlink(it->path().c_str());
  }
}

}  // namespace

std::string digest_of(ByteView bytes) {
  DigestContext ctx = new_digest();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish_digest(ctx);
}

std::expected<Start, std::error_code> start_of(const fs::path& index_file) {
  struct stat st {};
  if (::lstat(index_file.c_str(), &st) != 0) {
    if (errno == ENOENT) return Start();
    return std::unexpected(last_error());
  }
  const auto length = static_cast<std::uint64_t>(st.st_size);
  // Put there since the index was read: no index is this long, and it is not read.
  if (length > kLongestIndex) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  auto digest = digest_of_file(index_file, length);
  if (!digest) return std::unexpected(std::make_error_code(std::errc::io_error));
  return FileMark{std::move(*digest), length};
}

std::expected<void, std::error_code> write_journal(const fs::path& folder, const Start& start,
                                                   const std::vector<Move>& moves) {
  const std::string text = journal_text(start, moves);
  const fs::path tmp = folder / kJournalTemporaryFile;
  if (auto w = write_temporary(tmp, as_bytes(text)); !w) return w;
  if (auto r = rename_file(tmp, folder / kJournalFile); !r) return r;
  return sync_folder(folder);
}

std::expected<void, std::error_code> carry_out(const fs::path& folder, const std::vector<Move>& moves) {
  const fs::path objects = folder / "objects";
  for (const Move& m : moves) {
    // A file already moved (by an attempt that failed further on) is not there to move again.
    if (auto r = rename_file(objects / m.from, objects / m.to); !r && r.error() != std::errc::no_such_file_or_directory)
      return r;
  }
  if (auto s = sync_folder(objects); !s) return s;
  // The change is wholly in place. A journal left behind is found finished at the next opening
  // (its own index is in place) and removed then, or replaced by the next change's.
  (void)remove_file(folder / kJournalFile);
  return {};
}

void finish_changes_cut_short(const fs::path& folder, std::string_view index_name, const IsIndex& is_index) {
  const fs::path objects = folder / "objects";
  const fs::path journal = folder / kJournalFile;
  // Only a change still to be finished moves anything. One whose index is in place already is
  // done; any other journal is of another time, or none of this program's. All are only
  // removed, with the temporary files.
  if (auto read = read_journal(journal)) {
    if (auto pending = still_to_move(objects, *read, index_name, is_index)) {
      for (const Move& m : *pending)
        if (!rename_file(objects / m.from, objects / m.to)) return;  // the journal stays for the next opening
      if (!sync_folder(objects)) return;
    }
  }
  // A folder at the journal's name is nobody's journal, and stays for the opening to report;
  // anything else there (a link, a FIFO) is removed like a journal.
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(journal, ec).type();
  if (type != fs::file_type::not_found && type != fs::file_type::directory && !remove_file(journal)) return;
  remove_temporary_files(folder);
}

}  // namespace vault_core::vault
