// Layout report: the shape of a statement file that the readers could not read, for the user
// to send to us so that its layout can be supported, with none of the file's content in it.
//
// `structure_of` keeps a text's white-space layout, ASCII punctuation and the ordinary words
// that statements print (balance, payment, month names ...) and turns everything else into
// masks: each digit 0-9 into "#", every other word and every other character into "▢", with
// masks side by side inside one piece collapsed into one. So no amount, name, merchant or
// account number can be read back from the report; only where such things stand.
//
// `layout_report` heads the structure with the file type, the program's version and what the
// import said (cut before its first parenthesis and with quoted passages removed, since those
// repeat the file's own text), then shows the first pages' rebuilt lines of a PDF or the first
// lines of any other file. Both functions are pure and safe from any thread; they cannot fail.
#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace vault_core::feedback {

// The text's structure: its white-space separated pieces masked and joined with one blank.
std::string structure_of(std::string_view text);

// The file type shown for a file name: its lower-cased extension when that is at most four
// ASCII letters and digits (so a name ending in a dot gives ""), otherwise "unknown".
std::string file_type(std::string_view name);

// The import's message as the report repeats it: cut at the first "(", quoted passages
// removed, white space runs made single blanks.
std::string what_was_said(std::string_view reason);

// The whole report; its lines are joined with "\n" and the last has none.
std::string layout_report(std::string_view name, ByteView content, std::string_view reason,
                          std::string_view version);

}  // namespace vault_core::feedback
