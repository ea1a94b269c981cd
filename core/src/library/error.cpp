/*
 * Chooses the text by kind; only AlreadyImported sets its detail inside a sentence.
 */
#include "library/error.h"

#include "base/strings.h"

namespace vault_core::library {

std::string LibraryError::text() const {
  switch (kind_) {
    case Kind::Unreadable:
    case Kind::Refused:
      return detail_;
    case Kind::AlreadyImported:
      return fill("this file is already in Corvelle ({})", {detail_});
    case Kind::Vault:
      return vault_.text();
  }
  // Reached only if kind_ holds none of the enumerators.
  return {};
}

}  // namespace vault_core::library
