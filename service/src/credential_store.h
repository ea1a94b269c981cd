// The platform's credential store, where the device key of a records folder is kept: one secret
// of raw bytes per (service name, account name) entry.
//
// Two implementations stand side by side: the Secret Service over D-Bus (the program's, in
// secret_service_store.h) and an in-memory store for the tests and the request driver. A secret
// never goes to a plain file. Implementations are safe to call from any thread.
#pragma once

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/bytes.h"

namespace vault_service {

struct StoreError {
  enum class Kind {
    unavailable,  // the store cannot be reached at all
    failed,       // the store answered, but the operation failed (no such entry included)
  };
  Kind kind = Kind::failed;
  std::string text;  // the store's own words
};

// A secret read from the store; its bytes are wiped when it is dropped.
class StoredSecret {
 public:
  explicit StoredSecret(vault_core::Bytes bytes) : bytes_(std::move(bytes)) {}
  StoredSecret(StoredSecret&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  StoredSecret& operator=(StoredSecret&&) = delete;
  StoredSecret(const StoredSecret&) = delete;
  ~StoredSecret();
  vault_core::ByteView view() const { return bytes_; }

 private:
  vault_core::Bytes bytes_;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::expected<StoredSecret, StoreError> read(std::string_view service,
                                                       std::string_view account) = 0;
  // Creates or replaces the entry's secret.
  virtual std::expected<void, StoreError> write(std::string_view service, std::string_view account,
                                                vault_core::ByteView secret) = 0;
  virtual std::expected<void, StoreError> remove(std::string_view service,
                                                 std::string_view account) = 0;
};

// Secrets held in this process only. Tests can plant any secret and make the store fail.
class MemoryCredentialStore final : public CredentialStore {
 public:
  ~MemoryCredentialStore() override;
  std::expected<StoredSecret, StoreError> read(std::string_view service,
                                               std::string_view account) override;
  std::expected<void, StoreError> write(std::string_view service, std::string_view account,
                                        vault_core::ByteView secret) override;
  std::expected<void, StoreError> remove(std::string_view service,
                                         std::string_view account) override;

  // Every operation answers unavailable with this text, until cleared.
  void set_unavailable(std::optional<std::string> text);
  // Writes fail with this text, until cleared.
  void set_write_failure(std::optional<std::string> text);
  // Whether an entry exists, and its bytes (tests only).
  std::optional<vault_core::Bytes> peek(std::string_view service, std::string_view account);

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, vault_core::Bytes> entries_;
  std::optional<std::string> unavailable_;
  std::optional<std::string> write_failure_;
};

}  // namespace vault_service
