// A font as the text reader needs it: the text and the advance width of each character code.
//
// `load_font` reads a font dictionary once into a `Font`: a map from codes to text (from the
// ToUnicode character map, then the glyph names of /Differences), a map from codes to widths
// (in 1/1000 of the font size), the width of an unlisted code, and whether codes are one or two
// bytes long. Glyph shapes, font programs and metrics files are never read. A `Font` does not
// change after it is built and may be shared freely.
//
// Simple fonts (anything but Type0) always read one byte per code, whatever their character
// map's codespace says: the map's four-digit source codes then name one-byte codes. Composite
// (Type0) fonts read two bytes per code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "readers/pdf/document.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {

struct Font {
  std::unordered_map<std::uint32_t, std::string> unicode;
  std::unordered_map<std::uint32_t, double> widths;
  double default_width = 500;
  bool two_byte = false;
  // False only for a composite font without any mapped code: its text cannot be read.
  bool has_map = true;

  // The mapped text; else nothing for two-byte codes; else Windows-1252 (ISO 8859-1 where it
  // has no character), with the control codes below 0x20 giving nothing.
  std::string text_of(std::uint32_t code) const;
  double width_of(std::uint32_t code) const;

  // text_of and width_of of each code below 256, worked out once by load_font so that showing
  // a string looks nothing up; empty in a Font made otherwise.
  struct Glyph {
    std::string text;
    double width = 0;
  };
  std::vector<Glyph> low_codes;
};

// Loads the font object a /Font resource holds (a reference, a dictionary, or Null for a name
// the resources lack, which gives the default Font).
PdfResult<Font> load_font(const Document& doc, const Obj& font);

// The codes and texts of a ToUnicode character map, and whether its codes are two bytes long.
PdfResult<std::pair<std::unordered_map<std::uint32_t, std::string>, bool>> parse_cmap(
    std::string_view cmap);

// The text of a /Differences glyph name; empty for a name no rule covers.
PdfResult<std::string> glyph(std::string_view name);

// The value of a run of hexadecimal digits; nothing past 128 bits.
std::optional<unsigned __int128> hex_int(std::string_view digits);

// UTF-16 big-endian bytes as UTF-8; nothing for an odd length or an unpaired surrogate.
std::optional<std::string> utf16be(std::string_view bytes);

}  // namespace vault_core::readers::pdf
