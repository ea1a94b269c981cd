// KeptTexts: texts kept once each for values that hold views of them (classified lines, counted
// rows) instead of copies, so that many rows naming the same kind, category or label cost one
// copy of it. A kept text stays where it is while more are added and while the store is moved,
// and is wiped when the store goes.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vault_core {

class KeptTexts {
 public:
  KeptTexts() = default;
  KeptTexts(const KeptTexts&) = delete;
  KeptTexts& operator=(const KeptTexts&) = delete;
  // Moving keeps every text where it is (the deque hands its blocks over), so views stay good.
  KeptTexts(KeptTexts&&) = default;
  KeptTexts& operator=(KeptTexts&&) = delete;
  ~KeptTexts();

  // A view of the kept copy of `text` (the same one for every equal text).
  std::string_view keep(std::string_view text);

 private:
  std::deque<std::string> texts_;
  std::unordered_set<std::string_view> index_;
};

}  // namespace vault_core
