// Adopting records from another folder. The service never sees the source folder, only copies of
// its files, so the source cannot be changed. The copy is built in a staging folder S beside the
// records folder R and moved into place only once its passphrase has opened it:
//
//   (R has no "VAULT", R missing or holding only leftovers)
//     ── lock R ──▶ write every file into S ──▶ S complete ── passphrase opens S
//     ── move S's entries into R, "VAULT" last ──▶ open R
//   Every check that can refuse the request only reads, so a refusal changes nothing. R is
//   locked (vault/records_lock.h) before anything is built, which makes R if it was missing;
//   any later failure removes S and takes back what was made in R, so a failed adoption leaves
//   neither. R's leftovers are cleared once the checks have passed (vault/leftovers.h). S is
//   locked while it is built; S and its folders are 0700 and its files 0600, as R's are. The
//   copy moves into R rather than replacing it, so R's lock stays on the same lock file.
//
// Entry paths come from the shell as the source folder's relative paths, with "/" or "\" between
// names. Each one is checked to be a plain relative path before anything is written, the same
// way on every platform, so no entry can write outside S.
#include "requests_adopt.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "base/quoted.h"
#include "base/strings.h"
#include "base/text.h"
#include "vault/files.h"
#include "vault/vault.h"

namespace vault_service {

namespace fs = std::filesystem;
using vault_core::fill;
using vault_core::vault::Vault;
using vault_core::vault::VaultError;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The entry's path below the staging folder, or nothing when it is not a plain relative path:
// absolute, rooted, a drive ("C:", "C:x") or share prefix, "." or "..", an empty path, or a NUL.
std::optional<fs::path> plain_relative(std::string_view path) {
  if (path.empty() || is_separator(path.front())) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return std::nullopt;
  fs::path relative;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == ".." || part.find('\0') != std::string_view::npos)
      return std::nullopt;
    if (!part.empty()) relative /= fs::path(std::string(part));
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

void remove_quietly(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

std::string copy_failed(std::string_view message) {
  return fill("Couldn't copy the records: {}. The original is unchanged.", {message});
}

// Writes every file into S; a failure removes S and answers the text.
std::expected<void, std::string> write_copy(const fs::path& staging,
                                            const std::vector<AdoptedFile>& files) {
  for (const AdoptedFile& file : files) {
    auto relative = plain_relative(file.path);
    if (!relative) {
      remove_quietly(staging);
      return std::unexpected(copy_failed(vault_core::quoted_form(file.path) +
                                         " isn't a file inside the Corvelle folder"));
    }
    const fs::path target = staging / *relative;
    std::error_code ec;
    if (auto made = vault_core::vault::make_private_folders(target.parent_path()); !made)
      ec = made.error();
    if (!ec) {
      auto written = vault_core::vault::write_atomic(target, file.bytes, false);
      if (!written) ec = written.error();
    }
    if (ec) {
      remove_quietly(staging);
      return std::unexpected(copy_failed(ec.message()));
    }
  }
  return {};
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Only a real folder (a link is not followed) holding nothing of anyone's may become R.
bool replaceable(const fs::path& records) {
  std::error_code ec;
  return fs::symlink_status(records, ec).type() == fs::file_type::directory &&
         vault_core::vault::holds_only_leftovers(records);
}

std::string other_files(const fs::path& records) {
  return fill("{} has other files in it, so nothing was copied.", {display_path(records)});
}

// The passphrase must open the copy, whose ids must each name their own file.
std::expected<void, std::string> check_copy(const fs::path& staging, const Secret& passphrase) {
  auto check = Vault::unlock(staging, passphrase.view());
  if (!check) {
    if (check.error().kind() == VaultError::Kind::CannotOpen)
      return std::unexpected("That passphrase doesn't open the records in that folder.");
    return std::unexpected(check.error().text());
  }
  // Two ids that differ only in letter case would share one file wherever names ignore
  // case, and one of the two objects would be lost: such a copy is refused as damaged.
  std::unordered_set<std::string> seen;
  for (const auto& [id, meta] : check->items())
    if (!seen.insert(vault_core::to_lower(id)).second)
      return std::unexpected(VaultError::bad_data("bad object id").text());
  return {};  // the copy's vault is closed (its key wiped) before the move
}

}  // namespace

Answer adopt_vault(Service& service, const Secret& passphrase,
                   const std::vector<AdoptedFile>& files) {
  const fs::path records = vault_core::vault::records_path(service.config().dir);
  if (Service::exists(records)) return std::unexpected("Your records are already here: unlock instead.");
  bool has_header = false;
  for (const AdoptedFile& file : files) has_header = has_header || file.path == "VAULT";
  if (!has_header)
    return std::unexpected("That folder isn't a Corvelle folder (there's no records file in it).");
  // Only reads until every check has passed: a refused adoption changes nothing in R.
  const bool records_present = present(records);
  if (records_present && !replaceable(records)) return std::unexpected(other_files(records));

  // R is claimed before anything is built, so no other program opens or fills it meanwhile.
  // It is made for its lock file when missing, and a failure takes back what was made.
  if (auto made = vault_core::vault::make_private_folders(records); !made)
    return std::unexpected(copy_failed(made.error().message()));
  const bool had_lock_file = present(records / vault_core::vault::kLockFile);
  auto lock = vault_core::vault::RecordsLock::take(records);
  auto undo_records = [&] {
    lock = vault_core::vault::RecordsLock();
    std::error_code ec;
    if (!records_present) {
      fs::remove_all(records, ec);
    } else if (!had_lock_file) {
      fs::remove(records / vault_core::vault::kLockFile, ec);
    }
  };
  if (!lock) {
    const std::string text = lock.error().text();
    if (!records_present) undo_records();
    return std::unexpected(text);
  }
  // Another program may have put records there before the lock was ours.
  if (Service::exists(records)) return std::unexpected("Your records are already here: unlock instead.");
  if (!replaceable(records)) return std::unexpected(other_files(records));

  // Past the checks: leftovers of an earlier restore or adoption cut short go now.
  vault_core::vault::tidy_folder_without_records(records);
  vault_core::vault::remove_abandoned_staging(records);

  const fs::path staging = vault_core::vault::incoming_folder(records);
  remove_quietly(staging);
  // Locked while the copy is built, so no one takes it for a leftover meanwhile.
  auto claim = vault_core::vault::claim_new_folder(staging);
  if (!claim) {
    undo_records();
    return std::unexpected(copy_failed(claim.error().message()));
  }
  if (auto copied = write_copy(staging, files); !copied) {
    undo_records();
    return std::unexpected(copied.error());
  }

  if (auto checked = check_copy(staging, passphrase); !checked) {
    remove_quietly(staging);
    undo_records();
    return std::unexpected(checked.error());
  }

  vault_core::vault::FolderLock objects_lock;
  if (auto moved = vault_core::vault::move_into_place(staging, records, objects_lock); !moved) {
    const VaultError& e = moved.error();
    remove_quietly(staging);
    objects_lock = vault_core::vault::FolderLock();
    if (!records_present) undo_records();
    return std::unexpected(fill(
        "Couldn't move the copied records into place: {}. The original is unchanged.",
        {e.kind() == VaultError::Kind::Io ? e.cause().message() : e.text()}));
  }

  auto vault = Vault::unlock(records, passphrase.view());
  if (!vault) return std::unexpected(vault.error().text());
  service.opened(std::move(*vault));
  return Json(nullptr);
}

}  // namespace vault_service
