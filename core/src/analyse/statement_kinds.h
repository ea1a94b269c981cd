// The kind of account (deposit or card) behind every statement number, for the passes that
// decide a line's meaning by the account it sits on. A later statement with a number already
// seen wins; a line whose number is missing belongs to a deposit account.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/model.h"

namespace vault_core::analyse {

using StatementKinds = std::unordered_map<std::int64_t, model::Kind>;

inline StatementKinds statement_kinds(const std::vector<model::Statement>& statements) {
  StatementKinds kinds;
  for (const model::Statement& s : statements) kinds[s.number] = s.kind;
  return kinds;
}

// `line` is a transaction or a counted row: anything with its statement's number.
template <class Line>
model::Kind kind_of_line(const StatementKinds& kinds, const Line& line) {
  auto it = kinds.find(line.statement_number);
  return it == kinds.end() ? model::Kind::deposit : it->second;
}

}  // namespace vault_core::analyse
