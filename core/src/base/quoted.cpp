/*
 * Builds the quoted copy one code point at a time with next_char, which moves on even at invalid
 * bytes, so the loop ends. Named escapes are tried first, then plain ASCII is copied, and ICU's
 * character data is asked only about what is left.
 */
#include "base/quoted.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "base/text.h"

namespace vault_core {
namespace {

bool prints(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string quoted_form(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_char(text, pos);
    switch (c) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (prints(c) && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
      append_utf8(out, c);
    } else {
      out += "\\u{";
      bool started = false;
      // Six hex digits from the top, leading zeros dropped: U+0301 skips three zeros, then writes
      // 301, its inner zero kept because started is set.
      for (int shift = 20; shift >= 0; shift -= 4) {
        const auto nibble = (c >> shift) & 0xF;
        if (nibble != 0 || started || shift == 0) {
          out += kHex[nibble];
          started = true;
        }
      }
      out += '}';
    }
  }
  out += '"';
  return out;
}

}  // namespace vault_core
