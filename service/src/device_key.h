// The device key of a records folder in the credential store: 32 random bytes under the
// service name "Corvelle (development build)" and an account name derived from the folder's
// path, so each records folder on this computer has its own entry.
//
// The answers here are the texts the user reads; the store's own words fill their {}.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "credential_store.h"

namespace vault_service::devicekey {

inline constexpr std::string_view kServiceName = "Corvelle (development build)";

// The first 32 lower-case hexadecimal digits of SHA-256 of the folder's path text. The default
// folder ("Corvelle") is named by its old name "vault" beside it, so an entry made before the
// folder was renamed still belongs to it. The path is taken as configured, but for "/" at its
// end: "/x/Corvelle/" is "/x/Corvelle".
std::string account_for(const std::filesystem::path& records);

std::expected<StoredSecret, std::string> get(CredentialStore& store, std::string_view account);
std::expected<void, std::string> put(CredentialStore& store, std::string_view account,
                                     vault_core::ByteView key);
// Failures are ignored: nothing to delete is as good as deleted.
void remove(CredentialStore& store, std::string_view account);
bool present(CredentialStore& store, std::string_view account);

}  // namespace vault_service::devicekey
