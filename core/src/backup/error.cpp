#include "backup/error.h"

namespace vault_core::backup {

std::string BackupError::text() const {
  switch (kind_) {
    case Kind::NotABackup:
      return "this isn't a Corvelle backup file";
    case Kind::WrongCode:
      return "that recovery code doesn't open this backup, or the file was changed";
    case Kind::BadCode:
      return "a recovery code is 25 letters and digits, in five groups of five";
    case Kind::NotSetUp:
      return "backups aren't set up yet: create a recovery code first";
    case Kind::AlreadySetUp:
      return "a recovery code already exists for these records";
    case Kind::Vault:
      return vault_.text();
  }
  return {};
}

}  // namespace vault_core::backup
