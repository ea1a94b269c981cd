/*
 * Decodes, checks, trims, case-maps and slices UTF-8, with one decoder, decode_at, saying where a
 * multi-byte sequence ends. An invalid sequence is therefore the same unit for next_char,
 * decode_lossy, char_index and byte_offset, and positions from one fit the others. Case mapping
 * changes ASCII bytes directly and sends other text through UTF-16 to ICU and back through
 * append_utf8. Trims, slices and splits return views, so the caller's text must outlive them.
 */
#include "base/text.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace vault_core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t c;        // kReplacement when the sequence is invalid
  std::size_t size;  // bytes taken: the whole sequence, or its maximal invalid subpart (>= 1)
  bool valid;
};

// Decodes one sequence at text[pos] (pos < size). An invalid sequence takes its maximal subpart:
// the lead byte and the continuation bytes that could still have begun a valid sequence.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  // Range allowed for the next continuation byte. Some lead bytes narrow it for the second byte
  // only.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  // C0 and C1 could only begin overlong forms of ASCII, so they fall to the invalid branch, as do
  // stray continuation bytes and F5 upward.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    // In the same way F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t taken = 1;
  for (std::size_t i = 0; i < need; ++i) {
    if (pos + taken >= text.size()) return {kReplacement, taken, false};
    const auto b = static_cast<unsigned char>(text[pos + taken]);
    // The offending byte is not taken, so it is decoded afresh: E2 82 41 gives one invalid unit of
    // two bytes, then "A".
    if (b < lo || b > hi) return {kReplacement, taken, false};
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
    ++taken;
  }
  return {c, taken, true};
}

// Without an early exit the loop runs many bytes at a time; texts here are short.
bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char ch : text) any |= static_cast<unsigned char>(ch);
  return any < 0x80;
}

// Branch-free, so that the loops run many bytes at a time.
void ascii_map_case(std::string& out, bool lower) {
  const unsigned char first = lower ? 'A' : 'a';
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    // The subtraction wraps in eight bits, so one comparison tests both ends of the range: '@' -
    // 'A' is 255, not below 26. Flipping bit 0x20 switches the case of an ASCII letter.
    ch = static_cast<char>(static_cast<unsigned char>(b - first) < 26 ? b ^ 0x20 : b);
  }
}

bool is_trim_char(char32_t c, bool separators) {
  return is_white_space(c) || (separators && c >= 0x1C && c <= 0x1F);
}

// Byte length of the trim character that ends text, or 0. White space is at most three bytes
// long, and every multi-byte one begins with a lead byte, so looking back is exact.
std::size_t trailing_trim_size(std::string_view text, bool separators) {
  for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
    std::size_t start = text.size() - len;
    Decoded d = decode_at(text, start);
    // The size must equal len, so that the sequence found reaches exactly to the end. For a final
    // U+3000 (E3 80 80), lengths 1 and 2 start on continuation bytes and fail, and length 3 fits.
    if (d.valid && d.size == len) return is_trim_char(d.c, separators) ? len : 0;
  }
  return 0;
}

std::string_view trim(std::string_view text, bool separators) {
  // Printable ASCII at both ends, as most texts have, is never trimmed.
  auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
  // The empty test comes first because front and back need at least one byte.
  if (text.empty() || (printable(text.front()) && printable(text.back()))) return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    // An invalid sequence is not white space, so trimming stops there and leaves it in place.
    if (!d.valid || !is_trim_char(d.c, separators)) break;
    begin += d.size;
  }
  text.remove_prefix(begin);
  while (std::size_t n = trailing_trim_size(text, separators)) text.remove_suffix(n);
  return text;
}

enum class Case { lower, upper };

std::string map_case(std::string_view text, Case which) {
  if (is_ascii(text)) {
    std::string out(text);
    ascii_map_case(out, which == Case::lower);
    return out;
  }
  // Each code point takes no more UTF-16 units than it had bytes, so the reserved room is enough.
  // Invalid sequences enter as U+FFFD.
  std::u16string source;
  source.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    pos += d.size;
    if (d.c < 0x10000) {
      source.push_back(static_cast<char16_t>(d.c));
    } else {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step: U+1F600
      // gives D7C0 + 7D = D83D, then DE00.
      source.push_back(static_cast<char16_t>(0xD7C0 + (d.c >> 10)));
      source.push_back(static_cast<char16_t>(0xDC00 | (d.c & 0x3FF)));
    }
  }
  // Full case mapping grows a text at most threefold; one retry covers any surprise.
  std::u16string mapped(source.size() * 3 + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const auto src = reinterpret_cast<const UChar*>(source.data());
    auto dst = reinterpret_cast<UChar*>(mapped.data());
    const auto cap = static_cast<int32_t>(mapped.size());
    const auto len = static_cast<int32_t>(source.size());
    int32_t n = which == Case::lower ? u_strToLower(dst, cap, src, len, "", &status)
                                     : u_strToUpper(dst, cap, src, len, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt has room for that and a
      // terminator.
      mapped.assign(static_cast<std::size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    mapped.resize(static_cast<std::size_t>(n));
    std::string out;
    out.reserve(mapped.size() + mapped.size() / 2);
    for (std::size_t i = 0; i < mapped.size(); ++i) {
      char32_t c = mapped[i];
      // Joins a surrogate pair back into one code point. A lone surrogate goes on unchanged and
      // append_utf8 turns it into U+FFFD.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < mapped.size() && mapped[i + 1] >= 0xDC00 &&
          mapped[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (mapped[i + 1] - 0xDC00);
        ++i;
      }
      append_utf8(out, c);
    }
    return out;
  }
  // ICU refuses only on allocation failure; keep the text rather than lose it.
  return decode_lossy(text);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, the bulk of any statement, are passed eight bytes at a time.
    std::uint64_t word;
    // The size test runs before the copy, so no read passes the end; memcpy allows any alignment.
    // The mask keeps the top bit of each byte, which is zero throughout only when all eight are
    // ASCII.
    if (pos + 8 <= bytes.size() &&
        (std::memcpy(&word, bytes.data() + pos, 8), (word & 0x8080808080808080ull) == 0)) {
      pos += 8;
      continue;
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    Decoded d = decode_at(bytes, pos);
    if (!d.valid) return false;
    pos += d.size;
  }
  return true;
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    Decoded d = decode_at(bytes, pos);
    if (d.valid) {
      out.append(bytes.substr(pos, d.size));
    } else {
      // One mark replaces the whole invalid unit, so a single bad byte grows to three and the
      // result can outgrow the reserved room.
      append_utf8(out, kReplacement);
    }
    pos += d.size;
  }
  return out;
}

std::string_view strip_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string to_lower(std::string_view text) { return map_case(text, Case::lower); }
void to_lower(std::string_view text, std::string& out) {
  // Copies and lower-cases eight ASCII bytes at a time, noting whether any byte was beyond
  // ASCII (then the full mapping redoes the text).
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  out.assign(text);
  char* data = out.data();
  const std::size_t size = out.size();
  std::uint64_t beyond = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    beyond |= word;
    // With the top bits cleared, the sums below stay under 0x100 in each byte, so no carry spills
    // into its neighbour.
    const std::uint64_t low7 = word & ~kHigh;
    // Adding 0x3F takes 'A' (0x41) to 0x80 but '@' only to 0x7F; adding 0x25 does the same for '['
    // and 'Z'.
    const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;  // high bit: byte >= 'A'
    const std::uint64_t past_z = low7 + (0x7F - 'Z') * kOnes;  // high bit: byte > 'Z'
    // The surviving top bit marks an upper-case letter, and shifted right by two it becomes 0x20,
    // the lower-case bit. ~word leaves out bytes beyond ASCII, whose low seven bits may look like
    // letters.
    word |= (from_a & ~past_z & ~word & kHigh) >> 2;
    std::memcpy(data + i, &word, 8);
  }
  for (; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    beyond |= b;
    data[i] = static_cast<char>(static_cast<unsigned char>(b - 'A') < 26 ? b ^ 0x20 : b);
  }
  // Starts again from text, since out has already been changed.
  if (beyond & kHigh) out = map_case(text, Case::lower);
}
std::string to_upper(std::string_view text) { return map_case(text, Case::upper); }

bool is_white_space(char32_t c) {
  // Settles the ASCII range early. U+001C to U+001F are not white space here; is_trim_char adds
  // them for py_strip.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_alphabetic(char32_t c) {
  // The range test guards the cast, as char32_t can hold values that are no code point.
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  return c <= 0x10FFFF &&
         u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_decimal_digit(char32_t c) {
  return c <= 0x10FFFF && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

std::string_view trim_white_space(std::string_view text) { return trim(text, false); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string_view py_strip(std::string_view text) { return trim(text, true); }

char32_t next_char(std::string_view text, std::size_t& pos) {
  // At the end pos stays put and the result looks like that of an invalid sequence, so loops must
  // test pos themselves.
  if (pos >= text.size()) return kReplacement;
  Decoded d = decode_at(text, pos);
  pos += d.size;
  return d.c;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the appended
  // bytes valid.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Each continuation byte carries six bits, the highest first: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t char_count(std::string_view text) { return char_index(text, text.size()); }

std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  // Running out of text ends the walk too, so an index past the end gives text.size().
  for (std::size_t n = 0; n < index && pos < text.size(); ++n) {
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode_at(text, pos).size;
  }
  return pos;
}

std::size_t char_index(std::string_view text, std::size_t byte_pos) {
  if (byte_pos > text.size()) byte_pos = text.size();
  std::size_t pos = 0, n = 0;
  while (pos < byte_pos) {
    // A byte_pos inside a character counts that character whole: for "é", byte 1 gives 1.
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode_at(text, pos).size;
    ++n;
  }
  return n;
}

std::string_view char_slice(std::string_view text, std::size_t start, std::size_t count) {
  std::size_t begin = byte_offset(text, start);
  std::string_view rest = text.substr(begin);
  // The count is measured from the start of rest, so start and count are not added and cannot
  // overflow.
  return rest.substr(0, count == std::string_view::npos ? rest.size() : byte_offset(rest, count));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    // Without a closing "\n" the last piece is taken as it stands, a final "\r" included.
    if (end == std::string_view::npos) {
      out.push_back(text.substr(begin));
      break;
    }
    std::string_view line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    begin = end + 1;
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0, begin = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    if (is_white_space(c)) {
      // start is where the white space begins, so the piece ends just before it. Within a run
      // in_piece is already false, which keeps empty pieces out.
      if (in_piece) out.push_back(text.substr(begin, start - begin));
      in_piece = false;
    } else if (!in_piece) {
      begin = start;
      in_piece = true;
    }
  }
  // A piece that reaches the end has no white space after it to close it.
  if (in_piece) out.push_back(text.substr(begin));
  return out;
}

}  // namespace vault_core
