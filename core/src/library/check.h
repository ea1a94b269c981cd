// Check: a stored statement's reconciliation verdict. "reconciles" when its rows lead exactly
// from the opening to the closing balance, "gap" when both balances are known and they do not,
// "not_checkable" when either balance is missing. There is no tolerance.
#pragma once

#include "base/json.h"

namespace vault_core::library {

enum class Check { reconciles, gap, not_checkable };

constexpr auto json_enum(const Check*) {
  return json::enumeration<Check>("Check", {{Check::reconciles, "reconciles"},
                                            {Check::gap, "gap"},
                                            {Check::not_checkable, "not_checkable"}});
}

}  // namespace vault_core::library
