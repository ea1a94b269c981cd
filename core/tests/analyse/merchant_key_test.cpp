#include "analyse/merchant_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vault_core::analyse {
namespace {

TEST(MerchantKey, TypicalDescriptions) {
  const struct {
    std::string description, key;
  } cases[] = {
      {"NETFLIX.COM 12-34 CA", "netflix com ca"},
      {"AMAZON MKTP US*2X4AB1", "amazon mktp us ab"},
      {"SPOTIFY P0C3 MAR 2024", "spotify"},
      {"Café Rosa", "caf rosa"},
      {"12-34 #5", ""},
      {"", ""},
      {"   ", ""},
      // Only the abbreviations drop; longer month names are ordinary words.
      {"GYM JAN FEB SEPT JUNE dec", "gym sept june"},
      {"Rent\tPAYMENT\n03/01", "rent payment"},
      // Full lower-casing: the Kelvin sign becomes an ASCII k; the dotted capital I becomes an i
      // and a combining dot, which splits the word.
      {"\u212Aelvin \u0130stanbul", "kelvin stanbul"},
      // Letters of other scripts only separate words.
      {"ΑΘΗΝΑ shop", "shop"},
      {"straße store", "stra store"},
  };
  for (const auto& c : cases) EXPECT_EQ(merchant_key(c.description), c.key) << c.description;
}

TEST(MerchantKey, CutAtFortyCharacters) {
  // Words joined run past 40: exactly 40 characters remain, even mid-word.
  EXPECT_EQ(merchant_key("alpha bravo charlie delta echo foxtrot golf hotel"),
            "alpha bravo charlie delta echo foxtrot g");
  // The 40th character is the blank before the next word: the key ends with it.
  const std::string key = merchant_key("abcdefghij abcdefghij abcdefghij abcdef next");
  EXPECT_EQ(key.size(), 40u);
  EXPECT_EQ(key, "abcdefghij abcdefghij abcdefghij abcdef ");
  // Exactly 40 characters of words: nothing is cut and no blank is added.
  EXPECT_EQ(merchant_key("abcdefghij abcdefghij abcdefghij abcdefg"),
            "abcdefghij abcdefghij abcdefghij abcdefg");
  EXPECT_EQ(merchant_key("abcdefghij abcdefghij abcdefghij abcdefg next"),
            "abcdefghij abcdefghij abcdefghij abcdefg");
  // Dropped words and separators before the cut do not count towards it.
  EXPECT_EQ(merchant_key("x 1 2 jan abcdefghijabcdefghijabcdefghijabcdefghijabc").size(), 40u);
}

// Short texts are read eight bytes at a time and long ones byte by byte: the key is the same
// wherever the words, the cut or a character outside ASCII fall.
TEST(MerchantKey, TheSameKeyAtEveryLength) {
  for (std::size_t pad = 0; pad < 80; ++pad) {
    // Dashes and single letters, which only separate words.
    std::string separators = "-";
    for (std::size_t i = 0; i < pad; ++i) separators += i % 2 == 0 ? "x-" : "-";
    EXPECT_EQ(merchant_key(separators + "Alpha BRAVO charlie Jan de f ghijk" + separators),
              "alpha bravo charlie de ghijk")
        << pad;
    EXPECT_EQ(merchant_key(separators + "abcdefghij abcdefghij abcdefghij abcdef next"),
              "abcdefghij abcdefghij abcdefghij abcdef ")
        << pad;
    EXPECT_EQ(merchant_key(separators + "\u212Aelvin" + separators), "kelvin") << pad;
  }
  // A word longer than the whole key, met at either length.
  const std::string long_word(70, 'Q');
  EXPECT_EQ(merchant_key(long_word.substr(0, 60)), std::string(40, 'q'));
  EXPECT_EQ(merchant_key(long_word), std::string(40, 'q'));
}

// Numbered keys: one number for each key whatever description gave it, in the order keys are
// first met, and the key behind a number is the description's own.
TEST(MerchantKey, NumberedKeysFollowTheKeyNotTheDescription) {
  const std::vector<std::string> descriptions = {
      "COFFEE HUT #1021 03/14", "Coffee Hut 88812",  "GROCER 12 JAN 4", "COFFEE HUT #1021 03/14",
      "1234 5678",              "grocer 99",         "Coffee Hutt",     "9 9"};
  MerchantKeys keys;
  std::vector<MerchantKeys::Id> ids;
  for (const std::string& d : descriptions) ids.push_back(keys.id(d));
  EXPECT_EQ(ids, (std::vector<MerchantKeys::Id>{0, 0, 1, 0, 2, 1, 3, 2}));
  ASSERT_EQ(keys.size(), 4u);
  for (std::size_t i = 0; i < descriptions.size(); ++i)
    EXPECT_EQ(keys.key(ids[i]), merchant_key(descriptions[i])) << descriptions[i];
  EXPECT_EQ(keys.key(2), "");
  // A key is found by its text, never by a description's.
  EXPECT_EQ(keys.find("coffee hut"), std::optional<MerchantKeys::Id>(0));
  EXPECT_EQ(keys.find(""), std::optional<MerchantKeys::Id>(2));
  EXPECT_FALSE(keys.find("COFFEE HUT").has_value());
  EXPECT_FALSE(keys.find("coffee").has_value());
  EXPECT_FALSE(MerchantKeys().find("").has_value());
}

}  // namespace
}  // namespace vault_core::analyse
