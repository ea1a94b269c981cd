// The JSON form of Kind: the string "deposit" or "card". Reading accepts exactly these two;
// anything else is refused with the JSON reader's reason for an unknown variant, which names
// both. Include this header wherever a record that holds a Kind is read or written as JSON.
#pragma once

#include "base/json.h"
#include "model/kind.h"

namespace vault_core::model {

constexpr auto json_enum(const Kind*) {
  return json::enumeration<Kind>("Kind", {{Kind::deposit, "deposit"}, {Kind::card, "card"}});
}

}  // namespace vault_core::model
