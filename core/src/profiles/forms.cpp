/*
 * Hands each conversion straight to the JSON layer, which works from the field descriptions in the
 * header.
 */
#include "profiles/forms.h"

namespace vault_core::profiles {

std::string to_stored(const Doc& doc) { return json::to_text(doc); }

std::expected<Doc, json::Error> from_stored(std::string_view text) {
  return json::read_text<Doc>(text);
}

json::Value to_value(const Doc& doc) { return json::to_value(doc); }

}  // namespace vault_core::profiles
