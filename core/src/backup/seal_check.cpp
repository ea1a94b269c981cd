#include "backup/seal_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/wipe.h"
#include "vault/seal.h"

namespace vault_core::backup {

using vault::kNonceSize;
using vault::kSealMagic;
using vault::kTagSize;

struct SealCheck::State {
  vault::Key key;        // until the nonce is known
  Bytes associated_data;  // the same
  std::array<std::uint8_t, kSealMagic.size() + kNonceSize> head{};
  std::size_t head_size = 0;
  // The last bytes given and not decrypted yet: the tag, when no more come.
  std::array<std::uint8_t, kTagSize> tail{};
  std::size_t tail_size = 0;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher{nullptr, &EVP_CIPHER_CTX_free};
  bool failed = false;
  bool answered = false;
  // A piece's plaintext, wiped before add returns.
  std::array<std::uint8_t, 16 * 1024> plain{};

  // Starts the cipher on the magic and the nonce, and is done with the key.
  void start() {
    cipher.reset(EVP_CIPHER_CTX_new());
    if (!cipher) {
      std::fputs("corvelle: out of memory for a cipher context\n", stderr);
      std::abort();
    }
    failed = std::memcmp(head.data(), kSealMagic.data(), kSealMagic.size()) != 0 ||
             EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.view().data(),
                                head.data() + kSealMagic.size()) != 1;
    key = vault::Key();
    // The associated data goes in before any ciphertext; a header line is far below int's range,
    // but any length is taken in pieces.
    std::size_t done = 0;
    while (!failed && done < associated_data.size()) {
      const std::size_t chunk = std::min<std::size_t>(associated_data.size() - done, 1 << 20);
      int written = 0;
      failed = EVP_DecryptUpdate(cipher.get(), nullptr, &written, associated_data.data() + done,
                                 static_cast<int>(chunk)) != 1;
      done += chunk;
    }
  }

  void decrypt(const std::uint8_t* in, std::size_t size) {
    while (size > 0 && !failed) {
      const std::size_t chunk = std::min(size, plain.size());
      int written = 0;
      failed = EVP_DecryptUpdate(cipher.get(), plain.data(), &written, in, static_cast<int>(chunk)) != 1;
      in += chunk;
      size -= chunk;
    }
  }
};

SealCheck::SealCheck(vault::Key key, ByteView associated_data) : state_(std::make_unique<State>()) {
  state_->key = std::move(key);
  state_->associated_data.assign(associated_data.begin(), associated_data.end());
}

SealCheck::SealCheck(SealCheck&&) noexcept = default;
SealCheck& SealCheck::operator=(SealCheck&&) noexcept = default;
SealCheck::~SealCheck() = default;

void SealCheck::add(ByteView piece) {
  State& s = *state_;
  if (s.answered) s.failed = true;
  if (s.failed) return;
  const std::uint8_t* in = piece.data();
  std::size_t size = piece.size();
  if (s.head_size < s.head.size()) {
    const std::size_t take = std::min(size, s.head.size() - s.head_size);
    std::copy_n(in, take, s.head.data() + s.head_size);
    s.head_size += take;
    in += take;
    size -= take;
    if (s.head_size < s.head.size()) return;
    s.start();
    if (s.failed) return;
  }
  // The last kTagSize bytes given so far may be the tag: they are held back, and everything
  // before them is decrypted.
  const std::size_t total = s.tail_size + size;
  if (total <= kTagSize) {
    std::copy_n(in, size, s.tail.data() + s.tail_size);
    s.tail_size = total;
    return;
  }
  const std::size_t release = total - kTagSize;
  const std::size_t from_tail = std::min(release, s.tail_size);
  const std::size_t from_piece = release - from_tail;
  s.decrypt(s.tail.data(), from_tail);
  s.decrypt(in, from_piece);
  wipe(s.plain.data(), s.plain.size());
  std::copy(s.tail.begin() + static_cast<std::ptrdiff_t>(from_tail),
            s.tail.begin() + static_cast<std::ptrdiff_t>(s.tail_size), s.tail.begin());
  std::copy_n(in + from_piece, size - from_piece, s.tail.data() + (s.tail_size - from_tail));
  s.tail_size = kTagSize;
}

bool SealCheck::opens() {
  State& s = *state_;
  const bool complete = !s.failed && !s.answered && s.head_size == s.head.size() && s.tail_size == kTagSize;
  s.answered = true;
  if (!complete) return false;
  int written = 0;
  const bool ok = EVP_CIPHER_CTX_ctrl(s.cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                      s.tail.data()) == 1 &&
                  EVP_DecryptFinal_ex(s.cipher.get(), s.plain.data(), &written) == 1;
  wipe(s.plain.data(), s.plain.size());
  s.cipher.reset();
  return ok;
}

}  // namespace vault_core::backup
