// The CSV record reader: splits text into records of fields.
//
// Quoting follows the common convention: a field that begins with '"' runs to the next lone
// '"', a doubled quote inside it stands for one quote, and delimiters and line ends inside it
// are part of the field. There is no escape character and there are no comment lines. CR, LF
// and CR LF each end a record; empty lines are no records. Records may have different numbers
// of fields, and nothing is trimmed.
//
// Malformed quoting is read leniently rather than refused: a quote inside an unquoted field is
// an ordinary character, text after a closing quote joins the field, and a quoted field left
// open at the end of the text ends there. So every text reads, in one pass over its bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vault_core::csvimport {

using Record = std::vector<std::string>;

// The delimiter most of the first 4096 characters use: tab, comma or semicolon. Tab wins
// every tie (and a text with none of the three); a comma needs more votes than semicolons.
char vote_delimiter(std::string_view text);

std::vector<Record> read_records(std::string_view text, char delimiter);

}  // namespace vault_core::csvimport
