/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP calls. seal is the one-part case of
 * seal_parts_into, and open wraps open_into in the same way. Both directions feed the associated
 * data first and the text second through update_in_pieces, and deal with the tag after that. A
 * failure while sealing ends the process, whereas sealed bytes that do not open come back as an
 * error.
 */
#include "vault/seal.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/wipe.h"
#include "vault/random.h"

namespace vault_core::vault {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_ctx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) {
    std::fputs("corvelle: out of memory for a cipher context\n", stderr);
    std::abort();
  }
  return ctx;
}

// EVP takes int lengths; feed larger buffers in pieces. For GCM every update is a stream
// continuation, so the pieces give the same bytes as one call would.
template <typename Update>
bool update_in_pieces(Update update, const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  std::size_t done = 0;
  while (done < size) {
    // The cap keeps the cast to int from overflowing. An empty input makes no call and counts as
    // success.
    int chunk = static_cast<int>(std::min<std::size_t>(size - done, INT_MAX / 2));
    int written = 0;
    // A null `out` marks associated data, which EVP authenticates without producing output.
    if (update(out ? out + done : nullptr, &written, in + done, chunk) != 1) return false;
    done += static_cast<std::size_t>(chunk);
  }
  return true;
}

}  // namespace

Bytes seal(const Key& key, ByteView plaintext, ByteView associated_data) {
  Bytes out(kSealOverhead + plaintext.size());
  seal_parts_into(key, std::span<const ByteView>(&plaintext, 1), associated_data, out);
  return out;
}

void seal_parts_into(const Key& key, std::span<const ByteView> parts, ByteView associated_data,
                     std::span<std::uint8_t> out) {
  // Parts of 10 and 20 bytes give size 30, so `out` must be 32 + 30 = 62 bytes.
  std::size_t size = 0;
  for (const ByteView part : parts) size += part.size();
  if (out.size() != kSealOverhead + size) {
    // A caller's sizing fault; writing past the buffer or leaving part of it unsealed is worse.
    std::fputs("corvelle: sealed buffer of the wrong size\n", stderr);
    std::abort();
  }
  std::memcpy(out.data(), kSealMagic.data(), kSealMagic.size());
  std::uint8_t* nonce = out.data() + kSealMagic.size();
  // GCM breaks down when a nonce repeats under one key, so it is drawn here and callers cannot
  // supply one.
  random_fill({nonce, kNonceSize});
  std::uint8_t* body = nonce + kNonceSize;

  CipherCtx ctx = new_ctx();
  auto update = [&](std::uint8_t* o, int* n, const std::uint8_t* i, int len) {
    return EVP_EncryptUpdate(ctx.get(), o, n, i, len);
  };
  int n = 0;
  // No nonce length is set because 12 bytes is EVP's default for GCM. The associated data must go
  // in before any text.
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.view().data(), nonce) == 1 &&
            update_in_pieces(update, associated_data.data(), associated_data.size(), nullptr);
  // GCM is a stream: each part continues where the one before ended.
  std::size_t done = 0;
  for (const ByteView part : parts) {
    if (!ok) break;
    ok = update_in_pieces(update, part.data(), part.size(), body + done);
    done += part.size();
  }
  // For GCM the final call writes no bytes, but the tag can be read only after it.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), body + size, &n) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                           body + size) == 1;
  if (!ok) {
    // Only a broken crypto library gets here; storing unsealed bytes would be worse.
    std::fputs("corvelle: AES-256-GCM failed\n", stderr);
    std::abort();
  }
}

std::expected<Bytes, VaultError> open(const Key& key, ByteView sealed, ByteView associated_data) {
  Bytes out;
  auto opened = open_into(key, sealed, associated_data, out);
  if (!opened) return std::unexpected(opened.error());
  return out;
}

std::expected<void, VaultError> open_into(const Key& key, ByteView sealed,
                                          ByteView associated_data, Bytes& out) {
  // `sealed` must not be a view of `out`, whose bytes are gone before the input is read.
  wipe(out);
  if (sealed.size() < kSealOverhead) return std::unexpected(VaultError::cannot_open());
  if (std::memcmp(sealed.data(), kSealMagic.data(), kSealMagic.size()) != 0)
    return std::unexpected(VaultError::cannot_open());
  const std::uint8_t* nonce = sealed.data() + kSealMagic.size();
  const std::uint8_t* body = nonce + kNonceSize;
  // The length check above keeps this from wrapping. For 62 sealed bytes, size is 30 and the tag
  // starts at offset 46.
  std::size_t size = sealed.size() - kSealOverhead;
  // Copied because the EVP control call takes a non-const pointer.
  Bytes tag(body + size, body + size + kTagSize);

  out.resize(size);
  CipherCtx ctx = new_ctx();
  auto update = [&](std::uint8_t* o, int* n, const std::uint8_t* i, int len) {
    return EVP_DecryptUpdate(ctx.get(), o, n, i, len);
  };
  int n = 0;
  // The updates put plaintext in `out` before it is verified; only the final call compares the
  // tag.
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.view().data(), nonce) == 1 &&
            update_in_pieces(update, associated_data.data(), associated_data.size(), nullptr) &&
            update_in_pieces(update, body, size, out.data()) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out.data() + size, &n) == 1;
  if (!ok) {
    // Unauthenticated plaintext never leaves this function.
    wipe(out);
    return std::unexpected(VaultError::cannot_open());
  }
  return {};
}

}  // namespace vault_core::vault
