#include "vault/kek.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <bit>
#include <memory>

namespace vault_core::vault {
namespace {

// 128 × N × r bytes of working memory at most: 256 MiB.
constexpr std::uint64_t kMaxCostTimesBlock = std::uint64_t{1} << 21;

}  // namespace

bool usable(const KdfParams& k) {
  if (k.n < 2 || !std::has_single_bit(k.n)) return false;
  if (k.r < 1 || k.p < 1 || k.p > 4) return false;
  // n × r ≤ 2^21 without forming a product that could wrap.
  if (k.n > kMaxCostTimesBlock / k.r) return false;
  // scrypt's own limits: log2(N) < 16 r, and r × p < 2^30.
  auto log2n = static_cast<std::uint64_t>(std::countr_zero(k.n));
  if (log2n >= std::uint64_t{16} * k.r) return false;
  if (std::uint64_t{k.r} * k.p >= (std::uint64_t{1} << 30)) return false;
  return true;
}

std::expected<Key, VaultError> kek(std::string_view secret, ByteView salt, const KdfParams& params) {
  if (!usable(params)) return std::unexpected(VaultError::unsupported_format());

  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr),
                                                         &EVP_KDF_free);
  if (!kdf) return std::unexpected(VaultError::unsupported_format());
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                 &EVP_KDF_CTX_free);
  if (!ctx) return std::unexpected(VaultError::unsupported_format());

  std::uint64_t n = params.n;
  std::uint32_t r = params.r;
  std::uint32_t p = params.p;
  // OpenSSL's default memory cap would refuse the default parameters themselves; the checks
  // above already bound the work, so allow exactly what these parameters need (the N-block
  // table, the p blocks and scratch), with room to spare.
  std::uint64_t maxmem = 128 * std::uint64_t{r} * (n + 2) + 128 * std::uint64_t{r} * p + (1u << 20);
  // The empty secret and salt are legal; OpenSSL wants a non-null pointer even for length 0.
  static const char kEmpty[1] = {0};
  OSSL_PARAM ossl[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                        const_cast<char*>(secret.empty() ? kEmpty : secret.data()),
                                        secret.size()),
      OSSL_PARAM_construct_octet_string(
          OSSL_KDF_PARAM_SALT,
          const_cast<std::uint8_t*>(salt.empty() ? reinterpret_cast<const std::uint8_t*>(kEmpty)
                                                 : salt.data()),
          salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
      OSSL_PARAM_construct_end(),
  };
  Key key;
  if (EVP_KDF_derive(ctx.get(), key.data(), Key::kSize, ossl) != 1) {
    // The holder's destructor zeroes whatever the failed derivation left behind.
    return std::unexpected(VaultError::unsupported_format());
  }
  return key;
}

}  // namespace vault_core::vault
