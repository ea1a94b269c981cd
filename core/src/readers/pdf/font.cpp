/*
 * Turns a PDF font dictionary into a Font that gives text and width by character code. load_font
 * calls read_font, which resolves each entry through the Document, takes the ToUnicode map first,
 * and then follows one path for simple fonts and another for Type0. The order matters: glyph names
 * from /Differences only fill codes the map left out, and the low_codes table is worked out last,
 * from the finished maps. Most malformed entries fail the whole font, while a ToUnicode stream
 * that cannot be decoded is passed over.
 */
#include "readers/pdf/font.h"

#include <array>
#include <cmath>

#include "base/pattern.h"
#include "base/text.h"

namespace vault_core::readers::pdf {

namespace {

// Font's maps are keyed by 32-bit codes; parse_cmap drops larger ones.
constexpr std::uint64_t kMaxCode = 0xFFFFFFFFu;

struct GlyphName {
  std::string_view name;
  char32_t c;
};
// Letters are missing because glyph() lets a one-character name stand for itself. The array size
// must match the number of entries: a spare one would have an empty name and match an empty glyph
// name.
constexpr std::array<GlyphName, 44> kGlyphs = {{
    {"space", 0x20},        {"exclam", 0x21},      {"quotedbl", 0x22},   {"numbersign", 0x23},
    {"dollar", 0x24},       {"percent", 0x25},     {"ampersand", 0x26},  {"quotesingle", 0x27},
    {"quoteright", 0x2019}, {"parenleft", 0x28},   {"parenright", 0x29}, {"asterisk", 0x2A},
    {"plus", 0x2B},         {"comma", 0x2C},       {"hyphen", 0x2D},     {"minus", 0x2D},
    {"period", 0x2E},       {"slash", 0x2F},       {"zero", 0x30},       {"one", 0x31},
    {"two", 0x32},          {"three", 0x33},       {"four", 0x34},       {"five", 0x35},
    {"six", 0x36},          {"seven", 0x37},       {"eight", 0x38},      {"nine", 0x39},
    {"colon", 0x3A},        {"semicolon", 0x3B},   {"less", 0x3C},       {"equal", 0x3D},
    {"greater", 0x3E},      {"question", 0x3F},    {"at", 0x40},         {"bracketleft", 0x5B},
    {"backslash", 0x5C},    {"bracketright", 0x5D}, {"underscore", 0x5F}, {"endash", 0x2013},
    {"emdash", 0x2014},     {"bullet", 0x2022},    {"quoteleft", 0x2018}, {"nbspace", 0xA0},
}};

// Windows-1252 at 0x80..0x9F; 0 where it defines nothing.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Keeps the low 32 bits, so a negative code becomes a large key instead of a failure: -1 gives
// 4294967295.
std::uint32_t wrap32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// A bfchar destination or array element: an odd number of digits fails the whole map; bytes
// that are not UTF-16 give the empty text.
PdfResult<std::string> destination_text(std::string_view digits) {
  if (digits.size() % 2 != 0) return perr("non-hexadecimal number found in fromhex() arg");
  return utf16be(strict_hex(digits)).value_or("");
}

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// FirstChar: empty-ish values give 0, numbers truncate, anything else is not a number.
PdfResult<std::int64_t> first_code(const Obj& o) {
  switch (o.kind()) {
    case Obj::Kind::Null: return 0;
    case Obj::Kind::Bool: return o.as_bool() ? 1 : 0;
    case Obj::Kind::Int: return o.as_int();
    case Obj::Kind::Real: return saturate_i64(o.as_real());
    default:
      if (!o.truthy()) return 0;
      return perr("not a number");
  }
}

PdfResult<std::int64_t> truncated(const Obj& o) {
  auto n = o.num();
  if (!n) return std::unexpected(n.error());
  return saturate_i64(*n);
}

}  // namespace

// The digits are not checked, so callers must pass hexadecimal digits only. An empty run gives 0.
std::optional<unsigned __int128> hex_int(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  // Leading zeros do not count towards the 32 digits that fill 128 bits.
  if (digits.size() - i > 32) return std::nullopt;
  unsigned __int128 v = 0;
  for (; i < digits.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(digits[i]);
    // Setting bit 0x20 makes a letter lower case, so "B" and "b" both give 11.
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v << 4 | static_cast<unsigned>(d);
  }
  return v;
}

std::optional<std::string> utf16be(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t u = static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      char32_t lo = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                    static_cast<unsigned char>(bytes[i + 3]);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      // Steps over the low surrogate; the loop's own step covers the high one.
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// Tries the table, then a one-character name, then the "uni" and "u" forms with four to six
// hexadecimal digits. A name that fits none of them gives empty text, which read_font leaves
// unmapped.
PdfResult<std::string> glyph(std::string_view name) {
  for (const auto& g : kGlyphs) {
    if (g.name == name) return utf8(g.c);
  }
  if (!name.empty()) {
    std::size_t pos = 0;
    next_char(name, pos);
    // A single character that takes up the whole name is its own text, such as "A".
    if (pos == name.size() && is_valid_utf8(name)) return std::string(name);
  }
  std::string_view digits;
  if (name.starts_with("uni")) {
    // All the digits after "uni" are read as one number, so "uni0041" gives "A".
    if (name.size() < 7 || name.size() > 9) return std::string();
    digits = name.substr(3);
  } else if (name.starts_with("u") && name.size() >= 5 && name.size() <= 7) {
    digits = name.substr(1);
  } else {
    return std::string();
  }
  std::uint32_t v = 0;
  for (unsigned char c : digits) {
    if (!is_hex(c)) return std::string();
    v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  // Six digits can go past the last Unicode code point; that is an error and fails the font,
  // whereas a surrogate only gives empty text.
  if (v > 0x10FFFF) return perr("chr() arg not in range(0x110000)");
  if (v >= 0xD800 && v <= 0xDFFF) return std::string();
  return utf8(v);
}

PdfResult<std::pair<std::unordered_map<std::uint32_t, std::string>, bool>> parse_cmap(
    std::string_view cmap) {
  static PatternCell hex_cell, cs_cell, bfc_cell, bfc_pair_cell, bfr_cell, bfr_item_cell;
  const Pattern& hex = rx_bytes(hex_cell, "<([0-9A-Fa-f]+)>");
  const Pattern& cs = rx_bytes(cs_cell, "(?s)begincodespacerange(.*?)endcodespacerange");
  const Pattern& bfc = rx_bytes(bfc_cell, "(?s)beginbfchar(.*?)endbfchar");
  const Pattern& bfc_pair = rx_bytes(bfc_pair_cell, "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]*)>");
  const Pattern& bfr = rx_bytes(bfr_cell, "(?s)beginbfrange(.*?)endbfrange");
  const Pattern& bfr_item = rx_bytes(
      bfr_item_cell, "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]+>)");

  std::unordered_map<std::uint32_t, std::string> map;
  bool two_byte = false;
  for (const Match& m : cs.find_all(cmap)) {
    std::string_view body = *m.group(1);
    // Only the first code of each codespace section is looked at; four or more digits mean two
    // bytes.
    if (auto first = hex.find(body); first && first->group(1)->size() >= 4) two_byte = true;
  }
  // The bfchar sections are read before the bfrange ones, and a later entry for the same code
  // replaces an earlier one.
  for (const Match& section : bfc.find_all(cmap)) {
    std::string_view body = *section.group(1);
    for (const Match& pair : bfc_pair.find_all(body)) {
      std::string_view src = *pair.group(1);
      if (src.size() >= 4) two_byte = true;
      auto text = destination_text(*pair.group(2));
      if (!text) return std::unexpected(text.error());
      auto code = hex_int(src);
      // An undecodable destination is stored as empty text. The code still counts as mapped, so
      // text_of does not fall back to Windows-1252 for it and /Differences does not replace it.
      if (code && *code <= kMaxCode) map[static_cast<std::uint32_t>(*code)] = std::move(*text);
    }
  }
  for (const Match& section : bfr.find_all(cmap)) {
    std::string_view body = *section.group(1);
    for (const Match& item : bfr_item.find_all(body)) {
      std::string_view lo_digits = *item.group(1);
      if (lo_digits.size() >= 4) two_byte = true;
      auto lo = hex_int(lo_digits);
      auto hi = hex_int(*item.group(2));
      if (!lo || !hi) continue;
      // Bounds the loop below to 65536 codes for one range. The first comparison keeps the
      // unsigned subtraction from wrapping; a reversed range passes here and is dropped later,
      // unless its destination is an array.
      if (*lo < *hi && *hi - *lo > 65535) continue;
      std::string_view dst = *item.group(3);
      // Array elements go to lo, lo + 1 and so on. The number of elements decides how many codes
      // are set, not the range's upper end.
      if (dst.starts_with("[")) {
        unsigned __int128 k = 0;
        for (const Match& h : hex.find_all(dst)) {
          auto text = destination_text(*h.group(1));
          if (!text) return std::unexpected(text.error());
          if (*lo + k <= kMaxCode) map[static_cast<std::uint32_t>(*lo + k)] = std::move(*text);
          ++k;
        }
        continue;
      }
      std::string_view digits = dst.substr(1, dst.size() - 2);
      if (digits.size() % 2 != 0) return perr("non-hexadecimal number found in fromhex() arg");
      const std::size_t n = digits.size() / 2;
      // The destination is counted up as one 128-bit number, so it can have at most 16 bytes.
      if (*hi < *lo || n > 16) continue;
      // At most 32 digits are left here, so hex_int always has a value.
      const unsigned __int128 base = *hex_int(digits);
      const unsigned __int128 count = *hi - *lo;
      // Both ends are included: <10> <12> <0041> maps 0x10, 0x11 and 0x12 to "A", "B" and "C".
      for (unsigned __int128 i = 0; i <= count; ++i) {
        const unsigned __int128 value = base + i;
        if (value < base) break;  // wrapped past 128 bits: no longer fits
        // A value that has outgrown the destination's own length is skipped. The test on n avoids
        // a shift by 128 bits, which is undefined.
        if (n < 16 && (value >> (8 * n)) != 0) continue;
        if (*lo + i > kMaxCode) continue;
        std::string bytes(n, '\0');
        for (std::size_t b = 0; b < n; ++b) {
          // Writes the value back as n big-endian bytes, lowest byte last.
          bytes[n - 1 - b] = static_cast<char>(static_cast<unsigned>(value >> (8 * b)) & 0xFF);
        }
        // Unlike in bfchar, a value that is not valid UTF-16 leaves its code unmapped.
        if (auto text = utf16be(bytes)) map[static_cast<std::uint32_t>(*lo + i)] = std::move(*text);
      }
    }
  }
  return std::make_pair(std::move(map), two_byte);
}

std::string Font::text_of(std::uint32_t code) const {
  // A mapped text is final even when it is empty.
  if (auto it = unicode.find(code); it != unicode.end()) return it->second;
  if (two_byte) return {};
  if (code < 0x20) return {};
  // 0x80 gives the euro sign, while a gap such as 0x81 falls through and gives U+0081.
  if (code >= 0x80 && code <= 0x9F && kCp1252High[code - 0x80] != 0) {
    return utf8(kCp1252High[code - 0x80]);
  }
  return utf8(static_cast<char32_t>(code));
}

double Font::width_of(std::uint32_t code) const {
  auto it = widths.find(code);
  return it == widths.end() ? default_width : it->second;
}

namespace {

PdfResult<Font> read_font(const Document& doc, const Obj& font_obj) {
  auto resolved = doc.resolve(font_obj);
  if (!resolved) return std::unexpected(resolved.error());
  Font font;
  // Anything but a dictionary gives the default Font: one-byte codes, each 500 wide.
  if (!resolved->is_dict()) return font;
  const Dict& dict = resolved->as_dict();

  auto to_unicode = doc.resolve(dget(dict, "ToUnicode"));
  if (!to_unicode) return std::unexpected(to_unicode.error());
  if (to_unicode->is_stream()) {
    // A stream that cannot be decoded leaves the font without a map; one that decodes but does not
    // parse is an error.
    if (auto data = doc.decode(to_unicode->as_stream())) {
      auto cmap = parse_cmap(as_text(*data));
      if (!cmap.has_value()) return std::unexpected(std::move(cmap).error());
      font.unicode.swap(cmap.value().first);
      font.two_byte = cmap.value().second;
    }
  }

  if (!dget(dict, "Subtype").is_name("Type0")) {
    // A simple font's codes are single bytes, whatever its character map's codespace says.
    font.two_byte = false;
    auto first_obj = doc.resolve(dget(dict, "FirstChar"));
    if (!first_obj) return std::unexpected(first_obj.error());
    auto first = first_code(*first_obj);
    if (!first) return std::unexpected(first.error());
    auto widths = doc.resolve(dget(dict, "Widths"));
    if (!widths) return std::unexpected(widths.error());
    if (widths->is_array()) {
      const Array& list = widths->as_array();
      for (std::size_t i = 0; i < list.size(); ++i) {
        auto item = doc.resolve(list[i]);
        if (!item) return std::unexpected(item.error());
        auto w = item->num();
        if (!w) return std::unexpected(w.error());
        // Entry i belongs to code FirstChar + i: with FirstChar 32, the third width is for code
        // 34. The sum wraps at 32 bits.
        font.widths[wrap32(*first) + static_cast<std::uint32_t>(i)] = *w;
      }
    }
    auto encoding = doc.resolve(dget(dict, "Encoding"));
    if (!encoding) return std::unexpected(encoding.error());
    if (encoding->is_dict()) {
      auto diffs = doc.resolve(dget(encoding->as_dict(), "Differences"));
      if (!diffs) return std::unexpected(diffs.error());
      if (diffs->is_array()) {
        // In /Differences a number sets the current code and each name takes that code and moves
        // on by one: [65 /A /B 97 /a] names 65, 66 and 97. Items of other kinds, Booleans aside,
        // are ignored.
        std::uint32_t code = 0;
        for (const Obj& raw : diffs->as_array()) {
          auto item = doc.resolve(raw);
          if (!item) return std::unexpected(item.error());
          if (item->is_int()) {
            code = wrap32(item->as_int());
          } else if (item->is(Obj::Kind::Bool)) {
            code = item->as_bool() ? 1 : 0;
          } else if (item->is(Obj::Kind::Name)) {
            auto text = glyph(item->text());
            if (!text) return std::unexpected(text.error());
            // The ToUnicode text wins, and of two names for one code the first with text is kept.
            if (!text->empty() && !font.unicode.contains(code)) font.unicode[code] = *text;
            // The code moves on even when the name gave no text, or the names after it would
            // shift.
            ++code;
          }
        }
      }
    }
    // has_map stays true here even without a map, since text_of can fall back to Windows-1252.
    return font;
  }

  font.two_byte = true;
  auto descendants = doc.resolve(dget(dict, "DescendantFonts"));
  if (!descendants) return std::unexpected(descendants.error());
  Obj first_desc;
  if (descendants->is_array() && !descendants->as_array().empty()) {
    // Only the first descendant font is read.
    first_desc = descendants->as_array().front();
  } else if (descendants->truthy() && !descendants->is_array()) {
    return perr("'object' is not subscriptable");
  }
  auto desc = doc.resolve(first_desc);
  if (!desc) return std::unexpected(desc.error());
  if (desc->is_dict()) {
    const Dict& d = desc->as_dict();
    if (auto dw = d.find(std::string_view("DW")); dw == d.end()) {
      // A descendant without DW gets 1000; the 500 that Font starts with stays only when there is
      // no descendant dictionary.
      font.default_width = 1000;
    } else {
      auto v = dw->second.num();
      if (!v) return std::unexpected(v.error());
      font.default_width = *v;
    }
    auto w = doc.resolve(dget(d, "W"));
    if (!w) return std::unexpected(w.error());
    if (w->truthy() && !w->is_array()) return perr("W");
    if (w->is_array()) {
      // W mixes two forms: a first code with an array of widths, or a first code, a last code and
      // one width for them all. [1 [500 600] 10 12 700] gives 500 to code 1, 600 to code 2 and 700
      // to codes 10 to 12.
      const Array& list = w->as_array();
      std::size_t i = 0;
      while (i < list.size()) {
        auto a = doc.resolve(list[i]);
        if (!a) return std::unexpected(a.error());
        // A lone last element is paired with Null, which leads to the break below.
        auto b = i + 1 < list.size() ? doc.resolve(list[i + 1]) : PdfResult<Obj>(Obj());
        if (!b) return std::unexpected(b.error());
        if (b->is_array()) {
          const Array& ws = b->as_array();
          if (!ws.empty()) {
            auto first = truncated(*a);
            if (!first) return std::unexpected(first.error());
            for (std::size_t k = 0; k < ws.size(); ++k) {
              auto item = doc.resolve(ws[k]);
              if (!item) return std::unexpected(item.error());
              auto v = item->num();
              if (!v) return std::unexpected(v.error());
              font.widths[wrap32(*first) + static_cast<std::uint32_t>(k)] = *v;
            }
          }
          i += 2;
          continue;
        }
        // An incomplete group of three ends the walk; the widths read so far are kept.
        if (i + 2 >= list.size()) break;
        auto c = doc.resolve(list[i + 2]);
        if (!c) return std::unexpected(c.error());
        auto width = c->num();
        if (!width) return std::unexpected(width.error());
        auto first = truncated(*a);
        if (!first) return std::unexpected(first.error());
        auto last = truncated(*b);
        if (!last) return std::unexpected(last.error());
        // Differences of saturated values are taken in 128 bits so they cannot overflow.
        const __int128 span = static_cast<__int128>(*last) - *first;
        // At most 65536 codes can be set by one range. A larger one fails the font, whereas
        // parse_cmap merely skips such a range; a reversed one sets nothing.
        if (span > 65535) return perr("width range too large");
        for (__int128 k = 0; k <= span; ++k) {
          font.widths[wrap32(*first) + static_cast<std::uint32_t>(k)] = *width;
        }
        i += 3;
      }
    }
  }
  // Only Type0 fonts get this far. Their codes have no fallback in text_of, so an empty map means
  // that no text can be read.
  if (font.unicode.empty()) font.has_map = false;
  return font;
}

}  // namespace

PdfResult<Font> load_font(const Document& doc, const Obj& font_obj) {
  auto font = read_font(doc, font_obj);
  if (!font) return font;
  // Entry k of low_codes is for code k, so the codes must be added in order from 0. The table is a
  // copy: a later change to the maps or default_width would not show in it.
  font->low_codes.reserve(256);
  for (std::uint32_t code = 0; code < 256; ++code)
    font->low_codes.push_back({font->text_of(code), font->width_of(code)});
  return font;
}

}  // namespace vault_core::readers::pdf
