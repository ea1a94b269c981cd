// Text in the two standard fonts the writer uses (Helvetica and Helvetica-Bold, WinAnsi
// encoding, not embedded): how wide a text prints, how it is shortened to fit, and the bytes
// that stand for it inside a PDF literal string.
//
// Every character is one of three sorts, and the three functions agree on which:
// - ASCII 32..126 prints as itself, at its width in the fonts' published metrics;
// - Latin-1 160..255 and twelve typographic characters (dashes, curly quotes, bullet, "…",
//   euro, trade mark) have a WinAnsi code of their own and count 556 wide in both fonts;
//   U+2192 prints as ">" and U+2212 as "-";
// - everything else (control characters, tab and line feed included, 127..159, invalid
//   UTF-8, other scripts) prints as "?" and is measured as "?".
// So a measured width is always the width of what the page shows. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace vault_core::pdfwrite {

// Printed width in points: the characters' widths in thousandths of the font size, summed,
// times the size, divided by 1000.
double text_width(std::string_view text, bool bold, double size);

// The text unchanged when it is at most max_width wide; otherwise the longest prefix that
// still fits with "…" after it, followed by "…" ("…" alone when not one character fits).
std::string fit(std::string_view text, bool bold, double size, double max_width);

// The bytes of the text inside a PDF literal string (between its parentheses): only bytes
// 32..126, with "(", ")" and "\" escaped and WinAnsi codes above 127 as three octal digits.
std::string escape(std::string_view text);
// escape, appended to out.
void append_escaped(std::string& out, std::string_view text);

}  // namespace vault_core::pdfwrite
