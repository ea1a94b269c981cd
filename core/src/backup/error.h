// BackupError: every way setting up, making or restoring a backup can fail, each with the one
// sentence the user reads. A wrong code and a changed file are deliberately the same kind
// (WrongCode): the seal cannot tell them apart, and neither should the message.
#pragma once

#include <string>
#include <system_error>

#include "vault/error.h"

namespace vault_core::backup {

class BackupError {
 public:
  enum class Kind { NotABackup, WrongCode, BadCode, NotSetUp, AlreadySetUp, Vault };

  static BackupError not_a_backup() { return BackupError(Kind::NotABackup); }
  static BackupError wrong_code() { return BackupError(Kind::WrongCode); }
  static BackupError bad_code() { return BackupError(Kind::BadCode); }
  static BackupError not_set_up() { return BackupError(Kind::NotSetUp); }
  static BackupError already_set_up() { return BackupError(Kind::AlreadySetUp); }
  BackupError(vault::VaultError error) : kind_(Kind::Vault), vault_(std::move(error)) {}

  Kind kind() const { return kind_; }
  std::string text() const;
  // The store's error for the Vault kind.
  const vault::VaultError& vault_error() const { return vault_; }
  // The operating system's error when the store's I/O failed; empty otherwise.
  std::error_code cause() const { return kind_ == Kind::Vault ? vault_.cause() : std::error_code(); }

 private:
  explicit BackupError(Kind kind) : kind_(kind), vault_(vault::VaultError::no_records()) {}
  Kind kind_;
  vault::VaultError vault_;
};

}  // namespace vault_core::backup
