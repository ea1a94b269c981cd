/*
 * Checks how stream data is decoded: chains of filters, Ascii85 text, PNG row prediction and the
 * limit on inflated size. Most cases go through a table of dictionary, raw bytes and expected
 * text, where a small document is opened, a stream is built by hand and the document decodes it.
 * Failures are turned into text as well, so one comparison covers both outcomes. Ascii85 and row
 * prediction are also called directly, which leaves the dictionary handling out of the result.
 */
#include "readers/pdf/filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf_builder.h"
#include "readers/pdf/document.h"
#include "readers/pdf/lexer.h"

namespace vault_core::readers::pdf {
namespace {

using testing::PdfBuilder;
using testing::zlib_compress;

// Decodes a stream whose dictionary is `dict` and whose raw data is `raw`, in a document that
// also holds the objects `extra` (for indirect filters and parameters).
PdfResult<std::string> decode(const std::string& dict, const std::string& raw,
                              const std::string& extra = "") {
  // The extra objects go into the file itself, so a reference such as `9 0 R` in `dict` has
  // something to resolve to.
  auto doc = Document::open(PdfBuilder().simple().raw(extra).bytes());
  EXPECT_TRUE(doc.has_value());
  Lexer lex(dict);
  auto d = lex.obj_at(0);
  EXPECT_TRUE(d.has_value() && d->is_dict()) << dict;
  // Building the stream directly means `raw` needs no /Length or "endstream", so cut or garbage
  // data reaches the decoder exactly as given.
  auto s = std::make_shared<Stream>();
  s->dict = d->as_dict();
  s->raw = to_bytes(raw);
  auto out = doc->decode(*s);
  if (!out) return std::unexpected(out.error());
  return std::string(as_text(*out));
}

std::string decoded(const std::string& dict, const std::string& raw,
                    const std::string& extra = "") {
  // An error becomes "<error: ...>", which keeps it distinct from an empty result: garbage under
  // FlateDecode gives "", an unknown filter gives an error.
  auto r = decode(dict, raw, extra);
  return r ? *r : "<error: " + r.error().message + ">";
}

TEST(PdfFilters, Chains) {
  const std::string hello = "Hello, statement";
  const std::string z = zlib_compress(hello);
  struct Case {
    std::string dict;
    std::string raw;
    std::string expected;
  };
  // Filters are paired with /DecodeParms entries and the shorter list ends the chain: with
  // `[null]` only the first of two filters runs, and with `[]` none does, so the compressed bytes
  // come back. A lone hex digit is padded with zero, so "4" gives 0x40. Filters must be names; the
  // string (Fl) is refused although the name /Fl works.
  const std::vector<Case> cases = {
      {"<<>>", hello, hello},
      {"<</Filter /FlateDecode>>", z, hello},
      {"<</Filter /Fl>>", z, hello},
      {"<</Filter [/FlateDecode]>>", z, hello},
      {"<</Filter 9 0 R>>", z, hello},
      {"<</Filter [9 0 R]>>", z, hello},
      {"<</Filter /FlateDecode>>", zlib_compress(hello, false), ""},
      {"<</Filter /FlateDecode>>", z.substr(0, z.size() - 4), hello},  // checksum cut off
      {"<</Filter /FlateDecode>>", "garbage", ""},
      {"<</Filter /ASCIIHexDecode>>", "48 65 6c 6c 6f>", "Hello"},
      {"<</Filter /AHx>>", "48656C6C6F>4142", "Hello"},
      {"<</Filter /AHx>>", "4", "\x40"},
      {"<</Filter /ASCII85Decode>>", "<~87cURDZ~>", "Hello"},
      {"<</Filter /A85>>", "  87cURDZ~> trailing", "Hello"},
      {"<</Filter [/AHx /FlateDecode]>>", "789c4b04000042", "a"},
      {"<</Filter [/FlateDecode /ASCIIHexDecode] /DecodeParms [null]>>", z, hello},
      {"<</Filter [/FlateDecode] /DecodeParms []>>", z, z},
      {"<</Filter false>>", hello, hello},
      {"<</Filter /DCTDecode>>", hello, "<error: unsupported stream filter DCTDecode>"},
      {"<</Filter /LZWDecode>>", hello, "<error: unsupported stream filter LZWDecode>"},
      {"<</Filter (Fl)>>", hello, "<error: unsupported stream filter Str([70, 108])>"},
      {"<</Filter 3>>", hello, "<error: unsupported stream filter 3>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded(c.dict, c.raw, "9 0 obj /FlateDecode endobj\n"), c.expected) << c.dict;
  }
}

TEST(PdfFilters, Ascii85) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Five characters give four bytes, and a final group of n characters gives n - 1: "87cURDZ" is 4
  // + 1 bytes, while a lone "!" gives none. "s8W-!" is the largest 32-bit value, so raising its
  // last digit by one overflows. Space and newline are skipped, but vertical tab and form feed are
  // errors.
  const std::vector<Case> cases = {
      {"87cURDZ", "Hello"},
      {"<~87cUR\n DZ~>", "Hello"},
      {"z", std::string(4, '\0')},
      {"zz!!", std::string(9, '\0')},
      {"s8W-!", "\xFF\xFF\xFF\xFF"},
      {"!", ""},
      {"", ""},
      {"87z", "<error: z inside Ascii85 5-tuple>"},
      {"87cv", "<error: Non-Ascii85 digit found>"},
      {"87\x0B" "cU", "<error: Non-Ascii85 digit found>"},
      {"87\x0C" "cU", "<error: Non-Ascii85 digit found>"},
      {"s8W-\"", "<error: Ascii85 overflow>"},
      {"uuuu", "<error: Ascii85 overflow>"},
  };
  for (const auto& c : cases) {
    auto r = ascii85_decode(as_bytes(c.input));
    std::string got = r ? std::string(as_text(*r)) : "<error: " + r.error().message + ">";
    EXPECT_EQ(got, c.expected) << c.input;
  }
}

TEST(PdfFilters, PngPredictors) {
  // Two rows of 4 bytes: Sub, then Up.
  const std::string rows = std::string("\x01\x01\x01\x01\x01", 5) + std::string("\x02\x01\x01\x01\x01", 5);
  const std::string z = zlib_compress(rows);
  struct Case {
    std::string parms;
    std::string expected;
  };
  // Sub adds the byte to the left, turning 1 1 1 1 into 1 2 3 4; Up then adds the row above,
  // giving 2 3 4 5. Row sizes round down: 4 columns of 3 bits are 12 bits, so one byte per row
  // after its type byte.
  const std::vector<Case> cases = {
      {"<</Predictor 12 /Columns 4>>", std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
      {"<</Predictor 12 /Columns 4.9 /Colors true>>",
       std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
      {"<</Predictor 2 /Columns 4>>", rows},
      {"<</Predictor 0>>", rows},
      {"<</Columns 4>>", rows},
      {"<</Predictor /X>>", "<error: not a number>"},
      {"<</Predictor 12 /Columns /X>>", "<error: not a number>"},
      {"<</Predictor 12 /Columns 9 0 R>>", "<error: not a number>"},
      // Rows of 3 bytes: the data holds two whole rows and a partial one.
      {"<</Predictor 10 /Columns 3>>", std::string("\x01\x02\x03\x02\x03\x04", 6)},
      {"<</Predictor 12 /Columns 4 /BitsPerComponent 3>>",
       std::string("\x01\x01\x02\x01\x01", 5)},
      {"<</Predictor 12 /Columns 100>>", ""},
      {"<</Predictor 12 /Columns -4>>", std::string(0, '\0')},
      {"<</Predictor 12 /Columns 9223372036854775807 /Colors 9223372036854775807>>", ""},
  };
  for (const auto& c : cases) {
    std::string dict = "<</Filter /FlateDecode /DecodeParms " + c.parms + ">>";
    // Object 9 is the number 4, yet `/Columns 9 0 R` is expected to fail: a reference is not
    // followed here, unlike in /Filter.
    EXPECT_EQ(decoded(dict, z, "9 0 obj 4 endobj\n"), c.expected) << c.parms;
  }

  // Each type byte against hand-computed rows (neighbours are one byte back).
  const std::string prev = std::string("\x00\x0A\x14\x1E", 4);
  // The rows have types 0, 3, 4 and 7; type 0 copies `prev`, and the unknown type 7 also leaves
  // its bytes unchanged. "abcd" is a separate literal because its letters are hex digits and would
  // extend the \x07 escape.
  const std::string data = std::string("\x00", 1) + prev + "\x03" + std::string("\x02\x02\x02\x02", 4) +
                           "\x04" + std::string("\x01\x01\x01\x01", 4) + "\x07" + "abcd";
  Bytes out = png_unpredict(as_bytes(data), 4);
  // Average: 0+2, (2+10)/2+2=8, (8+20)/2+2=16, (16+30)/2+2=25.
  // Paeth over (2, 8, 16, 25): up is nearest to left + up - upper-left at every byte.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(std::vector<int>(out.begin() + 4, out.begin() + 8), (std::vector<int>{2, 8, 16, 25}));
  EXPECT_EQ(std::vector<int>(out.begin() + 8, out.begin() + 12), (std::vector<int>{3, 9, 17, 26}));
  EXPECT_EQ(std::string(out.begin() + 12, out.end()), "abcd");
  // A row of 3 needs 4 bytes with its type byte, so three bytes hold no whole row.
  EXPECT_TRUE(png_unpredict(as_bytes("abc"), 3).empty());
}

TEST(PdfFilters, InflateCap) {
  // The limit is inclusive: exactly `max_inflated` bytes pass, and one more is an error rather
  // than shortened output.
  const std::string zexact = testing::zlib_repeat('a', max_inflated);
  auto ok = flate_decode(as_bytes(zexact));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), max_inflated);

  const std::string zover = testing::zlib_repeat('a', max_inflated + 1);
  EXPECT_EQ(decoded("<</Filter /FlateDecode>>", zover),
            "<error: a stream in this PDF decompresses to more than 64 MiB>");
}

}  // namespace
}  // namespace vault_core::readers::pdf
