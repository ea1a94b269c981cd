// The quoted form of a text: how an error message repeats a value the user gave.
//
// The text goes between double quotes; a double quote and a backslash get a backslash before
// them; tab, line feed, carriage return and NUL are written \t, \n, \r and \0; a character
// that does not print (controls, format characters, separators other than the blank,
// unassigned and private-use code points) and a combining mark are written \u{hex} with the
// code point in lower-case hexadecimal. Every other character stands as it is. A byte that is
// not part of valid UTF-8 becomes U+FFFD, so the result is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vault_core {

std::string quoted_form(std::string_view text);

}  // namespace vault_core
