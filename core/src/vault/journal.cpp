#include "vault/journal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "vault/bounds.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/object_id.h"
#include "vault/random.h"
#include "vault/seal.h"

namespace vault_core::vault {

namespace fs = std::filesystem;

namespace {

// The first line of the sealed text. Earlier builds wrote "corvelle journal 1" and "2" in the
// clear; neither opens under the key, so neither is ever read as this form.
constexpr std::string_view kJournalFirstLine = "corvelle journal 3";
constexpr std::string_view kJournalStart = "start";
constexpr std::string_view kNoStart = "none";
// Far more than any change lists (an import of a few hundred statements is some tens of KiB).
constexpr std::uint64_t kLongestJournal = 16u << 20;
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

}  // namespace

std::optional<std::string> digest_of_file(const fs::path& path, std::optional<std::uint64_t> length,
                                          std::uint64_t most) {
  // Never through a link, never waiting on a FIFO; the size is known from the open file before
  // any byte is read.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > most || (length && size != *length)) return std::nullopt;
  return digest_of_open_file(fd.get(), size);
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
  Start start;
  std::vector<Move> moves;
};

// The journal, when it opens under `key` and is well formed. Nothing but the journal's own file
// is read to decide it.
std::optional<Journal> read_journal(const fs::path& file, const Key& key) {
  Bytes sealed;
  if (!read_file_into(file, sealed, kLongestJournal + kSealOverhead)) return std::nullopt;
  Bytes plain;
  if (!open_into(key, sealed, as_bytes(kJournalLabel), plain)) return std::nullopt;
  std::string_view rest = as_text(plain);
  if (!rest.starts_with(std::string(kJournalFirstLine) + '\n')) return std::nullopt;
  rest.remove_prefix(kJournalFirstLine.size() + 1);
  Journal journal;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> f = fields_of(rest.substr(0, eol));
    rest.remove_prefix(eol + 1);
    if (std::exchange(first, false)) {
      // "start {digest} {length}", or "start none" for a change made where no index was.
      if (f.size() == 2 && f[0] == kJournalStart && f[1] == kNoStart) continue;
      if (f.size() != 3 || f[0] != kJournalStart || !is_digest(f[1])) return std::nullopt;
      const auto length = parse_length(f[2]);
      if (!length) return std::nullopt;
      journal.start = FileMark{std::string(f[1]), *length};
      continue;
    }
    if (f.size() != 4) return std::nullopt;
    Move m{std::string(f[0]), std::string(f[1]), std::string(f[2])};
    const auto length = parse_length(f[3]);
    if (!is_object_file_name(m.from, true) || !is_object_file_name(m.to, false) || !is_digest(m.digest) || !length)
      return std::nullopt;
    m.length = *length;
    journal.moves.push_back(std::move(m));
  }
  if (first || journal.moves.empty()) return std::nullopt;
  return journal;
}

// Whether the regular file at `path` (never through a link) holds the bytes `mark` names. Its
// length is known before any byte is read, so a file of another length costs nothing.
bool holds(const fs::path& path, const FileMark& mark) {
  return digest_of_file(path, mark.length) == mark.digest;
}

// The renames still to be made of the change a journal commits, in order; nothing when there is
// no change to finish (finished already, or of another time). The change is unfinished while the
// index in place is its start; then the index's own rename (the last, from its temporary name to
// its own) is still to be made, and each record's is still to be made (its file there with its
// bytes) or made already (its target holding them). Files are read in that order, each at the
// length the journal gives it, up to the first that is not as the journal says.
std::optional<std::vector<Move>> still_to_move(const fs::path& objects, const Journal& journal,
                                               std::string_view index_name) {
  const Move& index = journal.moves.back();
  if (index.to != index_name || index.from != std::string(index_name) + ".tmp") return std::nullopt;
  const fs::path index_file = objects / index.to;
  if (journal.start) {
    if (!holds(index_file, *journal.start)) return std::nullopt;
  } else if (struct stat st {}; ::lstat(index_file.c_str(), &st) == 0 || errno != ENOENT) {
    return std::nullopt;
  }
  if (!holds(objects / index.from, {index.digest, index.length})) return std::nullopt;
  std::vector<Move> pending;
  for (std::size_t i = 0; i + 1 < journal.moves.size(); ++i) {
    const Move& m = journal.moves[i];
    const FileMark mark{m.digest, m.length};
    if (holds(objects / m.from, mark)) pending.push_back(m);
    else if (!holds(objects / m.to, mark)) return std::nullopt;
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

std::expected<void, std::error_code> write_journal(const fs::path& folder, const Key& key, const Start& start,
                                                   const std::vector<Move>& moves) {
  const Bytes sealed = seal(key, as_bytes(journal_text(start, moves)), as_bytes(kJournalLabel));
  const fs::path tmp = folder / kJournalTemporaryFile;
  if (auto w = write_temporary(tmp, sealed); !w) return w;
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

void finish_changes_cut_short(const fs::path& folder, std::string_view index_name, const Key& key) {
  const fs::path objects = folder / "objects";
  const fs::path journal = folder / kJournalFile;
  // Only a change still to be finished moves anything. One whose index is in place already is
  // done, one from another start is of another time, and one that does not open under the key
  // is none of this program's: all are only removed, with the temporary files.
  if (auto read = read_journal(journal, key)) {
    if (auto pending = still_to_move(objects, *read, index_name)) {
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
