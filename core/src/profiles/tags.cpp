/*
 * Gives the sentence for a refused tagging: fixed text for PowerOfAttorney, the stored message
 * otherwise.
 */
#include "profiles/tags.h"

namespace vault_core::profiles {

std::string TagError::text() const {
  if (kind == Kind::PowerOfAttorney) {
    return "money held under a power of attorney can only be tagged 'theirs', so this change "
           "wasn't made (no commingling)";
  }
  return message;
}

}  // namespace vault_core::profiles
