/*
 * Prints JSON trees through the library's own dump, with the replace handler because the default
 * one throws on invalid UTF-8.
 */
#include "base/json_text.h"

namespace vault_core::json {

// An indent of -1 keeps everything on one line; 0 would still break lines.
std::string dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string dump(const Ordered& v) {
  return v.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

std::string dump_indented(const Ordered& v) {
  return v.dump(2, ' ', false, Ordered::error_handler_t::replace);
}

}  // namespace vault_core::json
