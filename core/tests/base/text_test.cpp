#include "base/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace vault_core {
namespace {

TEST(Text, DecodesLossilyByMaximalSubparts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      // A truncated three-byte sequence is one maximal subpart: one replacement.
      {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},
      // Overlong and surrogate leads: each byte on its own.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {std::string_view("\0x", 2), std::string_view("\0x", 2)},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(decode_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
    EXPECT_TRUE(is_valid_utf8(decode_lossy(in)));
    // Counting on the raw bytes agrees with counting on the repaired text.
    EXPECT_EQ(char_count(in), char_count(out));
  }
  EXPECT_EQ(strip_bom("\xEF\xBB\xBFid,date"), "id,date");
  EXPECT_EQ(strip_bom("id"), "id");
}

TEST(Text, MapsCaseFullyEvenWhenTheLengthChanges) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      // text, lower, upper
      {"Hello World 42", "hello world 42", "HELLO WORLD 42"},
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul", "\xC4\xB0STANBUL"},  // dotted capital I
      {"CAF\xC3\x89", "caf\xC3\xA9", "CAF\xC3\x89"},
      {"\xEF\xAC\x81" "x", "\xEF\xAC\x81" "x", "FIX"},  // the fi ligature
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret, outside the BMP
      {"A\xFF", "a\xEF\xBF\xBD", "A\xEF\xBF\xBD"},
  };
  std::string into = "room already used";
  for (auto [text, lower, upper] : cases) {
    EXPECT_EQ(to_lower(text), lower) << text;
    EXPECT_EQ(to_upper(text), upper) << text;
    to_lower(text, into);
    EXPECT_EQ(into, lower) << text;
  }
}

// Lower-casing into a buffer works eight bytes at a time: every byte value at every place of a
// word, and the bytes around the letters' edges, must come out as the one-byte mapping has them.
TEST(Text, LowerCasingIntoABufferAgreesAtEveryPlace) {
  std::string into;
  for (std::size_t size = 0; size <= 19; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int b = 1; b < 0x80; ++b) {
        std::string text(size, 'Q');
        text[at] = static_cast<char>(b);
        to_lower(text, into);
        ASSERT_EQ(into, to_lower(text)) << size << " " << at << " " << b;
      }
    }
  }
  for (std::string_view text : {"@AZ[`az{\x7F", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "MIXED Caf\xC3\x89 TAIL",
                                "0123456\xC3\x89", "ABCDEFGH\xC3\x89"}) {
    to_lower(text, into);
    EXPECT_EQ(into, to_lower(text)) << text;
  }
}

TEST(Text, WhiteSpaceIsExactlyUnicodeWhiteSpace) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << static_cast<std::uint32_t>(c);
  }
  EXPECT_TRUE(is_white_space(0x85));
  EXPECT_FALSE(is_white_space(0x1C));
  EXPECT_FALSE(is_white_space(0x200B));  // zero width space is not white space
}

TEST(Text, ClassifiesAlphabeticAndNumeric) {
  const std::tuple<char32_t, bool, bool, bool> cases[] = {
      // char, alphabetic, numeric, decimal digit
      {U'a', true, false, false},   {U'\u00E9', true, false, false}, {U'5', false, true, true},
      {U'\u0665', false, true, true}, {U'\u00BD', false, true, false}, {U'\u2163', true, true, false},
      {U'_', false, false, false},  {U'\u0301', false, false, false}, {U'\u4E2D', true, false, false},
      {U'\u4E09', true, true, false},
  };
  for (auto [c, alpha, numeric, digit] : cases) {
    EXPECT_EQ(is_alphabetic(c), alpha) << static_cast<int>(c);
    EXPECT_EQ(is_numeric(c), numeric) << static_cast<int>(c);
    EXPECT_EQ(is_decimal_digit(c), digit) << static_cast<int>(c);
  }
}

TEST(Text, StripsWhiteSpaceAndSeparatorsFromBothEnds) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      // text, py_strip, trim_white_space
      {"  a b  ", "a b", "a b"},
      {"\xC2\xA0" "12.50\xE3\x80\x80", "12.50", "12.50"},
      {"\x1F" "x\x1C", "x", "\x1F" "x\x1C"},
      {"\xC2\x85" "x\xC2\x85", "x", "x"},
      {"\xE2\x80\x80" "x\xE2\x80\x8A\xE2\x80\xA9", "x", "x"},
      {"\t\n\v\f\r", "", ""},
      {"a\xC2\xA0\x1F" "b", "a\xC2\xA0\x1F" "b", "a\xC2\xA0\x1F" "b"},
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero width space stays
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // a lone continuation byte is not white space
      {"", "", ""},
  };
  for (auto [text, stripped, trimmed] : cases) {
    std::string_view got = py_strip(text);
    EXPECT_EQ(got, stripped) << text;
    EXPECT_EQ(trim_white_space(text), trimmed) << text;
    if (!got.empty()) {
      EXPECT_GE(got.data(), text.data());  // a view into the same text
      EXPECT_LE(got.data() + got.size(), text.data() + text.size());
    }
  }
}

TEST(Text, CountsAndSlicesByCodePoint) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(char_count(text), 5u);
  const std::size_t offsets[] = {0, 1, 3, 6, 10, 11, 11};
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    EXPECT_EQ(byte_offset(text, i), offsets[i]) << i;
    if (i < 6) {
      EXPECT_EQ(char_index(text, offsets[i]), i);
    }
  }
  EXPECT_EQ(char_index(text, 100), 5u);
  EXPECT_EQ(char_slice(text, 1, 2), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(char_slice(text, 3), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(char_slice(text, 4, 10), "z");
  EXPECT_EQ(char_slice(text, 9, 1), "");

  std::size_t pos = 0;
  std::u32string decoded;
  while (pos < text.size()) decoded += next_char(text, pos);
  EXPECT_EQ(decoded, U"a\u00E9\u20AC\U0001F600z");
  std::string back;
  for (char32_t c : decoded) append_utf8(back, c);
  EXPECT_EQ(back, text);
  back.clear();
  append_utf8(back, 0xD800);
  EXPECT_EQ(back, "\xEF\xBF\xBD");
}

TEST(Text, SplitsLines) {
  using Lines = std::vector<std::string_view>;
  const std::pair<std::string_view, Lines> cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      // Only a carriage return right before a line feed goes.
      {"a\rb\r", {"a\rb\r"}},
      {"a\r\r\n", {"a\r"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(Text, SplitsAtWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  const std::pair<std::string_view, Pieces> cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"a", {"a"}},
      {"  a\u00A0\u3000b\u0085c  ", {"a", "b", "c"}},
      // Information separators are not white space here.
      {"a\x1F" "b", {"a\x1F" "b"}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(split_white_space(text), pieces) << text;
}

}  // namespace
}  // namespace vault_core
