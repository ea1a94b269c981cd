/*
 * Moves the service between having no records open and having them open. Creating, unlocking and
 * restoring share one path: check whether the configured folder holds records, obtain an open
 * Vault, then hand it to service.opened, which with_vault requests such as touch rely on. A
 * refusal or failure returns its text before service.opened is reached, so a failed attempt
 * replaces nothing the service holds.
 */
#include "requests_lock.h"

#include "backup/backup.h"
#include "base/strings.h"
#include "base/text.h"
#include "vault/kek.h"
#include "vault/vault.h"

namespace vault_service {

using vault_core::fill;
using vault_core::vault::Vault;
using vault_core::vault::VaultError;

namespace {

// The refusals in create_vault and restore_backup spell this number out, so all three places
// change together.
constexpr std::size_t kMinPassphrase = 10;

// Nine characters are refused and ten pass. Only the requests that set a passphrase ask this;
// unlock hands over whatever was typed.
bool too_short(const Secret& passphrase) {
  return vault_core::char_count(passphrase.view()) < kMinPassphrase;
}

}  // namespace

Answer status(Service& service) { return service.status(); }

Answer create_vault(Service& service, const Secret& passphrase, std::optional<bool> start_new) {
  const Config& config = service.config();
  if (Service::exists(config.dir))
    return std::unexpected("Your records are already here: unlock instead.");
  // A missing start_new counts as false, so the page must say true outright to skip both checks
  // below. It never skips the check above for records already in the folder.
  if (!start_new.value_or(false)) {
    // Records that vanished during the run are not replaced by new, empty ones.
    if (service.was_opened())
      return std::unexpected(fill(
          "The records this app had open are no longer at {}. Nothing was created. If they "
          "were moved, put them back, or restore a backup.",
          {display_path(config.dir)}));
    for (const auto& folder : config.known)
      if (Service::exists(folder))
        return std::unexpected(fill(
            "There are records at {} from an earlier version of this app. Nothing was created. "
            "To use them, choose \"Open records from another folder\" and pick that folder.",
            {display_path(folder)}));
  }
  if (too_short(passphrase))
    return std::unexpected(
        "Choose a passphrase of at least 10 characters. A few unrelated words work well.");
  auto vault = Vault::create_with(config.dir, passphrase.view(), vault_core::vault::kDefaultKdf);
  if (!vault) return std::unexpected(vault.error().text());
  service.opened(std::move(*vault));
  return Json(nullptr);
}

Answer unlock(Service& service, const Secret& passphrase) {
  const Config& config = service.config();
  if (!Service::exists(config.dir))
    return std::unexpected(fill("There are no records at {}.", {display_path(config.dir)}));
  auto vault = Vault::unlock(config.dir, passphrase.view());
  if (!vault) {
    // Only CannotOpen is reported as a wrong passphrase; other kinds keep their own text, so the
    // user isn't sent to retype a passphrase that wasn't the problem.
    if (vault.error().kind() == VaultError::Kind::CannotOpen)
      return std::unexpected("That passphrase doesn't open these records.");
    return std::unexpected(vault.error().text());
  }
  service.opened(std::move(*vault));
  return Json(nullptr);
}

Answer lock(Service& service) {
  service.lock();
  return Json(nullptr);
}

// The callback is empty because passing through with_vault is itself what counts as activity.
Answer touch(Service& service) {
  return service.with_vault([](Vault&) -> Answer { return Json(nullptr); });
}

Answer idle_check(Service& service) { return Json(service.idle_check()); }

// `code` opens the backup, while `passphrase` is the new one for this device. The restored vault
// comes back open, so no separate unlock follows.
Answer restore_backup(Service& service, const Secret& code, const Secret& passphrase,
                      const vault_core::Bytes& data) {
  const Config& config = service.config();
  if (Service::exists(config.dir))
    return std::unexpected("Corvelle already has records on this device");
  if (too_short(passphrase))
    return std::unexpected("Choose a passphrase of at least 10 characters for this device.");
  auto vault = vault_core::backup::restore_with(data, code.view(), config.dir, passphrase.view(),
                                                vault_core::vault::kDefaultKdf);
  if (!vault) return std::unexpected(vault.error().text());
  service.opened(std::move(*vault));
  return Json(nullptr);
}

}  // namespace vault_service
