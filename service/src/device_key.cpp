/*
 * Turns a records folder's path into an account name in the credential store, and the store's
 * errors into texts for the user. The other functions take the name that account_for gives, so a
 * change in how it is derived would leave existing keys under names that are no longer looked up.
 */
#include "device_key.h"

#include <openssl/evp.h>

#include <array>

#include "base/strings.h"
#include "vault/leftovers.h"
#include "service.h"

namespace vault_service::devicekey {

namespace {

std::string unavailable(const StoreError& e) {
  return vault_core::fill("the keychain isn't available: {}", {e.text});
}

}  // namespace

std::string account_for(const std::filesystem::path& records) {
  // A folder written with a trailing "/" is the same folder, so it names the same entry.
  const std::filesystem::path folder = vault_core::vault::records_path(records);
  std::filesystem::path named = folder;
  // "/x/Corvelle" is hashed as "/x/vault", while "/x/Other" is hashed under its own name. The
  // match is case-sensitive.
  if (folder.filename().native() == "Corvelle") named = folder.parent_path() / "vault";
  const std::string text = display_path(named);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string account;
  // Half of the 32-byte digest, two digits a byte with the high four bits first: 0xA7 adds "a7".
  for (std::size_t i = 0; i < 16; ++i) {
    account += kHex[digest[i] >> 4];
    account += kHex[digest[i] & 15];
  }
  return account;
}

std::expected<StoredSecret, std::string> get(CredentialStore& store, std::string_view account) {
  auto secret = store.read(kServiceName, account);
  if (secret) return std::move(*secret);
  if (secret.error().kind == StoreError::Kind::unavailable)
    return std::unexpected(unavailable(secret.error()));
  // Every failure other than an unavailable store ends here, a missing entry included, and the
  // store's own text is dropped.
  return std::unexpected("this device's key isn't in the keychain; use your passphrase");
}

std::expected<void, std::string> put(CredentialStore& store, std::string_view account,
                                     vault_core::ByteView key) {
  auto written = store.write(kServiceName, account, key);
  if (written) return {};
  if (written.error().kind == StoreError::Kind::unavailable)
    return std::unexpected(unavailable(written.error()));
  return std::unexpected(
      vault_core::fill("couldn't save the key in the keychain: {}", {written.error().text}));
}

void remove(CredentialStore& store, std::string_view account) {
  (void)store.remove(kServiceName, account);
}

bool present(CredentialStore& store, std::string_view account) {
  // An unavailable store also gives false. The secret read for this test is wiped as the statement
  // ends.
  return store.read(kServiceName, account).has_value();
}

}  // namespace vault_service::devicekey
