// The start of a backup file (backup.h describes the whole file): the magic line and the
// header line, which are checked before the recovery code is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "vault/kek.h"

namespace vault_core::backup {

inline constexpr std::string_view kBackupMagic = "VAULT-BACKUP-1\n";

// The backup file's header line: these five members, in this order, and nothing else. A reader
// passes over members it does not know (files of an earlier build end with "payload_bytes");
// the line is sealed with the payload exactly as written, so such files open all the same.
struct BackupHeader {
  std::uint32_t format = 1;
  std::string kdf = "scrypt";
  vault::KdfParams kdf_params;
  std::string salt;
  std::uint64_t objects = 0;
};
constexpr auto json_record(const BackupHeader*) {
  using namespace json;
  return record<BackupHeader>("BackupHeader", field("format", &BackupHeader::format),
                              field("kdf", &BackupHeader::kdf),
                              field("kdf_params", &BackupHeader::kdf_params),
                              field("salt", &BackupHeader::salt),
                              field("objects", &BackupHeader::objects));
}

}  // namespace vault_core::backup
