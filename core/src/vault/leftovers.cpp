#include "vault/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/object_id.h"
#include "vault/random.h"
#include "vault/records_lock.h"

namespace vault_core::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kObjectExtension = ".enc";
constexpr std::string_view kTemporaryExtension = ".enc.tmp";
constexpr std::string_view kRestoreMark = ".restore-";
constexpr std::string_view kIncomingExtension = ".incoming";

bool is_hex_digits(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// "{id}.enc" gives the id and `temporary` false, "{id}.enc.tmp" the id and true; any other
// name gives nothing.
std::optional<std::string_view> object_id_of(std::string_view name, bool& temporary) {
  temporary = name.ends_with(kTemporaryExtension);
  std::string_view ext = temporary ? kTemporaryExtension : kObjectExtension;
  if (!name.ends_with(ext)) return std::nullopt;
  std::string_view id = name.substr(0, name.size() - ext.size());
  if (!is_object_id(id)) return std::nullopt;
  return id;
}

// Opens a folder itself (never a link to one) for locking.
int open_folder(const fs::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void unlink_quietly(const fs::path& path) { ::unlink(path.c_str()); }

// Removes the temporary and object files of `objects`.
void remove_object_files(const fs::path& objects) {
  std::error_code ec;
  for (fs::directory_iterator it(objects, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
    bool temporary = false;
    if (object_id_of(it->path().filename().string(), temporary)) unlink_quietly(it->path());
  }
}

}  // namespace

FolderLock FolderLock::take(const fs::path& folder, Mode mode, bool wait) {
  int fd = open_folder(folder);
  if (fd < 0) return FolderLock();
  int op = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  int r;
  do {
    r = ::flock(fd, op);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return FolderLock();
  }
  return FolderLock(fd);
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderLock::share() {
  if (fd_ < 0) return;
  int r;
  do {
    r = ::flock(fd_, LOCK_SH);
  } while (r != 0 && errno == EINTR);
}

std::expected<FolderLock, std::error_code> claim_new_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  FolderLock lock = FolderLock::take(folder, FolderLock::Mode::exclusive, false);
  // Only a cleaner that found the folder in the instant between its making and its locking
  // can hold it now; the folder is then going, and the caller's writes into it fail.
  if (!lock.held()) return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
  return lock;
}

fs::path records_path(const fs::path& folder) {
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

fs::path restore_staging_folder(const fs::path& records) {
  const fs::path r = records_path(records);
  const fs::path parent = r.parent_path().empty() ? fs::path(".") : r.parent_path();
  std::string name = ".";
  name += r.filename().string();
  name += kRestoreMark;
  name += lower_hex(random_bytes(8));
  return parent / name;
}

fs::path incoming_folder(const fs::path& records) {
  const fs::path r = records_path(records);
  std::string name = r.filename().native();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) name = "vault";
  return r.parent_path() / (name + std::string(kIncomingExtension));
}

namespace {

bool by_name(const ReferencedFile& a, std::string_view b) { return a.name < b; }

// Moves `from` to `to` unless `to` exists; 0, or the errno of the failure (EEXIST when `to`
// is taken).
int move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace: the caller holds the lock on "objects", so
  // nothing of ours creates `to` between the look and the rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// True when both are regular files of the same bytes.
bool same_content(const fs::path& a, const fs::path& b) {
  auto open_regular = [](const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    return std::pair{fd, st.st_size};
  };
  auto [fa, size_a] = open_regular(a);
  auto [fb, size_b] = open_regular(b);
  bool same = fa >= 0 && fb >= 0 && size_a == size_b;
  char buf_a[1 << 14], buf_b[1 << 14];
  while (same) {
    ssize_t n = ::read(fa, buf_a, sizeof buf_a);
    if (n <= 0) {
      same = n == 0 && ::read(fb, buf_b, 1) == 0;
      break;
    }
    ssize_t done = 0;
    while (same && done < n) {
      ssize_t m = ::read(fb, buf_b + done, static_cast<std::size_t>(n - done));
      if (m <= 0) same = false;
      else done += m;
    }
    same = same && std::memcmp(buf_a, buf_b, static_cast<std::size_t>(n)) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// The set-aside name of copy `n` of the object file `id`: "{id}.enc", then "{id}.{n}.enc".
std::string set_aside_name(std::string_view id, int n) {
  std::string name(id);
  if (n > 0) {
    name += '.';
    name += std::to_string(n);
  }
  name += kObjectExtension;
  return name;
}

// The copy number of a set-aside file name, with its id; nothing for any other name.
std::optional<std::pair<std::string_view, int>> set_aside_copy(std::string_view name) {
  if (!name.ends_with(kObjectExtension)) return std::nullopt;
  name.remove_suffix(kObjectExtension.size());
  if (name.size() < 32 || !is_object_id(name.substr(0, 32))) return std::nullopt;
  std::string_view number = name.substr(32);
  if (number.empty()) return std::pair{name, 0};
  if (number.size() < 2 || number.size() > 9 || number[0] != '.' || number[1] == '0')
    return std::nullopt;
  int n = 0;
  for (char c : number.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return std::pair{name.substr(0, 32), n};
}

constexpr int kMostCopies = 1000;

// Moves an object file into the set-aside folder under a name no other content holds there;
// one whose very bytes are there already is not needed twice. False when it stays in place.
bool set_aside(const fs::path& file, std::string_view id, const fs::path& aside) {
  if (!make_private_folders(aside)) return false;
  for (int n = 0; n < kMostCopies; ++n) {
    const fs::path target = aside / set_aside_name(id, n);
    const int err = move_no_replace(file, target);
    if (err == 0) return true;
    if (err != EEXIST) return false;
    if (same_content(file, target)) {
      unlink_quietly(file);
      return true;
    }
  }
  return false;
}

// Brings back into "objects" the set-aside copy of each referenced file that "objects" lacks.
bool take_back(const fs::path& objects, const fs::path& aside,
               const std::vector<ReferencedFile>& referenced) {
  std::vector<const ReferencedFile*> lacking;
  for (const ReferencedFile& file : referenced) {
    struct stat st {};
    if (::lstat((objects / (file.name + std::string(kObjectExtension))).c_str(), &st) != 0 &&
        errno == ENOENT)
      lacking.push_back(&file);
  }
  if (lacking.empty()) return false;
  struct Copy {
    int n;
    fs::path path;
    std::uintmax_t size;
  };
  std::vector<std::pair<std::string, Copy>> copies;  // by id
  std::error_code ec;
  for (fs::directory_iterator it(aside, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
    const std::string name = it->path().filename().string();
    auto copy = set_aside_copy(name);
    if (!copy) continue;
    std::error_code size_ec;
    const std::uintmax_t size = it->file_size(size_ec);
    if (size_ec) continue;
    copies.emplace_back(std::string(copy->first), Copy{copy->second, it->path(), size});
  }
  std::sort(copies.begin(), copies.end(),
            [](const auto& a, const auto& b) { return std::tie(a.first, a.second.n) < std::tie(b.first, b.second.n); });
  bool moved = false;
  for (const ReferencedFile* file : lacking) {
    const Copy* chosen = nullptr;
    for (auto it = std::lower_bound(copies.begin(), copies.end(), file->name,
                                    [](const auto& c, const std::string& id) { return c.first < id; });
         it != copies.end() && it->first == file->name; ++it) {
      if (file->sealed_size && it->second.size != *file->sealed_size) continue;
      chosen = &it->second;
      break;
    }
    if (chosen == nullptr) continue;
    moved |= move_no_replace(chosen->path, objects / (file->name + std::string(kObjectExtension))) == 0;
  }
  return moved;
}

}  // namespace

void tidy_records(const fs::path& folder, const std::vector<ReferencedFile>& referenced) {
  unlink_quietly(folder / (std::string(kHeaderFile) + std::string(kTemporaryExtension)));
  const fs::path objects = folder / "objects";
  const fs::path aside = folder / kSetAsideFolder;
  std::vector<std::pair<fs::path, std::string>> unlisted;
  std::error_code ec;
  for (fs::directory_iterator it(objects, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
    bool temporary = false;
    const std::string name = it->path().filename().string();
    auto id = object_id_of(name, temporary);
    if (!id) continue;
    if (temporary) {
      unlink_quietly(it->path());
      continue;
    }
    auto found = std::lower_bound(referenced.begin(), referenced.end(), *id, by_name);
    if (found == referenced.end() || found->name != *id) unlisted.emplace_back(it->path(), std::string(*id));
  }
  bool moved = false;
  for (const auto& [file, id] : unlisted) moved |= set_aside(file, id, aside);
  moved |= take_back(objects, aside, referenced);
  if (moved) {
    // Best effort: a move that does not survive a power cut leaves the file on one side or the
    // other, and the next opening looks again.
    (void)sync_folder(aside);
    (void)sync_folder(objects);
  }
}

void tidy_folder_without_records(const fs::path& folder) {
  const fs::path objects = folder / "objects";
  FolderLock lock = FolderLock::take(objects, FolderLock::Mode::exclusive, false);
  if (!lock.held()) return;
  unlink_quietly(folder / (std::string(kHeaderFile) + std::string(kTemporaryExtension)));
  remove_object_files(objects);
  ::rmdir(objects.c_str());  // only when nothing else is in it
}

bool holds_only_leftovers(const fs::path& folder) {
  std::error_code ec;
  auto regular = [](const fs::directory_entry& e) {
    std::error_code type_ec;
    return e.symlink_status(type_ec).type() == fs::file_type::regular;
  };
  for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if ((name == kLockFile || name == std::string(kHeaderFile) + std::string(kTemporaryExtension)) &&
        regular(*it))
      continue;
    std::error_code type_ec;
    if (name != "objects" || it->symlink_status(type_ec).type() != fs::file_type::directory)
      return false;
    std::error_code inner_ec;
    for (fs::directory_iterator o(it->path(), inner_ec), oend; o != oend; o.increment(inner_ec)) {
      if (inner_ec) return false;
      bool temporary = false;
      if (!regular(*o) || !object_id_of(o->path().filename().string(), temporary)) return false;
    }
    if (inner_ec) return false;
  }
  return !ec;
}

void remove_abandoned_staging(const fs::path& records) {
  const fs::path r = records_path(records);
  const fs::path parent = r.parent_path().empty() ? fs::path(".") : r.parent_path();
  std::string restore_prefix = ".";
  restore_prefix += r.filename().string();
  restore_prefix += kRestoreMark;
  const fs::path incoming = incoming_folder(r).filename();
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool staging = name == incoming.string();
    if (name.starts_with(restore_prefix)) {
      std::string_view suffix = std::string_view(name).substr(restore_prefix.size());
      staging = suffix.size() == 16 && is_hex_digits(suffix);
    }
    std::error_code type_ec;
    if (!staging || it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    FolderLock lock = FolderLock::take(it->path(), FolderLock::Mode::exclusive, false);
    if (!lock.held()) continue;  // a restore or an adoption is still building it
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace vault_core::vault
