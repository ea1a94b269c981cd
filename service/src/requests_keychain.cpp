#include "requests_keychain.h"

#include "device_key.h"
#include "vault/key.h"
#include "vault/vault.h"

namespace vault_service {

using vault_core::vault::Key;
using vault_core::vault::Vault;

Answer keychain_status(Service& service) {
  const std::string account = devicekey::account_for(service.config().dir);
  auto header = Vault::header(service.config().dir);
  const bool enabled = header && header->keychain_wrapped_key &&
                       devicekey::present(service.credentials(), account);
  Json answer = Json::object();
  answer["account"] = account;
  answer["enabled"] = enabled;
  answer["kind"] = "keychain";
  answer["window_keeps_key"] = false;
  return answer;
}

Answer enable_keychain(Service& service) {
  const std::string account = devicekey::account_for(service.config().dir);
  auto done = service.with_vault([&](Vault& vault) -> Answer {
    auto key = vault.add_keychain_slot();  // a Key wipes itself on every path
    if (!key) return std::unexpected(key.error().text());
    auto stored = devicekey::put(service.credentials(), account, key->view());
    if (!stored) {
      // No header slot may stay behind without its key in the store.
      (void)vault.remove_keychain_slot();
      return std::unexpected(std::move(stored.error()));
    }
    return Json(nullptr);
  });
  if (!done) return done;
  Json answer = Json::object();
  answer["account"] = account;
  answer["device_key_b64"] = nullptr;
  return answer;
}

Answer disable_keychain(Service& service) {
  auto done = service.with_vault([](Vault& vault) -> Answer {
    auto removed = vault.remove_keychain_slot();
    if (!removed) return std::unexpected(removed.error().text());
    return Json(nullptr);
  });
  if (!done) return done;
  // The store is slow and may ask the desktop; it runs after the mutex is released.
  devicekey::remove(service.credentials(), devicekey::account_for(service.config().dir));
  return Json(nullptr);
}

Answer unlock_with_keychain(Service& service) {
  const std::string account = devicekey::account_for(service.config().dir);
  auto secret = devicekey::get(service.credentials(), account);
  if (!secret) return std::unexpected(std::move(secret.error()));
  std::optional<Key> key = Key::from(secret->view());
  if (!key) return std::unexpected("the device key is damaged; use your passphrase");
  auto vault = Vault::unlock_with_device_key(service.config().dir, key->view());
  if (!vault) {
    // Whatever keeps the records from opening with the device key (no records, no slot, a key
    // that does not open it, an index that cannot be read) sends the user to the passphrase.
    // Only a folder held by another program, one that cannot be written, or one with something
    // in the way of a file of ours, is no fault of the records, and says so as the passphrase's
    // unlocking does.
    using Kind = vault_core::vault::VaultError::Kind;
    switch (vault.error().kind()) {
      case Kind::InUse:
      case Kind::CannotWrite:
      case Kind::InTheWay:
        return std::unexpected(vault.error().text());
      default:
        return std::unexpected("the device key doesn't open this vault; use your passphrase");
    }
  }
  service.opened(std::move(*vault));
  return Json(nullptr);
}

}  // namespace vault_service
