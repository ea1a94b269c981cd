// The undo history of a user record: earlier whole states, oldest first, newest last.
//
// A history never holds more than kMaxHistory states: recording one more drops the oldest.
// Undo takes the newest state back out, so an undone change cannot be redone.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vault_core::budget {

inline constexpr std::size_t kMaxHistory = 20;

template <typename State>
void remember(std::vector<State>& history, State earlier) {
  history.push_back(std::move(earlier));
  if (history.size() > kMaxHistory) history.erase(history.begin(), history.end() - kMaxHistory);
}

template <typename State>
std::optional<State> take_newest(std::vector<State>& history) {
  if (history.empty()) return std::nullopt;
  State newest = std::move(history.back());
  history.pop_back();
  return newest;
}

}  // namespace vault_core::budget
