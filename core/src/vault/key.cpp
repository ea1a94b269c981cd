/*
 * Makes, moves and wipes key holders, and grows secret text by copying before wiping the old
 * buffer.
 */
#include "vault/key.h"

#include <algorithm>

#include "vault/random.h"

namespace vault_core::vault {

Key Key::random() {
  Key k;
  random_fill(k.bytes_);
  return k;
}

std::optional<Key> Key::from(ByteView bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  Key k;
  std::copy(bytes.begin(), bytes.end(), k.bytes_.begin());
  return k;
}

Key::Key(Key&& other) noexcept : bytes_(other.bytes_) {
  wipe(other.bytes_.data(), other.bytes_.size());
}

Key& Key::operator=(Key&& other) noexcept {
  // Without this check, a self-move would wipe the only copy of the key.
  if (this != &other) {
    bytes_ = other.bytes_;
    wipe(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

Key::~Key() { wipe(bytes_.data(), bytes_.size()); }

void append_secret(std::string& text, std::string_view more) {
  if (text.size() + more.size() > text.capacity()) {
    std::string bigger;
    // Doubling alone may fall short: 30 full bytes plus 40 need 70, not 60.
    bigger.reserve(std::max(text.capacity() * 2, text.size() + more.size()));
    bigger.append(text);
    // `more` must not view `text`, whose old bytes are wiped before `more` is appended.
    wipe(text);
    text.swap(bigger);
  }
  text.append(more);
}

}  // namespace vault_core::vault
