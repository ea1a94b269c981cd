// Unicode text helpers on ICU. Text is UTF-8 in std::string / std::string_view throughout the
// core; readers make it valid (decode_lossy) before anything else sees it.
//
// Offsets are bytes unless a name says "char" (a Unicode code point). Case mapping is the full
// Unicode mapping, so lengths can change ("ß" upper-cases to "SS").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vault_core {

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (as the WHATWG decoder does: maximal subparts).
std::string decode_lossy(std::string_view bytes);
// Drops a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);

std::string to_lower(std::string_view text);
// to_lower into `out`, reusing its room: for loops that lower-case many texts.
void to_lower(std::string_view text, std::string& out);
std::string to_upper(std::string_view text);

// Unicode White_Space.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// Unicode Numeric_Type other than None (digits, fractions, numerals of every script).
bool is_numeric(char32_t c);
// Decimal digit (General_Category Nd).
bool is_decimal_digit(char32_t c);
// '0' to '9' only, as the JSON grammar has them.
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

// Trims Unicode White_Space from both ends (a view into text).
std::string_view trim_white_space(std::string_view text);
// Whether nothing but Unicode White_Space is in the text.
bool is_blank(std::string_view text);
// The shared white-space trim of statement text: Unicode White_Space and the information
// separators U+001C..U+001F come off both ends; the result is a view into the argument.
// The date reader, the PDF readers, classification and the reports all trim with it, so
// they agree on what a blank cell is.
std::string_view py_strip(std::string_view text);

// Reads the code point at byte offset `pos` (< text.size()) and advances pos past it. At an
// invalid sequence it returns U+FFFD and advances past the sequence's maximal invalid subpart
// (at least one byte, the same unit decode_lossy replaces), so loops always end. The char
// counting and slicing below step the same way.
char32_t next_char(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

std::size_t char_count(std::string_view text);
// Byte offset of the char_index-th code point (text.size() when past the end).
std::size_t byte_offset(std::string_view text, std::size_t char_index);
// Number of code points in text[0, byte_pos).
std::size_t char_index(std::string_view text, std::size_t byte_pos);
// The code points [start, start+count) as a view; clipped to the text.
std::string_view char_slice(std::string_view text, std::size_t start,
                            std::size_t count = std::string_view::npos);

// The lines of a text: split at each "\n", a "\r" just before it dropped; a final "\n" starts
// no further line, so an empty text has no lines. Views into the argument.
std::vector<std::string_view> split_lines(std::string_view text);
// The pieces of a text between runs of Unicode White_Space; none is empty. Views into the
// argument.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace vault_core
