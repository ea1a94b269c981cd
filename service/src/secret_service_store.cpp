/*
 * Reads, writes and removes one secret per service and account pair through libsecret's blocking
 * calls. Each operation first calls reach(), so a missing Secret Service is reported as
 * unavailable, while errors after that point are reported as failed. The libsecret call then runs
 * with the shared schema and the two attributes, and from() turns a GError into a StoreError and
 * frees it. No state is kept between calls.
 */
#include "secret_service_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace vault_service {

namespace {

// The name and attributes are part of how entries are matched, so changing either leaves stored
// keys unfindable. The null name ends the attribute list, and the static object keeps the returned
// pointer valid.
const SecretSchema* device_key_schema() {
  static const SecretSchema schema = {
      "org.corvelle.vault.DeviceKey",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of `raw`, which is freed on return. A null error or one without a message gives
// "unknown error".
StoreError from(GError* raw, StoreError::Kind kind) {
  ErrorPtr e(raw);
  return StoreError{kind, e && e->message ? e->message : "unknown error"};
}

// Opens a session with the Secret Service: the step that fails when there is none.
std::expected<void, StoreError> reach() {
  // The proxy is released at once, since only the success of opening the session matters here.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return std::unexpected(from(error, StoreError::Kind::unavailable));
  g_object_unref(service);
  return {};
}

}  // namespace

std::expected<StoredSecret, StoreError> SecretServiceStore::read(std::string_view service,
                                                                 std::string_view account) {
  if (auto reached = reach(); !reached) return std::unexpected(reached.error());
  // A string_view need not end in a zero byte, so copies are made for the C calls.
  const std::string s(service), a(account);
  GError* error = nullptr;
  // The attributes are variadic name and value pairs, ended by the typed null pointer.
  SecretValue* value = secret_password_lookup_binary_sync(
      device_key_schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
      static_cast<char*>(nullptr));
  // Null without an error means nothing matched. Both cases are of kind failed and differ only in
  // their text.
  if (value == nullptr) {
    if (error != nullptr) return std::unexpected(from(error, StoreError::Kind::failed));
    return std::unexpected(StoreError{StoreError::Kind::failed, "no such entry"});
  }
  // `data` belongs to `value`, so the bytes are copied out before the unref. The explicit length
  // keeps zero bytes inside a key intact.
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  StoredSecret secret(vault_core::Bytes(bytes, bytes + length));
  secret_value_unref(value);
  return secret;
}

std::expected<void, StoreError> SecretServiceStore::write(std::string_view service,
                                                          std::string_view account,
                                                          vault_core::ByteView secret) {
  if (auto reached = reach(); !reached) return std::unexpected(reached.error());
  const std::string s(service), a(account);
  // The length is passed explicitly because the secret is raw bytes, not text; libsecret makes its
  // own copy.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                        static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  GError* error = nullptr;
  // The service name doubles as the label shown in the keyring. An entry with the same attributes
  // is updated, not duplicated.
  const gboolean stored = secret_password_store_binary_sync(
      device_key_schema(), SECRET_COLLECTION_DEFAULT, s.c_str(), value, nullptr, &error,
      "service", s.c_str(), "account", a.c_str(), static_cast<char*>(nullptr));
  secret_value_unref(value);
  if (!stored) return std::unexpected(from(error, StoreError::Kind::failed));
  return {};
}

std::expected<void, StoreError> SecretServiceStore::remove(std::string_view service,
                                                           std::string_view account) {
  if (auto reached = reach(); !reached) return std::unexpected(reached.error());
  const std::string s(service), a(account);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(
      device_key_schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
      static_cast<char*>(nullptr));
  // The call returns false both on an error and when nothing matched, so the error is checked
  // first. Removing an absent entry is therefore a failure too.
  if (error != nullptr) return std::unexpected(from(error, StoreError::Kind::failed));
  if (!removed) return std::unexpected(StoreError{StoreError::Kind::failed, "no such entry"});
  return {};
}

}  // namespace vault_service
