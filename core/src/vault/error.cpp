#include "vault/error.h"

#include "base/strings.h"

namespace vault_core::vault {

VaultError VaultError::io(std::error_code cause) {
  VaultError e(Kind::Io);
  e.cause_ = cause;
  return e;
}

VaultError VaultError::bad_data(std::string detail) {
  VaultError e(Kind::BadData);
  e.detail_ = std::move(detail);
  return e;
}

VaultError VaultError::cannot_write(std::string folder, std::error_code cause) {
  VaultError e(Kind::CannotWrite);
  e.detail_ = std::move(folder);
  e.cause_ = cause;
  return e;
}

VaultError VaultError::missing(std::string what) {
  VaultError e(Kind::Missing);
  e.detail_ = std::move(what);
  return e;
}

VaultError VaultError::damaged(std::string what) {
  VaultError e(Kind::Damaged);
  e.detail_ = std::move(what);
  return e;
}

std::string VaultError::text() const {
  switch (kind_) {
    case Kind::NoRecords:
      return "no records here";
    case Kind::AlreadyExists:
      return "records already exist here";
    case Kind::CannotOpen:
      return "could not open: wrong key, or the object was altered";
    case Kind::UnsupportedFormat:
      return "unknown records format";
    case Kind::Io:
      return fill("i/o: {0}", {cause_.message()});
    case Kind::BadData:
      return fill("bad data: {0}", {detail_});
    case Kind::InUse:
      return "These records are open in another Corvelle window. Close that one first.";
    case Kind::CannotWrite:
      return fill("Corvelle can't write in {0}: {1}", {detail_, cause_.message()});
    case Kind::Missing:
      return fill("part of these records is missing: {0} — restore from a backup", {detail_});
    case Kind::Damaged:
      return fill("part of these records is damaged: {0} — restore from a backup", {detail_});
  }
  return {};
}

}  // namespace vault_core::vault
