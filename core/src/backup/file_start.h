// The start of a backup file (backup.h describes the whole file): the magic line and the
// header line, which are checked before the recovery code is asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "vault/kek.h"

namespace vault_core::backup {

inline constexpr std::string_view kBackupMagic = "VAULT-BACKUP-1\n";

// The backup file's header line. `payload_bytes`, written last, is the number of bytes after
// the header line's line feed (the sealed payload): a restore reads no more than that, and a
// file of any other length cannot open. Files written before it was added do not have it, and
// readers that do not know it pass over it.
struct BackupHeader {
  std::uint32_t format = 1;
  std::string kdf = "scrypt";
  vault::KdfParams kdf_params;
  std::string salt;
  std::uint64_t objects = 0;
  std::optional<std::uint64_t> payload_bytes;
};
constexpr auto json_record(const BackupHeader*) {
  using namespace json;
  return record<BackupHeader>("BackupHeader", field("format", &BackupHeader::format),
                              field("kdf", &BackupHeader::kdf),
                              field("kdf_params", &BackupHeader::kdf_params),
                              field("salt", &BackupHeader::salt),
                              field("objects", &BackupHeader::objects),
                              field("payload_bytes", &BackupHeader::payload_bytes, omit_empty));
}

}  // namespace vault_core::backup
