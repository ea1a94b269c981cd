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
  }
  return {};
}

}  // namespace vault_core::vault
