/*
 * Checks sealing of bytes under a 32-byte key, derivation of such a key from a passphrase, and
 * wiping of a key that was moved from. The sealing tests go out through seal or seal_parts_into
 * and back through open, which must be given the same key and the same associated bytes. The
 * derivation tests settle which scrypt parameters are accepted, then compare results with
 * published vectors. Each test builds its own keys and shares nothing with the others.
 */
#include "vault/seal.h"

#include <gtest/gtest.h>

#include <string>

#include "vault/kek.h"
#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

// The result of Key::from is dereferenced unchecked, which holds because the length is fixed at
// 32; different fills give different keys.
Key key_of(std::uint8_t fill) {
  Bytes b(32, fill);
  return *Key::from(b);
}

std::string hex(ByteView b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  // High four bits first, so 0xd6 becomes "d6".
  for (auto c : b) s += {d[c >> 4], d[c & 15]};
  return s;
}

TEST(Seal, EmptyPlaintextIs32BytesAndOpens) {
  Key k = key_of(1);
  Bytes sealed = seal(k, {}, as_bytes("ad"));
  // With no plaintext only the fixed overhead is left; the 9-byte text in the next test gives 41.
  ASSERT_EQ(sealed.size(), 32u);
  EXPECT_EQ(as_text(ByteView(sealed).first(4)), "KDQ1");
  auto back = open(k, sealed, as_bytes("ad"));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(Seal, FreshNonceEverySealAndBothOpen) {
  Key k = key_of(2);
  Bytes a = seal(k, as_bytes("same text"), as_bytes("id"));
  Bytes b = seal(k, as_bytes("same text"), as_bytes("id"));
  EXPECT_EQ(a.size(), 9u + 32u);
  // Key, text and associated bytes are equal here, so only the nonce can make the results differ.
  EXPECT_NE(a, b);
  EXPECT_EQ(as_text(open(k, a, as_bytes("id")).value()), "same text");
  EXPECT_EQ(as_text(open(k, b, as_bytes("id")).value()), "same text");
}

TEST(Seal, PartsSealAsTheirConcatenation) {
  Key k = key_of(5);
  const std::string text = "{\"objects\":[{\"data\":\"QUJD\"}]}";
  // Empty parts and a split in every place give the one plaintext.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string head = text.substr(0, cut), tail = text.substr(cut);
    const ByteView parts[] = {as_bytes(head), ByteView(), as_bytes(tail)};
    // Three guard bytes stand in front, so the span from offset 3 is exactly the text plus the
    // overhead, and a write one byte too early would change out[2].
    Bytes out(text.size() + kSealOverhead + 3, 0xEE);
    seal_parts_into(k, parts, as_bytes("line"), std::span(out).subspan(3));
    EXPECT_EQ(out[2], 0xEE) << "nothing before the sealed bytes is touched";
    EXPECT_EQ(as_text(open(k, ByteView(out).subspan(3), as_bytes("line")).value()), text) << cut;
  }
}

TEST(Seal, EveryFailureIsTheSameError) {
  Key k = key_of(3);
  Bytes good = seal(k, as_bytes("statement bytes"), as_bytes("0123456789abcdef0123456789abcdef"));
  // Kind and text are both compared, so a caller can't learn from the error which check failed.
  auto fails = [&](ByteView sealed, const Key& key, std::string_view ad) {
    auto r = open(key, sealed, as_bytes(ad));
    return !r.has_value() && r.error().kind() == VaultError::Kind::CannotOpen &&
           r.error().text() == kCannotOpen;
  };
  const std::string ad = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(fails(good, key_of(4), ad)) << "wrong key";
  EXPECT_TRUE(fails(good, k, "fedcba9876543210fedcba9876543210")) << "another object's id";
  EXPECT_TRUE(fails(Bytes(31, 0), k, ad)) << "31 bytes";
  // Sealing nothing gives 32 bytes; dropping the last leaves 31 that still begin correctly, so the
  // length itself has to be refused.
  Bytes thirty_one = seal(k, {}, as_bytes(ad));
  thirty_one.pop_back();
  EXPECT_TRUE(fails(thirty_one, k, ad)) << "short valid prefix";
  Bytes foreign = seal(k, {}, as_bytes(ad));
  foreign[0] = 'X';
  EXPECT_TRUE(fails(foreign, k, ad)) << "wrong magic";
  // One bit is flipped in each of the 47 bytes (15 of text, 32 of overhead), so no position may go
  // unchecked.
  for (std::size_t i = 0; i < good.size(); ++i) {
    Bytes changed = good;
    changed[i] ^= 0x01;
    EXPECT_TRUE(fails(changed, k, ad)) << "byte " << i;
  }
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_TRUE(fails(longer, k, ad)) << "a byte appended";
}

TEST(Kek, ParameterLimits) {
  struct Case {
    KdfParams params;
    bool usable;
  };
  // The rows sit on both sides of each limit: n a power of two above 1, r and p not zero, p at
  // most 4, n × r at most 2^21.
  const Case cases[] = {
      {{32768, 8, 1}, true},
      {{0, 8, 1}, false},
      {{1, 8, 1}, false},
      {{3, 8, 1}, false},
      {{32768, 0, 1}, false},
      {{32768, 8, 0}, false},
      {{32768, 8, 4}, true},
      {{32768, 8, 5}, false},
      {{262144, 8, 1}, true},   // n × r exactly 2^21
      {{524288, 8, 1}, false},  // one step beyond
      {{65536, 1, 1}, false},   // log2 n = 16 is not below 16 r
      {{32768, 1, 1}, true},
      {{std::uint64_t{1} << 63, 0xFFFFFFFF, 1}, false},  // product beyond 64 bits
      {{2, 0xFFFFFFFF, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usable(c.params), c.usable) << c.params.n << " " << c.params.r << " " << c.params.p;
    // kek must refuse these by itself, without relying on its caller to have asked usable first.
    if (!c.usable) {
      auto r = kek("secret", as_bytes("salt"), c.params);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), "unknown records format");
    }
  }
}

TEST(Kek, DerivesScryptOfRfc7914) {
  // RFC 7914 section 12 (the first 32 bytes of each 64-byte result); the vectors with p = 16
  // and N = 2^20 are outside the accepted parameters.
  auto a = kek("", {}, {16, 1, 1});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(hex(a->view()), "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442");
  auto b = kek("pleaseletmein", as_bytes("SodiumChloride"), {16384, 8, 1});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(hex(b->view()), "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2");
  // Refused for p = 16; the next for n × r = 2^23.
  EXPECT_FALSE(kek("password", as_bytes("NaCl"), {1024, 8, 16}).has_value());
  EXPECT_FALSE(kek("pleaseletmein", as_bytes("SodiumChloride"), {1048576, 8, 1}).has_value());
}

TEST(Kek, DefaultParametersDeriveAndSaltMatters) {
  // The default parameters need 32 MiB: more than OpenSSL's default scrypt memory cap.
  auto a = kek("correct horse", as_bytes("0123456789abcdef"), kDefaultKdf);
  ASSERT_TRUE(a.has_value());
  auto again = kek("correct horse", as_bytes("0123456789abcdef"), kDefaultKdf);
  EXPECT_EQ(hex(a->view()), hex(again->view()));
  // The salts differ only in the case of their last letter, and both calls use the same cheap
  // parameters, so the salt alone explains different keys.
  auto other = kek("correct horse", as_bytes("0123456789abcdeF"), {1024, 8, 1});
  auto other_same = kek("correct horse", as_bytes("0123456789abcdef"), {1024, 8, 1});
  EXPECT_NE(hex(other->view()), hex(other_same->view()));
}

// The fill of 7 is not zero, so a zero in the source shows wiping, while the target keeps its
// bytes.
TEST(Key, MovedFromHolderIsWiped) {
  Key a = key_of(7);
  Key b = std::move(a);
  EXPECT_EQ(a.view()[0], 0);  // NOLINT(bugprone-use-after-move): wiping is the point
  EXPECT_EQ(b.view()[31], 7);
}

}  // namespace
}  // namespace vault_core::vault
