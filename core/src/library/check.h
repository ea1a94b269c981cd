// Check: a stored statement's reconciliation verdict. "reconciles" when its rows lead exactly
// from the opening to the closing balance, "gap" when both balances are known and they do not,
// "not_checkable" when either balance is missing. There is no tolerance.
#pragma once

#include <optional>
#include <string_view>

namespace vault_core::library {

enum class Check { reconciles, gap, not_checkable };

constexpr std::string_view check_name(Check c) {
  switch (c) {
    case Check::reconciles:
      return "reconciles";
    case Check::gap:
      return "gap";
    case Check::not_checkable:
      return "not_checkable";
  }
  return {};
}

constexpr std::optional<Check> check_from_name(std::string_view s) {
  if (s == "reconciles") return Check::reconciles;
  if (s == "gap") return Check::gap;
  if (s == "not_checkable") return Check::not_checkable;
  return std::nullopt;
}

}  // namespace vault_core::library
