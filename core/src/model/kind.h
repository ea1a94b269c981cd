// Kind: the kind of account a statement belongs to. JSON form "deposit" or "card"
// (model/kind_json.h).
#pragma once

#include <optional>
#include <string_view>

namespace vault_core::model {

enum class Kind { deposit, card };

constexpr std::string_view kind_name(Kind k) { return k == Kind::card ? "card" : "deposit"; }
constexpr std::optional<Kind> kind_from_name(std::string_view s) {
  if (s == "deposit") return Kind::deposit;
  if (s == "card") return Kind::card;
  return std::nullopt;
}

}  // namespace vault_core::model
