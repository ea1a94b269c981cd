/*
 * Keeps secrets in a map in memory, keyed by service and account name, and wipes an entry's bytes
 * before they are replaced or dropped. One mutex guards the map and the two planted failure texts,
 * so a test may set a failure while other threads use the store. Reads, writes and removals look
 * for a planted failure before they touch the map, so a call that fails this way leaves the
 * entries as they were.
 */
#include "credential_store.h"

#include "base/wipe.h"

namespace vault_service {

using vault_core::Bytes;

StoredSecret::~StoredSecret() { vault_core::wipe(bytes_); }

MemoryCredentialStore::~MemoryCredentialStore() {
  for (auto& [entry, secret] : entries_) vault_core::wipe(secret);
}

std::expected<StoredSecret, StoreError> MemoryCredentialStore::read(std::string_view service,
                                                                     std::string_view account) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(StoreError{StoreError::Kind::unavailable, *unavailable_});
  auto it = entries_.find({std::string(service), std::string(account)});
  if (it == entries_.end())
    return std::unexpected(StoreError{StoreError::Kind::failed, "no such entry"});
  // The bytes are copied out under the lock, so a later write or remove doesn't change what the
  // caller holds.
  return StoredSecret(it->second);
}

std::expected<void, StoreError> MemoryCredentialStore::write(std::string_view service,
                                                             std::string_view account,
                                                             vault_core::ByteView secret) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(StoreError{StoreError::Kind::unavailable, *unavailable_});
  // Tested before the lookup below, because operator[] would leave an empty entry behind a failed
  // write.
  if (write_failure_) return std::unexpected(StoreError{StoreError::Kind::failed, *write_failure_});
  Bytes& slot = entries_[{std::string(service), std::string(account)}];
  // A longer secret can make assign free the old buffer as it is, so the old bytes are wiped
  // first.
  vault_core::wipe(slot);
  slot.assign(secret.begin(), secret.end());
  return {};
}

std::expected<void, StoreError> MemoryCredentialStore::remove(std::string_view service,
                                                              std::string_view account) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(StoreError{StoreError::Kind::unavailable, *unavailable_});
  auto it = entries_.find({std::string(service), std::string(account)});
  if (it == entries_.end())
    return std::unexpected(StoreError{StoreError::Kind::failed, "no such entry"});
  vault_core::wipe(it->second);
  entries_.erase(it);
  return {};
}

void MemoryCredentialStore::set_unavailable(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  unavailable_ = std::move(text);
}

void MemoryCredentialStore::set_write_failure(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  write_failure_ = std::move(text);
}

std::optional<Bytes> MemoryCredentialStore::peek(std::string_view service,
                                                 std::string_view account) {
  std::lock_guard lock(mutex_);
  // Planted failures are not consulted, so a test can see what is kept while the store is failing.
  auto it = entries_.find({std::string(service), std::string(account)});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vault_service
