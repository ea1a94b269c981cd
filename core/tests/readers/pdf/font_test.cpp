/*
 * Checks how PDF font dictionaries turn into character widths and text. Font cases are written as
 * object 10 of a small one-page PDF, which is opened and handed to load_font by reference, so the
 * lookup of indirect objects is exercised too. Character maps also go straight to parse_cmap, and
 * glyph names and hex helpers are called with no document at all. Failures are compared by their
 * exact message, so rewording an error in the reader breaks these tests.
 */
#include "readers/pdf/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf_builder.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;

// /Length counts only `data`; the line break before endstream lies outside it.
std::string stream_obj(long num, const std::string& data) {
  return std::to_string(num) + " 0 obj <</Length " + std::to_string(data.size()) + ">>\nstream\n" +
         data + "\nendstream endobj\n";
}

// Loads the font written as object 10, with `extra` objects beside it.
PdfResult<Font> load(const std::string& font, const std::string& extra = "") {
  // The builder writes no cross-reference table, and object 10 and the extras come after the
  // trailer, so the reader has to find them without one.
  auto doc = Document::open(PdfBuilder().simple().obj(10, font).raw(extra).bytes());
  EXPECT_TRUE(doc.has_value());
  return load_font(*doc, Obj::ref(10, 0));
}

// An empty result means the font loaded, which is how the tables below mark input that is
// tolerated.
std::string error_of(const std::string& font, const std::string& extra = "") {
  auto f = load(font, extra);
  return f ? "" : f.error().message;
}

std::string cmap_with(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

TEST(PdfFont, DefaultAndSimpleWidths) {
  auto doc = Document::open(PdfBuilder().simple().bytes());
  // A null font object still gives a usable font: single bytes, width 500 and a built-in map in
  // which 0x80 is the euro sign, as in Windows-1252.
  auto missing = load_font(*doc, Obj());
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->default_width, 500);
  EXPECT_FALSE(missing->two_byte);
  EXPECT_TRUE(missing->has_map);
  EXPECT_EQ(missing->text_of(0x80), "\u20AC");

  // Two widths starting at code 32 cover 32 and 33 only, so 34 falls back to the default.
  auto f = load("<</Type /Font /Subtype /Type1 /FirstChar 32 /Widths [250 333]>>");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->width_of(32), 250);
  EXPECT_EQ(f->width_of(33), 333);
  EXPECT_EQ(f->width_of(34), 500);
  EXPECT_TRUE(f->has_map);

  struct Case {
    std::string font;
    std::string error;
  };
  // A /Widths that is not an array is tolerated, but a non-number inside the array is an error.
  // /DW 11 0 R fails although object 11 is the number 7, so a reference is not followed there. The
  // name u110000 is one past the last Unicode code point, 0x10FFFF.
  const std::vector<Case> cases = {
      {"<</FirstChar /X /Widths [1]>>", "not a number"},
      {"<</FirstChar () /Widths [1]>>", ""},
      {"<</FirstChar 0 /Widths [1 /W]>>", "not a number"},
      {"<</FirstChar 0 /Widths /W>>", ""},
      {"<</Subtype /Type0 /DescendantFonts 5>>", "'object' is not subscriptable"},
      {"<</Subtype /Type0 /DescendantFonts []>>", ""},
      {"<</Subtype /Type0 /DescendantFonts [<</DW null>>]>>", "not a number"},
      {"<</Subtype /Type0 /DescendantFonts [<</DW 11 0 R>>]>>", "not a number"},
      {"<</Subtype /Type0 /DescendantFonts [<</W 5>>]>>", "W"},
      {"<</Subtype /Type0 /DescendantFonts [<</W [0 70000 500]>>]>>", "width range too large"},
      {"<</Subtype /Type0 /DescendantFonts [<</W [0 1 /X]>>]>>", "not a number"},
      {"<</Encoding <</Differences [1 /u110000]>>>>", "chr() arg not in range(0x110000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.font, "11 0 obj 7 endobj\n"), c.error) << c.font;
}

TEST(PdfFont, CompositeWidths) {
  // Both forms of /W are mixed here: `1 [500 600]` gives widths to codes 1 and 2, while `10 12
  // 400` gives one width to 10 through 12 inclusive. The empty list sets nothing, and the final
  // 40, which has no widths after it, is ignored.
  auto f = load("<</Subtype /Type0 /DescendantFonts [11 0 R]>>",
                "11 0 obj <</W [1 [500 600] 10 12 400 20 [] 30 [7] 40]>> endobj\n");
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(f->two_byte);
  EXPECT_FALSE(f->has_map);
  EXPECT_EQ(f->default_width, 1000);
  const std::vector<std::pair<std::uint32_t, double>> expected = {
      {1, 500}, {2, 600}, {3, 1000}, {10, 400}, {11, 400}, {12, 400}, {13, 1000},
      {20, 1000}, {30, 7}, {40, 1000}};
  for (auto [code, w] : expected) EXPECT_EQ(f->width_of(code), w) << code;

  // A descendant that is not a dictionary leaves the width at 500, not the 1000 used for composite
  // fonts.
  auto not_dict = load("<</Subtype /Type0 /DescendantFonts [(x)]>>");
  EXPECT_EQ(not_dict->default_width, 500);
  // The range includes both ends, so 0 to 65535 stores 65536 entries; the range up to 70000 above
  // is refused.
  auto dw = load("<</Subtype /Type0 /DescendantFonts [<</DW 250 /W [0 65535 500]>>]>>");
  EXPECT_EQ(dw->default_width, 250);
  EXPECT_EQ(dw->widths.size(), 65536u);
}

TEST(PdfFont, CharacterMaps) {
  struct Case {
    std::string body;
    std::vector<std::pair<std::uint32_t, std::string>> expected;
    bool two_byte;
  };
  // Without a codespace range, the written length of the codes decides two_byte: <0041> sets it,
  // <20> does not. A destination list is used in full, so its fourth entry lands on 0x23, past the
  // range end. Counting up stops after U+FFFF. A lone surrogate gives empty text in bfchar and no
  // entry in bfrange, while the pair D835 DC00 joins into 0x10000 + (0x35 << 10) = 0x1D400. A
  // later entry replaces an earlier one for the same code, and oversized ranges or codes are
  // dropped without an error.
  const std::vector<Case> cases = {
      {"1 beginbfchar <0041> <0062> endbfchar", {{0x41, "b"}}, true},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0062> endbfchar",
       {{0x41, "b"}}, false},
      {"begincodespacerange <0000> <FFFF> endcodespacerange", {}, true},
      {"1 beginbfrange <20> <22> <0041> endbfrange",
       {{0x20, "A"}, {0x21, "B"}, {0x22, "C"}}, false},
      {"1 beginbfrange <20> <22> [<0041> <0042> <0043> <0044>] endbfrange",
       {{0x20, "A"}, {0x21, "B"}, {0x22, "C"}, {0x23, "D"}}, false},
      {"1 beginbfrange <00> <02> <FFFF> endbfrange", {{0, "\uFFFF"}}, false},
      {"1 beginbfchar <01> <D83D> endbfchar", {{1, ""}}, false},
      {"1 beginbfrange <01> <01> <D83D> endbfrange", {}, false},
      {"1 beginbfchar <01> <D835DC00> endbfchar", {{1, "\U0001D400"}}, false},
      {"beginbfchar <05> <0041> endbfchar beginbfrange <05> <05> <0042> endbfrange",
       {{5, "B"}}, false},
      {"beginbfrange <0000> <FFFFF> <0041> endbfrange", {}, true},
      {"beginbfchar <123456789> <0041> endbfchar", {}, true},
  };
  for (const auto& c : cases) {
    auto r = parse_cmap(cmap_with(c.body));
    ASSERT_TRUE(r.has_value()) << c.body;
    // Sorting a copy keeps the comparison independent of the map's own iteration order.
    std::vector<std::pair<std::uint32_t, std::string>> got(r->first.begin(), r->first.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.body;
    EXPECT_EQ(r->second, c.two_byte) << c.body;
  }
  // Destination text must consist of whole bytes, so the three digits of <041> fail the entire
  // map.
  EXPECT_EQ(parse_cmap("beginbfchar <01> <041> endbfchar").error().message,
            "non-hexadecimal number found in fromhex() arg");
  EXPECT_EQ(parse_cmap("beginbfrange <01> <02> [<041>] endbfrange").error().message,
            "non-hexadecimal number found in fromhex() arg");
}

TEST(PdfFont, ToUnicodeAndDifferences) {
  // A simple font reads single bytes even when its map is written with two-byte codes.
  const std::string cmap = cmap_with(
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "2 beginbfchar <0020> <0058> <0041> <00E9> endbfchar");
  // Names after 32 take codes 32, 33, 34 and so on until the next number. ToUnicode wins over
  // them: 32 reads as X and 65 as U+00E9. The name g17 has no known text, so code 36 keeps its
  // base character, the dollar sign.
  auto simple = load("<</Subtype /TrueType /ToUnicode 11 0 R "
                     "/Encoding <</Differences [32 /space /A /uni0042 /u1F600 /g17 65 /exclam]>>>>",
                     stream_obj(11, cmap));
  ASSERT_TRUE(simple.has_value());
  EXPECT_FALSE(simple->two_byte);
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {32, "X"}, {33, "A"}, {34, "B"}, {35, "\U0001F600"}, {36, "$"}, {65, "\u00E9"},
      {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x1F, ""}, {0xE9, "\u00E9"}};
  for (const auto& [code, text] : expected) EXPECT_EQ(simple->text_of(code), text) << code;

  // The reverse mismatch: the map uses one-byte codes, yet the composite font still reads two.
  // Code 0x42 is absent from the map and gives empty text, with no fallback to a base encoding.
  auto composite = load("<</Subtype /Type0 /ToUnicode 11 0 R /DescendantFonts [<<>>]>>",
                        stream_obj(11, cmap_with("beginbfchar <41> <0041> endbfchar")));
  EXPECT_TRUE(composite->two_byte);
  EXPECT_TRUE(composite->has_map);
  EXPECT_EQ(composite->text_of(0x41), "A");
  EXPECT_EQ(composite->text_of(0x42), "");

  // A ToUnicode that is not a stream, or cannot be decoded, is ignored.
  EXPECT_EQ(error_of("<</ToUnicode /Identity-H>>"), "");
  EXPECT_EQ(error_of("<</ToUnicode 11 0 R>>", "11 0 obj <</Filter /JBIG2Decode /Length 1>> "
                                              "stream\nx\nendstream endobj\n"),
            "");
}

TEST(PdfFont, GlyphNames) {
  // A one-character name stands for itself, counted in characters and not bytes. The digits after
  // uni are read as one number, so uni00420 is U+0420; three digits, eight digits or a surrogate
  // give empty text without an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"space", " "},        {"minus", "-"},         {"quoteright", "\u2019"}, {"A", "A"},
      {"\xC3\xA9", "\u00E9"}, {"uni0042", "B"},      {"uni00420", "\u0420"},  {"u1F600", "\U0001F600"},
      {"uniD800", ""},       {"uni12345678", ""},    {"uni004", ""},           {"g17", ""},
      {"uniZZZZ", ""},       {"Space", ""},          {"u10FFFF", "\U0010FFFF"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(glyph(name).value_or("<err>"), text) << name;
  EXPECT_EQ(glyph("u110000").error().message, "chr() arg not in range(0x110000)");
  // Leading zeros do not count towards the limit: 33 significant digits fail, but 35 digits of
  // which three are leading zeros pass.
  EXPECT_FALSE(hex_int(std::string(33, 'F')).has_value());
  EXPECT_TRUE(hex_int("000" + std::string(32, 'F')).has_value());
  EXPECT_FALSE(utf16be("abc").has_value());
  EXPECT_FALSE(utf16be("\xDC\x00").has_value());
}

}  // namespace
}  // namespace vault_core::readers::pdf
