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
#include "vault/journal.h"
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
// The files of the records folder itself that only an operation cut short leaves.
constexpr std::string_view kFolderLeftovers[] = {"VAULT.enc.tmp", kJournalFile, kJournalTemporaryFile,
                                                 kEarlierNote};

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

// Removes the temporary and object files of `objects`, and whatever but a folder stands at a
// temporary name (a link, a FIFO), which a later write would otherwise meet.
void remove_object_files(const fs::path& objects) {
  std::error_code ec;
  for (fs::directory_iterator it(objects, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    const fs::file_type type = it->symlink_status(type_ec).type();
    bool temporary = false;
    if (type_ec || !object_id_of(it->path().filename().string(), temporary)) continue;
    if (type == fs::file_type::regular || (temporary && type != fs::file_type::directory))
      unlink_quietly(it->path());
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

void tidy_folder_without_records(const fs::path& folder) {
  const fs::path objects = folder / "objects";
  FolderLock lock = FolderLock::take(objects, FolderLock::Mode::exclusive, false);
  if (!lock.held()) return;
  for (std::string_view name : kFolderLeftovers) unlink_quietly(folder / name);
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
    const bool leftover = name == kLockFile || std::find(std::begin(kFolderLeftovers),
                                                         std::end(kFolderLeftovers), name) !=
                                                   std::end(kFolderLeftovers);
    if (leftover && regular(*it)) continue;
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

std::optional<fs::path> entry_in_the_way(const fs::path& folder) {
  const auto is_folder = [](const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
  };
  for (std::string_view name : {std::string_view("VAULT.enc.tmp"), kJournalFile, kJournalTemporaryFile})
    if (is_folder(folder / name)) return folder / name;
  const fs::path objects = folder / "objects";
  // Followed: a link to a folder elsewhere is where the owner keeps the records' files. A link
  // to nothing is in the way; no "objects" at all is told by the index's reading.
  if (stands_in_the_way(objects, Kept::folder)) return objects;
  std::error_code ec;
  for (fs::directory_iterator it(objects, ec), end; !ec && it != end; it.increment(ec)) {
    bool temporary = false;
    std::error_code type_ec;
    if (object_id_of(it->path().filename().string(), temporary) && temporary &&
        it->symlink_status(type_ec).type() == fs::file_type::directory)
      return it->path();
  }
  return std::nullopt;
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
