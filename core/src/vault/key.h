// Key: a 32-byte secret (data key, key-encryption key, device key or backup key) in a holder
// that overwrites its bytes with zeros when it is dropped, and when it is moved from, so no
// copy of a key outlives its owner in memory. Keys cannot be copied, only moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/wipe.h"

namespace vault_core::vault {

class Key {
 public:
  static constexpr std::size_t kSize = 32;

  // All zeros; filled in by whoever makes the key.
  Key() = default;
  // 32 bytes from the random generator.
  static Key random();
  // A copy of bytes, when they are exactly 32 long.
  static std::optional<Key> from(ByteView bytes);

  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  ~Key();

  ByteView view() const { return {bytes_.data(), bytes_.size()}; }
  std::uint8_t* data() { return bytes_.data(); }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// Appends to a text that holds secrets. When the text must grow it moves to a buffer twice
// as large by hand and wipes the old one, which plain growth would free with the secret in it.
void append_secret(std::string& text, std::string_view more);

}  // namespace vault_core::vault
