/*
 * Builds the errors that carry a cause or a detail, and words every kind for the user. Each
 * factory fills only the members its kind needs and leaves the others empty. text() later picks a
 * sentence by kind and puts those members into it, so the sentence is made on demand and never
 * stored.
 */
#include "vault/error.h"

#include "base/strings.h"

namespace vault_core::vault {

VaultError::VaultError(Kind kind, std::string detail, std::error_code cause)
    : kind_(kind), cause_(cause), detail_(std::move(detail)) {}

// With the detail empty, two Io errors compare equal exactly when their causes do.
VaultError VaultError::io(std::error_code cause) { return VaultError(Kind::Io, {}, cause); }

VaultError VaultError::bad_data(std::string detail) {
  return VaultError(Kind::BadData, std::move(detail), {});
}

VaultError VaultError::cannot_write(std::string folder, std::error_code cause) {
  return VaultError(Kind::CannotWrite, std::move(folder), cause);
}

VaultError VaultError::damaged(std::string what) { return VaultError(Kind::Damaged, std::move(what), {}); }

VaultError VaultError::in_the_way(std::string what) { return VaultError(Kind::InTheWay, std::move(what), {}); }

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
      // Argument order matters: {0} takes the folder and {1} the system's message, as in "can't
      // write in /r: Permission denied".
      return fill("Corvelle can't write in {0}: {1}", {detail_, cause_.message()});
    case Kind::Damaged:
      return fill("part of these records is damaged: {0} — restore from a backup", {detail_});
    case Kind::InTheWay:
      return fill("{0} stands where Corvelle keeps a file of its own: move it out of the records folder, then "
                  "open the records again",
                  {detail_});
  }
  // Reached only by a kind without a case above; its text would be empty.
  return {};
}

}  // namespace vault_core::vault
