/*
 * Turns a statement file into a list of report lines and joins them at the end. layout_report
 * works out the type from the file name, writes a heading, then lets add_pdf or add_text append
 * the body. Each body line goes through structure_of, which splits it at white space and hands
 * every piece to structure_of_piece; there letters gather into a word until end_word prints or
 * masks it. The helpers share no state beyond the output strings passed to them, so each piece
 * starts afresh.
 */
#include "feedback/layout_report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/strings.h"
#include "base/text.h"
#include "readers/pdf/lines.h"

namespace vault_core::feedback {
namespace {

// One character but three bytes in UTF-8, so it is appended and compared as a string, not as a
// char.
constexpr std::string_view kMask = "\u25A2";

// With the next limit this caps a PDF's body at 6 * 80 = 480 structure lines, plus a heading for
// each page shown.
constexpr std::size_t kPdfPagesShown = 6;
constexpr std::size_t kPdfLinesShown = 80;
constexpr std::size_t kTextLinesShown = 40;

// Words a statement prints whatever the bank or the household: showing them gives away
// nothing and tells us which column or section a line belongs to. Sorted for binary search.
constexpr auto kKnownWords = [] {
  // clang-format off
  std::array<std::string_view, 124> words{
      "account", "accounts", "activity", "additions", "amount", "and", "annual", "apr", "atm",
      "available", "average", "balance", "balances", "beginning", "billing", "card", "cash",
      "category", "charge", "charges", "check", "checking", "checks", "closing", "continued",
      "cr", "credit", "credits", "cycle", "daily", "date", "days", "debit", "debits",
      "deposits", "description", "details", "dr", "due", "electronic", "ending", "fee", "fees",
      "for", "from", "in", "information", "interest", "ledger", "limit", "memo", "minimum",
      "money", "new", "no", "number", "of", "on", "opening", "other", "out", "page", "paid",
      "payment", "payments", "percentage", "period", "post", "posted", "posting", "previous",
      "promotional", "purchase", "purchases", "rate", "ref", "reference", "rewards", "running",
      "savings", "section", "service", "statement", "status", "subtractions", "summary", "the",
      "this", "through", "to", "total", "totals", "trans", "transaction", "transactions",
      "transfer", "transfers", "type", "withdrawals", "year", "ytd", "jan", "feb", "mar", "may",
      "jun", "jul", "aug", "sep", "sept", "oct", "nov", "dec", "january", "february", "march",
      "april", "june", "july", "august", "september", "october", "november", "december"};
  // clang-format on
  std::sort(words.begin(), words.end());
  // The words above stand in loose topic order with the months last, so only this compile-time
  // sort makes the binary search valid. A new word may go anywhere in the list, in lower case, but
  // the array size must grow with it.
  return words;
}();

// Matches whole words only, and the list is all lower case: "Balance" is found only if the caller
// lowers it first.
bool is_known_word(std::string_view lowered) {
  return std::binary_search(kKnownWords.begin(), kKnownWords.end(), lowered);
}

// ASCII letters are tested directly. The bound 0xAA is the first letter beyond ASCII, so the range
// before it skips the table lookup. Accented letters count, which keeps a word holding one in a
// single run instead of splitting it into parts that might match the list.
bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0xAA && is_alphabetic(c);
}

// The four ranges are the printable ASCII characters left once the blank, digits and letters are
// taken out. Control characters fall outside them and are masked.
bool is_ascii_punctuation(char32_t c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Appends a mask unless the piece already ends with one, so masks never stand side by side.
void add_mask(std::string& out) {
  if (!out.ends_with(kMask)) out += kMask;
}

// Closes the current run of letters. The lookup uses a lowered copy, but a known word is printed
// in its own case, so "BALANCE" stays "BALANCE". Clearing the word is what lets the caller use it
// for the next run.
void end_word(std::string& out, std::string& word) {
  if (word.empty()) return;
  if (is_known_word(to_lower(word))) {
    out += word;
  } else {
    add_mask(out);
  }
  word.clear();
}

// Works through one white-space free piece. "XYZ*42-Payment" gives "▢*##-Payment": the star ends
// the unknown word XYZ, each digit becomes its own "#", and Payment is in the list. Digits are
// never collapsed, so the length of a number stays visible.
std::string structure_of_piece(std::string_view piece) {
  std::string out, word;
  std::size_t pos = 0;
  while (pos < piece.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(piece, pos);
    if (is_letter(c)) {
      // next_char has moved pos past the whole character, so this copies all of its bytes, not
      // just the first.
      word.append(piece.substr(start, pos - start));
      continue;
    }
    // Must come before the current character is written, or the word would land after the
    // character that ended it.
    end_word(out, word);
    if (c >= '0' && c <= '9') {
      out += '#';
    } else if (is_ascii_punctuation(c)) {
      out += static_cast<char>(c);
    } else {
      add_mask(out);
    }
  }
  // A word that runs to the end of the piece has no following character to close it.
  end_word(out, word);
  return out;
}

void add_pdf(std::vector<std::string>& out, ByteView content) {
  auto pages = readers::pdf::extract(content);
  if (!pages) {
    // The reader's error message is masked like file text, so only listed words, digits as "#" and
    // punctuation of it appear.
    out.push_back(
        fill("The PDF itself couldn't be opened ({}).", {structure_of(pages.error().message)}));
    return;
  }
  out.push_back(cat("Pages: ", pages->size()));
  const std::size_t shown = std::min(pages->size(), kPdfPagesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const readers::pdf::PageText& page = (*pages)[i];
    const std::vector<readers::pdf::Line> lines = readers::pdf::lines(page);
    out.push_back(fill("--- page {} ({} lines{})",
                       {i + 1, lines.size(), page.has_text() ? "" : ", no text layer: a scan"}));
    // The page heading gives the full line count, so a reader can tell when lines beyond the limit
    // were cut.
    const std::size_t n = std::min(lines.size(), kPdfLinesShown);
    for (std::size_t j = 0; j < n; ++j) {
      std::string structure = structure_of(lines[j].text());
      // Blank PDF lines are dropped here, while add_text keeps them as empty report lines.
      if (!structure.empty()) out.push_back(std::move(structure));
    }
  }
}

void add_text(std::vector<std::string>& out, ByteView content) {
  // The lines below are views into this string, so it has to stay alive until the loop is done.
  const std::string text = decode_lossy(as_text(content));
  const std::vector<std::string_view> lines = split_lines(text);
  out.push_back(cat("Lines: ", lines.size()));
  const std::size_t n = std::min(lines.size(), kTextLinesShown);
  for (std::size_t i = 0; i < n; ++i) out.push_back(structure_of(lines[i]));
}

}  // namespace

std::string structure_of(std::string_view text) {
  std::vector<std::string> parts;
  // Masks collapse only within a piece: two unknown words give "▢ ▢", so the number of words still
  // shows.
  for (std::string_view piece : split_white_space(text)) parts.push_back(structure_of_piece(piece));
  return join(parts, " ");
}

std::string file_type(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only the part after the last dot counts: "may.2.CSV" gives "csv", while "page.xhtml" has five
  // characters after the dot and gives "unknown".
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  const bool plain =
      ext.size() <= 4 && std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
  if (!plain) return "unknown";
  std::string out(ext);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string what_was_said(std::string_view reason) {
  // The cut comes first, so a quoted passage that opens before the parenthesis and closes after it
  // has lost its closing quote by the time the loop runs.
  const std::size_t paren = reason.find('(');
  if (paren != std::string_view::npos) reason = reason.substr(0, paren);
  // A quote that opens a passage stands at the start or after a blank; one inside a word
  // ("couldn't") is an apostrophe and stays.
  std::string kept;
  for (std::size_t i = 0; i < reason.size(); ++i) {
    if (reason[i] == '\'' && (i == 0 || reason[i - 1] == ' ')) {
      const std::size_t close = reason.find('\'', i + 1);
      // With no closing quote the rest of the message is dropped, since it may all be quoted text.
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    kept += reason[i];
  }
  // Removing a passage leaves the blanks on both sides of it: "can't read 'x' here" becomes "can't
  // read  here", and rejoining the words makes that one blank.
  std::vector<std::string> words;
  for (std::string_view piece : split_white_space(kept)) words.emplace_back(piece);
  return join(words, " ");
}

std::string layout_report(std::string_view name, ByteView content, std::string_view reason,
                          std::string_view version) {
  // The extension is compared lower-cased, so "STATEMENT.PDF" is read as a PDF.
  const std::string type = file_type(name);
  std::vector<std::string> out{
      "Corvelle: a statement layout it couldn't read",
      fill("Corvelle version: {}", {version}),
      fill("File type: {}", {type}),
      fill("What Corvelle said: {}", {what_was_said(reason)}),
      "",
      "Below is the file's structure only. Words that aren't ordinary statement words are "
      "shown as \u25A2 and every digit",
      "as #, so no amounts, names, merchants or account numbers are included.",
      "",
  };
  // The type comes from the name, not the bytes, so every other type, "unknown" included, is read
  // as text.
  if (type == "pdf") {
    add_pdf(out, content);
  } else {
    add_text(out, content);
  }
  return join(out, "\n");
}

}  // namespace vault_core::feedback
