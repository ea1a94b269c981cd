#include "backup/seal_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/seal.h"

namespace vault_core::backup {
namespace {

vault::Key filled_key(std::uint8_t fill) { return *vault::Key::from(Bytes(32, fill)); }

// What the check answers for `sealed` given in pieces of `piece` bytes.
bool opens_in_pieces(ByteView sealed, std::uint8_t key, std::string_view ad, std::size_t piece) {
  SealCheck check(filled_key(key), as_bytes(ad));
  for (std::size_t at = 0; at < sealed.size(); at += piece)
    check.add(sealed.subspan(at, std::min(piece, sealed.size() - at)));
  return check.opens();
}

// Checked a piece at a time, in pieces of every size, a sealed object opens exactly when
// `open` opens it whole: the magic, the nonce, the ciphertext and the tag may each be split
// anywhere, and every fault `open` refuses is refused.
TEST(SealCheck, InPiecesItAgreesWithOpen) {
  const std::string ad = "header line";
  std::string text;
  for (int i = 0; i < 40000; ++i) text += static_cast<char>('a' + i % 26);  // past the check's buffer
  const Bytes good = vault::seal(filled_key(6), as_bytes(text), as_bytes(ad));
  const Bytes empty = vault::seal(filled_key(6), {}, as_bytes(ad));
  struct Case {
    std::string what;
    Bytes sealed;
    std::uint8_t key;
    std::string ad;
    bool opens;
  };
  std::vector<Case> cases = {
      {"good", good, 6, ad, true},
      {"empty plaintext", empty, 6, ad, true},
      {"wrong key", good, 7, ad, false},
      {"other associated data", good, 6, "header line ", false},
      {"nothing", {}, 6, ad, false},
      {"31 bytes of an empty seal", Bytes(empty.begin(), empty.end() - 1), 6, ad, false},
      {"a byte cut", Bytes(good.begin(), good.end() - 1), 6, ad, false},
      {"a byte more", [&] { Bytes b = good; b.push_back(0); return b; }(), 6, ad, false},
      {"wrong magic", [&] { Bytes b = good; b[0] = 'X'; return b; }(), 6, ad, false},
  };
  for (std::size_t at : {std::size_t{5}, std::size_t{20}, good.size() / 2, good.size() - 1}) {
    Bytes changed = good;
    changed[at] ^= 0x01;
    cases.push_back({"byte " + std::to_string(at) + " changed", changed, 6, ad, false});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(vault::open(filled_key(c.key), c.sealed, as_bytes(c.ad)).has_value(), c.opens) << c.what;
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{15}, std::size_t{16},
                              std::size_t{17}, std::size_t{1000}, std::size_t{65536}})
      EXPECT_EQ(opens_in_pieces(c.sealed, c.key, c.ad, piece), c.opens) << c.what << ", pieces of " << piece;
  }
  // Two pieces cut at every place, an empty piece between them.
  for (std::size_t cut = 0; cut <= empty.size(); ++cut) {
    SealCheck check(filled_key(6), as_bytes(ad));
    check.add(ByteView(empty).first(cut));
    check.add({});
    check.add(ByteView(empty).subspan(cut));
    EXPECT_TRUE(check.opens()) << cut;
  }
  // The answer is given once.
  SealCheck asked(filled_key(6), as_bytes(ad));
  asked.add(good);
  EXPECT_TRUE(asked.opens());
  EXPECT_FALSE(asked.opens());
}

}  // namespace
}  // namespace vault_core::backup
