#include "library/line.h"

#include "base/strings.h"
#include "base/wipe.h"

namespace vault_core::library {

std::string Line::row_id() const { return cat(statement_id(), ":", row); }

LineTexts::~LineTexts() {
  index_.clear();
  for (std::string& text : texts_) wipe(text);
}

std::string_view LineTexts::keep(std::string_view text) {
  if (auto it = index_.find(text); it != index_.end()) return *it;
  const std::string_view kept = texts_.emplace_back(text);
  index_.insert(kept);
  return kept;
}

}  // namespace vault_core::library
