// The tokenizer of PDF syntax: reads tokens and whole objects from borrowed bytes.
//
// The same reader serves the file itself (at the offset of an object), the decoded data of an
// object stream and decoded page content, whose operators come back as `Op` objects. It knows
// nothing of files, pages or fonts: keywords such as "true", "R" or "obj" are plain `Op` tokens
// until `obj_at` folds them into values.
//
// A Lexer never copies or changes its bytes; they must outlive it. `pos` is public so callers
// can save and restore their place. Every loop advances `pos`, and nesting of arrays and
// dictionaries is cut at 64 levels, so any input, however hostile, is read in bounded time and
// stack. After a failure the Lexer is not meant to be read further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {

class Lexer {
 public:
  // Deeper nesting of arrays and dictionaries fails with "object nesting too deep".
  static constexpr unsigned max_depth = 64;

  explicit Lexer(ByteView data, std::size_t pos = 0) : data(data), pos(pos) {}
  explicit Lexer(std::string_view data, std::size_t pos = 0) : Lexer(as_bytes(data), pos) {}

  // The next token (Int, Real, Name, Str, Op or Punct), or nullopt when only white space and
  // comments are left. On success `pos` is just after the token.
  PdfResult<std::optional<Obj>> token();

  // One complete object; Null at the end of the data. Pass 0 for `depth` from outside.
  PdfResult<Obj> obj_at(unsigned depth);

  // Reads past one object as obj_at reads it, failing where obj_at fails, but builds no array
  // or dictionary: true when the object is a dictionary.
  PdfResult<bool> skip_obj(unsigned depth);

  // True when the next token is the keyword `word`; `pos` moves past white space only.
  bool at_keyword(std::string_view word);

  ByteView data;
  std::size_t pos;

 private:
  // What skip_token passed over: nothing (the end), the opening delimiter of an array or
  // dictionary, any other token, or a string that does not end.
  enum class Skipped { none, open_array, open_dict, other, broken_string, broken_hex_string };

  void skip_space();
  PdfResult<Obj> literal_string();
  Obj name();
  Obj keyword(std::size_t start);
  std::optional<Obj> number(std::size_t start);
  // Moves past the next token as token() reads it, without making it; where token() would fail
  // on a string that does not end, says so instead.
  Skipped skip_token();
  PdfResult<Array> items(unsigned depth, std::string_view closer);
  // The items of an array or dictionary whose opening delimiter was just read, up to `closer`
  // or the end, each read by `read_item(depth + 1)`.
  template <typename ReadItem>
  PdfResult<void> each_item(unsigned depth, std::string_view closer, ReadItem&& read_item);

  friend class ContentLexer;
};

// One token of page content as ContentLexer reads it.
struct ContentToken {
  enum class Kind : std::uint8_t {
    end,          // only white space and comments were left
    number,       // `number` holds its value, `integer` whether it was read as an integer
    string,       // its bytes were appended to the caller's buffer, `size` of them
    keyword,      // an operator, or true, false, null: `word` holds its bytes
    open_array,   // "["
    close_array,  // "]"
    open_dict,    // "<<"
    other,        // a name, or a delimiter that stands on its own (">>", "{", "}")
  };
  Kind kind = Kind::end;
  bool integer = false;
  double number = 0;
  std::size_t size = 0;
  std::string_view word;
  // Where the token starts: an object reader started here reads it again as an object.
  std::size_t begin = 0;
};

// The tokens of page content, the same tokens the Lexer reads, handed out without making an
// Obj of each: numbers as values, strings decoded into a buffer the caller keeps and reuses,
// operators as views of their bytes. Page content is millions of small tokens, most of them
// numbers and operators that only move the text position. An array or dictionary is left to
// the caller, which reads its items one by one or hands its place to a Lexer.
class ContentLexer {
 public:
  explicit ContentLexer(ByteView data) : lex_(data) {}

  // The next token; a broken string fails as Lexer::token() fails.
  PdfResult<ContentToken> next(std::string& strings);

  std::size_t pos() const { return lex_.pos; }
  void set_pos(std::size_t pos) { lex_.pos = pos; }

 private:
  Lexer lex_;
};

// The six white-space bytes of PDF syntax: NUL, tab, line feed, form feed, carriage return, space.
constexpr bool is_pdf_space(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
constexpr bool is_pdf_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

}  // namespace vault_core::readers::pdf
