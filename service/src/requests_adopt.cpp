// Adopting records from another folder. The service never sees the source folder, only copies of
// its files, so the source cannot be changed. The copy is built in a staging folder S beside the
// records folder R and moved into place only once its passphrase has opened it:
//
//   (R has no "VAULT", R missing or empty)
//     ── write every file into S ──▶ S complete ── passphrase opens S ──▶ rename S to R ──▶ open R
//   A refused path, a failed write or a passphrase that does not open S removes S again, so no
//   half copy stays beside the records. Only a failed rename leaves S (the next attempt clears it).
//   S is locked while it is built and R's leftovers are cleared first (vault/leftovers.h); S and
//   its folders are 0700 and its files 0600, as the records folder's are.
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

}  // namespace

Answer adopt_vault(Service& service, const Secret& passphrase,
                   const std::vector<AdoptedFile>& files) {
  const fs::path& records = service.config().dir;
  if (Service::exists(records)) return std::unexpected("Your records are already here: unlock instead.");
  bool has_header = false;
  for (const AdoptedFile& file : files) has_header = has_header || file.path == "VAULT";
  if (!has_header)
    return std::unexpected("That folder isn't a Corvelle folder (there's no records file in it).");

  // Leftovers of an earlier restore or adoption cut short are not "other files".
  vault_core::vault::tidy_folder_without_records(records);
  vault_core::vault::remove_abandoned_staging(records);

  std::error_code ec;
  const fs::file_status status = fs::symlink_status(records, ec);
  const bool records_present = status.type() != fs::file_type::not_found;
  if (records_present) {
    // Only a real, empty folder may be replaced; a link is not followed.
    bool empty = status.type() == fs::file_type::directory;
    if (empty) {
      fs::directory_iterator it(records, ec);
      empty = !ec && it == fs::directory_iterator();
    }
    if (!empty)
      return std::unexpected(
          fill("{} has other files in it, so nothing was copied.", {display_path(records)}));
  }

  const fs::path staging = vault_core::vault::incoming_folder(records);
  remove_quietly(staging);
  // Locked while the copy is built, so no one takes it for a leftover meanwhile.
  auto claim = vault_core::vault::claim_new_folder(staging);
  if (!claim) return std::unexpected(copy_failed(claim.error().message()));
  if (auto copied = write_copy(staging, files); !copied) return std::unexpected(copied.error());

  {
    auto check = Vault::unlock(staging, passphrase.view());
    if (!check) {
      remove_quietly(staging);
      if (check.error().kind() == VaultError::Kind::CannotOpen)
        return std::unexpected("That passphrase doesn't open the records in that folder.");
      return std::unexpected(check.error().text());
    }
    // Two ids that differ only in letter case would share one file wherever names ignore
    // case, and one of the two objects would be lost: such a copy is refused as damaged.
    std::unordered_set<std::string> seen;
    for (const auto& [id, meta] : check->items()) {
      if (!seen.insert(vault_core::to_lower(id)).second) {
        remove_quietly(staging);
        return std::unexpected(VaultError::bad_data("bad object id").text());
      }
    }
  }  // the copy's vault is closed (its key wiped) before the move

  if (records_present) fs::remove(records, ec);
  fs::rename(staging, records, ec);
  if (ec)
    return std::unexpected(fill(
        "Couldn't move the copied records into place: {}. The original is unchanged.",
        {ec.message()}));

  auto vault = Vault::unlock(records, passphrase.view());
  if (!vault) return std::unexpected(vault.error().text());
  service.opened(std::move(*vault));
  return Json(nullptr);
}

}  // namespace vault_service
