// LibraryError: every way a statement-library operation can fail, each carrying the one text the
// user reads. The service answers text() unchanged; the report and the hand-off summary pass the
// error on as it is.
//
// Four kinds: an unreadable file (the text built by the import), a file already imported (the
// stored file's name), any other refusal (its text as given: "no such statement", a JSON reader's
// message, "not a month: ...") and a failure of the records store (its own text; for an I/O
// failure the operating system's error stays available through cause()).
#pragma once

#include <string>
#include <system_error>
#include <utility>

#include "vault/error.h"

namespace vault_core::library {

class LibraryError {
 public:
  enum class Kind { Unreadable, AlreadyImported, Refused, Vault };

  static LibraryError unreadable(std::string text) {
    return LibraryError(Kind::Unreadable, std::move(text));
  }
  // name: the stored file's name, shown inside the sentence.
  static LibraryError already_imported(std::string name) {
    return LibraryError(Kind::AlreadyImported, std::move(name));
  }
  static LibraryError refused(std::string text) {
    return LibraryError(Kind::Refused, std::move(text));
  }
  LibraryError(vault::VaultError error)
      : kind_(Kind::Vault), vault_(std::move(error)) {}

  Kind kind() const { return kind_; }
  // The text the user reads.
  std::string text() const;
  // For Unreadable and Refused the text, for AlreadyImported the file name; empty for Vault.
  const std::string& detail() const { return detail_; }
  // The store's error for the Vault kind.
  const vault::VaultError& vault_error() const { return vault_; }
  // The operating system's error when the store's I/O failed; empty for every other kind.
  std::error_code cause() const {
    return kind_ == Kind::Vault ? vault_.cause() : std::error_code();
  }

  friend bool operator==(const LibraryError&, const LibraryError&) = default;

 private:
  LibraryError(Kind kind, std::string detail)
      : kind_(kind), detail_(std::move(detail)), vault_(vault::VaultError::no_records()) {}
  Kind kind_;
  std::string detail_;
  vault::VaultError vault_;
};

}  // namespace vault_core::library
