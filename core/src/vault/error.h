// VaultError: every way the records store can fail, each with the one sentence the user reads.
//
// A wrong passphrase, a wrong device key and a foreign file are deliberately the same kind
// (CannotOpen): nothing in the text tells an attacker which one happened, and a record that
// does not open is told the same way. Only the index is told apart: once a key slot has opened
// the key is proven right, so an index that is there but does not open is Damaged, never a
// wrong passphrase.
// Io keeps the operating system's error so callers can pass it on as the cause.
#pragma once

#include <string>
#include <system_error>

namespace vault_core::vault {

class VaultError {
 public:
  enum class Kind {
    NoRecords,
    AlreadyExists,
    CannotOpen,
    UnsupportedFormat,
    Io,
    BadData,
    InUse,
    CannotWrite,
    Damaged,
    InTheWay,
  };

  static VaultError no_records() { return VaultError(Kind::NoRecords); }
  static VaultError already_exists() { return VaultError(Kind::AlreadyExists); }
  static VaultError cannot_open() { return VaultError(Kind::CannotOpen); }
  static VaultError unsupported_format() { return VaultError(Kind::UnsupportedFormat); }
  // Another program has the records folder open (records_lock.h).
  static VaultError in_use() { return VaultError(Kind::InUse); }
  // The records folder's lock file cannot be made or taken (records_lock.h): nothing is opened
  // for writing. folder: the folder as the user reads it.
  static VaultError cannot_write(std::string folder, std::error_code cause);
  // The index file is there but does not open under the proven key. what: the index in the
  // user's words.
  static VaultError damaged(std::string what);
  // Something that is not ours (a folder, where a file of ours belongs) stands at a name the
  // program writes. what: its path as the user reads it.
  static VaultError in_the_way(std::string what);
  static VaultError io(std::error_code cause);
  // detail: one of the store's own texts ("bad object id", "no such object", "index") or the
  // JSON reader's or Base64 decoder's description of a fault.
  static VaultError bad_data(std::string detail);

  Kind kind() const { return kind_; }
  // The text shown to the user, e.g. "i/o: No such file or directory".
  std::string text() const;
  // The operating system's error for Io and CannotWrite; empty for every other kind.
  std::error_code cause() const { return cause_; }
  // BadData's detail text, CannotWrite's folder, Damaged's record, InTheWay's path; empty for
  // every other kind.
  const std::string& detail() const { return detail_; }

  friend bool operator==(const VaultError&, const VaultError&) = default;

 private:
  explicit VaultError(Kind kind) : kind_(kind) {}
  VaultError(Kind kind, std::string detail, std::error_code cause);
  Kind kind_;
  std::error_code cause_;
  std::string detail_;
};

}  // namespace vault_core::vault
