// JSON values in memory and their text: Value keeps object keys (and writes them) in sorted byte
// order, for run-time answers; Ordered keeps them in insertion order, for stored records. The
// text never fails: text that is not valid UTF-8 is written with U+FFFD in place of each bad
// sequence.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vault_core::json {

using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Compact text: no white space between tokens.
std::string dump(const Value& v);
std::string dump(const Ordered& v);
// Two blanks per level, ": " after a key, no line break after the last "}".
std::string dump_indented(const Ordered& v);

}  // namespace vault_core::json
