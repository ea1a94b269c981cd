// The three ways of writing a record or value as JSON: to_value (a Value whose object keys come
// out sorted, for run-time answers), to_text (compact, fields in declared order, for stored
// records) and to_indented_text (two blanks per level), all through base/json_text.h. Writers
// never throw. The streaming writer for large answers is base/json_writer.h.
#pragma once

#include <string>

#include "base/json_records.h"
#include "base/json_text.h"

namespace vault_core::json {

template <class T>
Value to_value(const T& v) {
  return Codec<T>::template write<Value>(v);
}
template <class T>
Ordered to_ordered(const T& v) {
  return Codec<T>::template write<Ordered>(v);
}

template <class T>
std::string to_text(const T& v) {
  return dump(to_ordered(v));
}
template <class T>
std::string to_indented_text(const T& v) {
  return dump_indented(to_ordered(v));
}

}  // namespace vault_core::json
