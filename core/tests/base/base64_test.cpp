/*
 * Checks the base64 coder in both directions, then its refusals. Texts of zero to six bytes are
 * encoded and decoded back, which covers each padding length, and a second table pairs bad input
 * with the exact error text expected.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace vault_core {
namespace {

TEST(Base64, RoundTripsRfcVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(base64::encode(std::string_view(plain)), coded);
    auto back = base64::decode(coded);
    ASSERT_TRUE(back.has_value()) << coded;
    EXPECT_EQ(as_text(*back), plain);
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(base64::decode(base64::encode(all)).value(), all);
}

TEST(Base64, RefusesNonCanonicalInputWithItsText) {
  // In `Zh==` the `h` stands for 33, binary 100001, and one byte uses just its top two bits. The
  // low bits must be zero, as in `Zg==`, or two texts would decode to the same byte.
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9v!", "Invalid symbol 33, offset 4."},
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm8", "Invalid padding"},
      {"Zm9v====", "Invalid symbol 61, offset 4."},
      {"Zm9v=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (auto [coded, error] : cases) {
    auto r = base64::decode(coded);
    ASSERT_FALSE(r.has_value()) << coded;
    EXPECT_EQ(r.error(), error) << coded;
  }
}

}  // namespace
}  // namespace vault_core
