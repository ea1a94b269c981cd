#include "vault/leftovers.h"

#include <dirent.h>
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

bool contains(const std::vector<ReferencedFile>& sorted, std::string_view name) {
  auto found = std::lower_bound(sorted.begin(), sorted.end(), name, by_name);
  return found != sorted.end() && found->name == name;
}

// A folder opened by descriptor, closed when dropped; not held when it could not be opened.
class Dir {
 public:
  explicit Dir(int fd = -1) : fd_(fd) {}
  Dir(Dir&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Dir& operator=(Dir&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The records folder, as the caller names it.
Dir open_records(const fs::path& folder) {
  return Dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder directly inside `parent`, never a link to one: what moves between two such folders
// stays inside the records folder.
Dir open_inside(const Dir& parent, std::string_view name) {
  if (!parent.ok()) return Dir();
  return Dir(::openat(parent.get(), std::string(name).c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The set-aside folder of the records; with `make`, made (0700) when it is missing.
Dir open_set_aside(const Dir& records, bool make) {
  Dir aside = open_inside(records, kSetAsideFolder);
  if (aside.ok() || !make || errno != ENOENT) return aside;
  if (::mkdirat(records.get(), std::string(kSetAsideFolder).c_str(), 0700) != 0 && errno != EEXIST)
    return Dir();
  // The folder must outlast a power cut before any file is moved into it.
  ::fsync(records.get());
  return open_inside(records, kSetAsideFolder);
}

// The names of a folder's entries.
std::vector<std::string> names_in(const Dir& folder) {
  std::vector<std::string> out;
  if (!folder.ok()) return out;
  const int fd = ::dup(folder.get());
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return out;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

// The length of a regular file of the folder (never through a link); nothing for anything else.
std::optional<std::uint64_t> regular_size(const Dir& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool exists_in(const Dir& folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Moves `from` to `to` unless `to` exists; 0, or the errno of the failure (EEXIST when `to`
// is taken).
int move_no_replace(const Dir& from_dir, const std::string& from, const Dir& to_dir, const std::string& to) {
  if (::renameat2(from_dir.get(), from.c_str(), to_dir.get(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace: the caller holds the lock on "objects", so
  // nothing of ours creates `to` between the look and the rename.
  if (exists_in(to_dir, to)) return EEXIST;
  return ::renameat(from_dir.get(), from.c_str(), to_dir.get(), to.c_str()) == 0 ? 0 : errno;
}

// Opens a regular file of the folder for reading, never through a link; -1 otherwise.
int open_regular(const Dir& folder, const std::string& name, off_t& size) {
  int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  size = st.st_size;
  return fd;
}

// The content of a regular file of the folder, when it is no longer than `limit`.
std::optional<Bytes> read_regular(const Dir& folder, const std::string& name, std::uint64_t limit) {
  off_t size = 0;
  const int fd = open_regular(folder, name, size);
  if (fd < 0) return std::nullopt;
  std::optional<Bytes> out;
  if (static_cast<std::uint64_t>(size) <= limit) {
    out.emplace();
    out->reserve(static_cast<std::size_t>(size));
    std::uint8_t buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || out->size() + static_cast<std::size_t>(n) > limit) {
        out.reset();
        break;
      }
      if (n == 0) break;
      out->insert(out->end(), buf, buf + n);
    }
  }
  ::close(fd);
  return out;
}

// True when both are regular files of the same bytes.
bool same_content(const Dir& dir_a, const std::string& a, const Dir& dir_b, const std::string& b) {
  off_t size_a = 0, size_b = 0;
  const int fa = open_regular(dir_a, a, size_a);
  const int fb = open_regular(dir_b, b, size_b);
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

// Writes a new file of the folder (0600) under a temporary name and moves it to `name`, which
// it never replaces; false when any step fails, and then nothing is left.
bool write_new_file(const Dir& folder, const std::string& name, ByteView bytes) {
  const std::string tmp = name + ".tmp";
  const int fd = ::openat(folder.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && move_no_replace(folder, tmp, folder, name) == 0;
  if (!ok) ::unlinkat(folder.get(), tmp.c_str(), 0);
  return ok;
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

// Moves the object file `name` of "objects" into the set-aside folder under a name no other
// content holds there; one whose very bytes are there already is not needed twice. False when
// it stays in place.
bool set_aside(const Dir& objects, const Dir& aside, std::string_view name) {
  const std::string file = std::string(name) + std::string(kObjectExtension);
  for (int n = 0; n < kMostCopies; ++n) {
    const std::string target = set_aside_name(name, n);
    const int err = move_no_replace(objects, file, aside, target);
    if (err == 0) return true;
    if (err != EEXIST) return false;
    if (same_content(objects, file, aside, target)) {
      ::unlinkat(objects.get(), file.c_str(), 0);
      return true;
    }
  }
  return false;
}

// Brings back into "objects" a set-aside copy of each referenced record file that "objects"
// lacks: the first copy, by number, that opens as the record the index names. It is moved, or
// copied when the set-aside folder does not let it go.
bool take_back(const Dir& objects, const Dir& aside, const std::vector<ReferencedFile>& referenced,
               const OpensAs& opens) {
  if (!aside.ok()) return false;
  std::vector<const ReferencedFile*> lacking;
  for (const ReferencedFile& file : referenced) {
    struct stat st {};
    const std::string name = file.name + std::string(kObjectExtension);
    if (!file.id.empty() && ::fstatat(objects.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT)
      lacking.push_back(&file);
  }
  if (lacking.empty()) return false;
  struct Copy {
    std::string id;
    int n;
    std::string name;
    std::uint64_t size;
  };
  std::vector<Copy> copies;
  for (const std::string& name : names_in(aside)) {
    auto copy = set_aside_copy(name);
    if (!copy) continue;
    auto size = regular_size(aside, name);
    if (!size) continue;
    copies.push_back({std::string(copy->first), copy->second, name, *size});
  }
  std::sort(copies.begin(), copies.end(),
            [](const Copy& a, const Copy& b) { return std::tie(a.id, a.n) < std::tie(b.id, b.n); });
  bool moved = false;
  for (const ReferencedFile* file : lacking) {
    const std::string target = file->name + std::string(kObjectExtension);
    for (auto it = std::lower_bound(copies.begin(), copies.end(), file->name,
                                    [](const Copy& c, const std::string& id) { return c.id < id; });
         it != copies.end() && it->id == file->name; ++it) {
      // Only the length the index gives can be the record: any other is not even read.
      if (file->sealed_size && it->size != *file->sealed_size) continue;
      auto sealed = read_regular(aside, it->name, file->sealed_size.value_or(UINT64_MAX));
      if (!sealed || !opens(*sealed, *file)) continue;
      const int err = move_no_replace(aside, it->name, objects, target);
      if (err == 0 || (err != EEXIST && write_new_file(objects, target, *sealed))) moved = true;
      break;
    }
  }
  return moved;
}

// The note of a change under way: the files it added, and the earlier versions its index
// forgets.
struct Note {
  std::vector<std::string> added;
  std::vector<std::string> forgotten;
};

constexpr char kForgetMark = '-';
constexpr std::uint64_t kLongestNote = 1 << 22;

Note read_note(const Dir& records) {
  Note note;
  auto text = read_regular(records, std::string(kNewFilesNote), kLongestNote);
  if (!text) return note;
  std::string_view rest = as_text(*text);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::vector<std::string>* list = &note.added;
    if (line.starts_with(kForgetMark)) {
      line.remove_prefix(1);
      list = &note.forgotten;
    }
    if (is_object_id(line)) list->emplace_back(line);
  }
  return note;
}

void sync_fd(const Dir& folder) {
  if (folder.ok()) ::fsync(folder.get());
}

}  // namespace

void tidy_records(const fs::path& folder, const std::vector<ReferencedFile>& referenced,
                  const OpensAs& opens) {
  const Dir records = open_records(folder);
  if (!records.ok()) return;
  ::unlinkat(records.get(), (std::string(kHeaderFile) + std::string(kTemporaryExtension)).c_str(), 0);
  const Dir objects = open_inside(records, "objects");
  if (!objects.ok()) return;
  // The note tells whether the change it belongs to committed: its index refers to the files
  // it added. If it did, the versions its index forgot go now; if not, the files it added are
  // named by no committed index and go instead.
  const Note note = read_note(records);
  const bool committed = std::any_of(note.added.begin(), note.added.end(),
                                     [&](const std::string& name) { return contains(referenced, name); });
  auto noted_added = [&](std::string_view id) {
    return !committed && std::find(note.added.begin(), note.added.end(), id) != note.added.end();
  };
  std::vector<std::string> unlisted;
  for (const std::string& name : names_in(objects)) {
    if (!regular_size(objects, name)) continue;
    bool temporary = false;
    auto id = object_id_of(name, temporary);
    if (!id) continue;
    if (temporary || (!contains(referenced, *id) && noted_added(*id))) {
      ::unlinkat(objects.get(), name.c_str(), 0);
      continue;
    }
    if (!contains(referenced, *id)) unlisted.emplace_back(*id);
  }
  if (committed) {
    std::vector<std::string> forgotten;
    for (const std::string& name : note.forgotten)
      if (!contains(referenced, name)) forgotten.push_back(name);
    forget_files(folder, forgotten);
  }
  ::unlinkat(records.get(), std::string(kNewFilesNote).c_str(), 0);
  const Dir aside = open_set_aside(records, !unlisted.empty());
  bool moved = false;
  if (aside.ok())
    for (const std::string& id : unlisted) moved |= set_aside(objects, aside, id);
  moved |= take_back(objects, aside, referenced, opens);
  if (moved) {
    // Best effort: a move that does not survive a power cut leaves the file on one side or the
    // other, and the next opening looks again.
    sync_fd(aside);
    sync_fd(objects);
  }
}

void set_aside_files(const fs::path& folder, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const Dir records = open_records(folder);
  const Dir objects = open_inside(records, "objects");
  if (!objects.ok()) return;
  Dir aside;
  for (const std::string& name : names) {
    if (write_step(WriteStep::remove, folder / "objects" / (name + std::string(kObjectExtension))))
      continue;
    if (!aside.ok()) aside = open_set_aside(records, true);
    if (!aside.ok()) return;  // the files stay where they are; the next opening tries again
    set_aside(objects, aside, name);
  }
}

void forget_files(const fs::path& folder, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const Dir records = open_records(folder);
  const Dir objects = open_inside(records, "objects");
  const Dir aside = open_inside(records, kSetAsideFolder);
  for (const std::string& name : names) {
    const std::string file = name + std::string(kObjectExtension);
    if (write_step(WriteStep::remove, folder / kSetAsideFolder / file)) continue;
    for (const Dir* d : {&aside, &objects})
      if (d->ok()) ::unlinkat(d->get(), file.c_str(), 0);
  }
}

namespace {

std::expected<void, std::error_code> append_to_note(const fs::path& folder, std::string_view text,
                                                    bool first) {
  const fs::path path = folder / kNewFilesNote;
  if (auto ec = write_step(WriteStep::note, path)) return std::unexpected(ec);
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (first ? O_TRUNC : O_APPEND), 0600);
  if (fd < 0) return std::unexpected(last_error());
  std::error_code failed;
  for (std::size_t done = 0; !failed && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = last_error();
    else if (n == 0) failed = std::make_error_code(std::errc::io_error);
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failed) failed = last_error();
  if (failed) return std::unexpected(failed);
  return {};
}

}  // namespace

std::expected<void, std::error_code> note_new_file(const fs::path& folder, std::string_view name,
                                                   bool first) {
  std::string line(name);
  line += '\n';
  return append_to_note(folder, line, first);
}

std::expected<void, std::error_code> note_forgotten_files(const fs::path& folder,
                                                          const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text;
  for (const std::string& name : names) {
    text += kForgetMark;
    text += name;
    text += '\n';
  }
  return append_to_note(folder, text, false);
}

void remove_new_files_note(const fs::path& folder) {
  const fs::path path = folder / kNewFilesNote;
  if (write_step(WriteStep::remove, path)) return;
  ::unlink(path.c_str());
}

void tidy_folder_without_records(const fs::path& folder) {
  const fs::path objects = folder / "objects";
  FolderLock lock = FolderLock::take(objects, FolderLock::Mode::exclusive, false);
  if (!lock.held()) return;
  unlink_quietly(folder / (std::string(kHeaderFile) + std::string(kTemporaryExtension)));
  unlink_quietly(folder / kNewFilesNote);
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
    if ((name == kLockFile || name == kNewFilesNote ||
         name == std::string(kHeaderFile) + std::string(kTemporaryExtension)) &&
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
