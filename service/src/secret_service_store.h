// The credential store of a Linux desktop: the Secret Service over D-Bus (the desktop keyring),
// through libsecret. Entries use the schema "org.corvelle.vault.DeviceKey" with the attributes
// `service` and `account`; the secret is stored as raw bytes. When no Secret Service answers,
// every operation fails as unavailable with the D-Bus error's text.
#pragma once

#include "credential_store.h"

namespace vault_service {

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<StoredSecret, StoreError> read(std::string_view service,
                                               std::string_view account) override;
  std::expected<void, StoreError> write(std::string_view service, std::string_view account,
                                        vault_core::ByteView secret) override;
  std::expected<void, StoreError> remove(std::string_view service,
                                         std::string_view account) override;
};

}  // namespace vault_service
