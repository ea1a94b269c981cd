// Checking that a sealed object opens without holding it: a backup file may be far larger
// than memory allows to hold before it is known to open (the sealed form is vault/seal.h's).
#pragma once

#include <memory>

#include "base/bytes.h"
#include "vault/key.h"

namespace vault_core::backup {

// Whether a sealed object opens, from its bytes given a piece at a time, in order, in pieces of
// any size: the answer `vault::open` gives for them put together, in memory that does not grow
// with the object. Neither the sealed bytes nor the plaintext are kept: each piece is
// decrypted into a small buffer that is wiped at once, and only the tag decides. The key is
// wiped as soon as the nonce has been read, and the cipher's state when the check ends.
class SealCheck {
 public:
  SealCheck(vault::Key key, ByteView associated_data);
  SealCheck(SealCheck&&) noexcept;
  SealCheck& operator=(SealCheck&&) noexcept;
  ~SealCheck();

  // The object's next bytes.
  void add(ByteView piece);
  // Once every byte has been given: true when they open. The answer is given once: asked again,
  // or given more bytes after it, the check is false.
  bool opens();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vault_core::backup
