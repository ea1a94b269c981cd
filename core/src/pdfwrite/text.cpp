/*
 * Decodes UTF-8 text character by character and sends each one through glyph_of, so measuring,
 * shortening and escaping all work on the same printed glyph. Widths stay whole thousandths of the
 * font size until scale turns their sum into points. Text goes through fit before it is escaped,
 * because the backslashes and octal digits of escaped text would be measured as printed
 * characters.
 */
#include "pdfwrite/text.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace vault_core::pdfwrite {

namespace {

// Widths of characters 32..126 in the fonts' published metrics (thousandths of the size).
// 39 and 96 are the WinAnsi glyphs quotesingle and grave, which is what the page shows.
constexpr std::array<std::uint16_t, 95> kRegular = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // 32..47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 48..63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64..79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 80..95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 96..111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 112..126
// Indexed like kRegular, by code minus 32: "A" (65) is entry 33, 722 here and 667 there.
constexpr std::array<std::uint16_t, 95> kBold = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // 32..47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  // 48..63
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  // 64..79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  // 80..95
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  // 96..111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};      // 112..126

// Latin-1 and the special characters are measured flat, whatever their glyph.
constexpr unsigned kFlatWidth = 556;

// What one character prints as: an ASCII byte, or a WinAnsi code above 127.
struct Glyph {
  unsigned char code;
  // Picks both the width and the spelling: table width and plain byte when true, flat width and
  // octal escape when false.
  bool ascii;
};

Glyph glyph_of(char32_t c) {
  if (c >= 32 && c <= 126) return {static_cast<unsigned char>(c), true};
  if (c >= 160 && c <= 255) return {static_cast<unsigned char>(c), false};
  switch (c) {
    // These codes are octal literals with the digits append_escaped writes: 0226 (150) comes out
    // as \226.
    case U'\u2013': return {0226, false};
    case U'\u2014': return {0227, false};
    case U'\u2018': return {0221, false};
    case U'\u2019': return {0222, false};
    case U'\u201A': return {0202, false};
    case U'\u201C': return {0223, false};
    case U'\u201D': return {0224, false};
    case U'\u201E': return {0204, false};
    case U'\u2022': return {0225, false};
    case U'\u2026': return {0205, false};
    case U'\u20AC': return {0200, false};
    case U'\u2122': return {0231, false};
    case U'\u2192': return {'>', true};
    case U'\u2212': return {'-', true};
    default: return {'?', true};
  }
}

unsigned units_of(char32_t c, bool bold) {
  const Glyph g = glyph_of(c);
  if (!g.ascii) return kFlatWidth;
  // An ASCII glyph is within 32..126, even for the "?" fallback, so the index stays within 0..94.
  return (bold ? kBold : kRegular)[g.code - 32];
}

// Widths are summed as whole units and scaled once, so a sum built up character by character
// gives exactly the number text_width gives for the whole text.
double scale(unsigned long units, double size) { return static_cast<double>(units) * size / 1000; }

unsigned long units_of_text(std::string_view text, bool bold) {
  unsigned long units = 0;
  for (std::size_t pos = 0; pos < text.size();) units += units_of(next_char(text, pos), bold);
  return units;
}

}  // namespace

double text_width(std::string_view text, bool bold, double size) {
  return scale(units_of_text(text, bold), size);
}

std::string fit(std::string_view text, bool bold, double size, double max_width) {
  // Must come first: the loop below keeps room for the ellipsis and would cut a text that just
  // fits.
  if (text_width(text, bold, size) <= max_width) return std::string(text);
  const unsigned long ellipsis = kFlatWidth;
  unsigned long units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves a copy, so pos stays at the end of the last accepted character and the cut
    // never splits a UTF-8 sequence.
    std::size_t next = pos;
    const unsigned c = units_of(next_char(text, next), bold);
    // With regular "AAAA" at size 10 and max_width 20, two letters need (1334 + 556) * 10 / 1000 =
    // 18.9 and stay; a third would need 25.57, so the result is "AA…".
    if (scale(units + c + ellipsis, size) > max_width) break;
    units += c;
    pos = next;
  }
  return std::string(text.substr(0, pos)) + "\u2026";
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Glyph g = glyph_of(next_char(text, pos));
    if (g.ascii) {
      // A bare parenthesis or backslash could end the literal string or change how it is read.
      if (g.code == '(' || g.code == ')' || g.code == '\\') out += '\\';
      out += static_cast<char>(g.code);
    } else {
      // All three digits are written, so a digit that follows in the text can't be read as part of
      // the escape: 233 gives \351.
      out += '\\';
      out += static_cast<char>('0' + (g.code >> 6));
      out += static_cast<char>('0' + ((g.code >> 3) & 7));
      out += static_cast<char>('0' + (g.code & 7));
    }
  }
}

}  // namespace vault_core::pdfwrite
