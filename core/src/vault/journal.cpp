#include "vault/journal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "vault/files.h"
#include "vault/header.h"
#include "vault/object_id.h"
#include "vault/random.h"

namespace vault_core::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalFirstLine = "corvelle journal 1";
constexpr std::string_view kJournalEnd = "end ";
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

}  // namespace

std::optional<std::string> digest_of_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    DigestContext ctx = new_digest();
    std::uint8_t buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        out = finish_digest(ctx);
        break;
      }
      EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return out;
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

std::string journal_text(const std::vector<Move>& moves) {
  std::string text(kJournalFirstLine);
  text += '\n';
  for (const Move& m : moves) {
    text += m.from;
    text += ' ';
    text += m.to;
    text += ' ';
    text += m.digest;
    text += '\n';
  }
  // The last line seals the rest, so a journal that arrived cut short or changed is known.
  const std::string sealed = digest_of(as_bytes(text));
  text += kJournalEnd;
  text += sealed;
  text += '\n';
  return text;
}

// The journal's moves, when it is whole and well formed.
std::optional<std::vector<Move>> read_journal(const fs::path& file) {
  Bytes bytes;
  if (!read_file_into(file, bytes, kLongestJournal)) return std::nullopt;
  std::string_view text = as_text(bytes);
  const std::size_t end_line = text.rfind(kJournalEnd);
  if (end_line == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
  const std::string_view body = text.substr(0, end_line);
  const std::string_view sealed = text.substr(end_line + kJournalEnd.size());
  if (sealed.substr(0, sealed.size() - 1) != digest_of(as_bytes(body))) return std::nullopt;
  if (!body.starts_with(kJournalFirstLine) || body.size() <= kJournalFirstLine.size() ||
      body[kJournalFirstLine.size()] != '\n')
    return std::nullopt;
  std::string_view rest = body.substr(kJournalFirstLine.size() + 1);
  std::vector<Move> moves;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    Move m{std::string(line.substr(0, a)), std::string(line.substr(a + 1, b - a - 1)),
           std::string(line.substr(b + 1))};
    if (!is_object_file_name(m.from, true) || !is_object_file_name(m.to, false) || !is_digest(m.digest))
      return std::nullopt;
    moves.push_back(std::move(m));
  }
  if (moves.empty()) return std::nullopt;
  return moves;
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
    if (name.ends_with(kSealedTemporaryExtension) && is_object_file_name(name, true) &&
        it->symlink_status(type_ec).type() == fs::file_type::regular)
      ::unlink(it->path().c_str());
  }
}

}  // namespace

std::string digest_of(ByteView bytes) {
  DigestContext ctx = new_digest();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish_digest(ctx);
}

std::expected<void, std::error_code> write_journal(const fs::path& folder, const std::vector<Move>& moves) {
  const std::string text = journal_text(moves);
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
  // (its index is no longer a temporary file) and removed then, or replaced by the next change's.
  (void)remove_file(folder / kJournalFile);
  return {};
}

void finish_changes_cut_short(const fs::path& folder) {
  const fs::path objects = folder / "objects";
  const fs::path journal = folder / kJournalFile;
  if (auto moves = read_journal(journal)) {
    // The index goes last: while its temporary file is there with the journal's bytes, the
    // change is still to be finished.
    if (digest_of_file(objects / moves->back().from) == moves->back().digest) {
      std::vector<bool> pending;
      bool whole = true;
      for (const Move& m : *moves) {
        const bool to_do = digest_of_file(objects / m.from) == m.digest;
        whole = whole && (to_do || digest_of_file(objects / m.to) == m.digest);
        pending.push_back(to_do);
      }
      if (whole) {
        bool moved = true;
        for (std::size_t i = 0; i < moves->size() && moved; ++i)
          if (pending[i]) moved = rename_file(objects / (*moves)[i].from, objects / (*moves)[i].to).has_value();
        if (!moved) return;  // the journal stays for the next opening
        if (!sync_folder(objects)) return;
      }
    }
  }
  std::error_code ec;
  if (fs::symlink_status(journal, ec).type() != fs::file_type::not_found && !remove_file(journal)) return;
  remove_temporary_files(folder);
}

}  // namespace vault_core::vault
