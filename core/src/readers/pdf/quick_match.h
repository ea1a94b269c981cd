// Hand-written stand-ins for the patterns the statement reader runs on every line and row.
//
// Each one finds exactly what its pattern finds, but only in ASCII text, where the pattern's
// Unicode classes are plain ASCII sets (`\d` the digits, `\w` letters, digits and "_", `\s`
// tab to carriage return and the blank); callers hand any other text to the pattern itself.
// A statement has thousands of lines, and the pattern engine costs more to start than these
// take to finish.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vault_core::readers::pdf {

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// The leftmost amount at or after `from` as model::amount_in_text() finds it, as byte offsets
// [begin, end); for ASCII text only.
std::optional<std::pair<std::size_t, std::size_t>> find_amount(std::string_view text,
                                                               std::size_t from = 0);

// True when the whole text is one amount in its plainest form ("12.34", "-1,234.56",
// "$5.00"): amount_in_text() then finds that one amount and nothing else, in any text.
bool is_plain_amount(std::string_view text);

// The ASCII text without its amounts, as replacing each match of amount_in_text() by nothing
// gives.
std::string drop_amounts(std::string_view text);

// The ASCII text without the runs of four or more digits that stand on their own (reference
// numbers): neither a word character, ".", nor "," touches them.
std::string drop_references(std::string_view text);

// The ASCII text with every run of two or more white-space bytes made one blank.
std::string squeeze_spaces(std::string_view text);

}  // namespace vault_core::readers::pdf
