// Backups: one encrypted file holding every object of a records folder, opened with the
// recovery code rather than the passphrase.
//
// Setting up draws a code and stores the backup key derived from it as an object of kind
// "backup-key", so later backups need no user input; only a restore asks for the code.
//
// The key is stored at once and for good: from then on the records are set up, setting up again
// is refused, and every backup of them opens with that code.
//
// The file is
//   "VAULT-BACKUP-1\n"
//   a compact JSON header line: format, kdf, kdf_params, salt (of the stored key), objects
//   "\n"
//   the payload sealed under the backup key, with the header line as associated data: compact
//   JSON {"objects":[{"data":Base64,"id":…,"meta":{…}}, …]} in ascending id order.
// The index, the header file and the key slots are not in it. A restore writes a new folder
// with its own passphrase, data key and salt, and keeps every object's id and metadata; it
// checks the whole file before it writes anything (reading.h: ids distinct even when letter
// case is ignored), and the new folder appears complete or not at all. Every buffer that held
// a record's plaintext, its Base64 or a key is wiped as soon as it is done with.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "backup/error.h"
#include "backup/file_start.h"
#include "backup/recovery_code.h"
#include "base/bytes.h"
#include "base/json.h"
#include "vault/kek.h"
#include "vault/object_kind.h"
#include "vault/vault.h"

namespace vault_core::backup {

inline constexpr std::string_view kBackupKeyKind = name_of(vault::ObjectKind::backup_key);

// The stored backup key's bytes: {"salt":Base64,"key":Base64,"params":{"n","r","p"}}.
struct StoredKey {
  std::string salt;
  std::string key;
  vault::KdfParams params;
};
constexpr auto json_record(const StoredKey*) {
  using namespace json;
  return record<StoredKey>("StoredKey", field("salt", &StoredKey::salt),
                           field("key", &StoredKey::key), field("params", &StoredKey::params));
}

// True when the records hold a backup key.
bool is_set_up(const vault::Vault& vault);
// set_up_with at the default parameters.
std::expected<std::string, BackupError> set_up(vault::Vault& vault);
// Makes the recovery code and stores the backup key; returns the code to show once.
// AlreadySetUp when a key is stored already.
std::expected<std::string, BackupError> set_up_with(vault::Vault& vault,
                                                    const vault::KdfParams& params);

// The bytes of a backup file of every record; changes nothing in the vault. A record that
// cannot be read fails the backup with the store's error: no backup leaves a record out.
std::expected<Bytes, BackupError> make_backup(const vault::Vault& vault);

// Restores a backup file into a new records folder opened with a new passphrase.
std::expected<vault::Vault, BackupError> restore_with(ByteView bytes, std::string_view code,
                                                      const std::filesystem::path& folder,
                                                      std::string_view passphrase,
                                                      const vault::KdfParams& params);

}  // namespace vault_core::backup
