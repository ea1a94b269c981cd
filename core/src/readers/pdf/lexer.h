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
#include <optional>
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

  ByteView data;
  std::size_t pos;

 private:
  void skip_space();
  PdfResult<Obj> literal_string();
  Obj name();
  Obj keyword(std::size_t start);
  std::optional<Obj> number(std::size_t start);
  PdfResult<Array> items(unsigned depth, std::string_view closer);
  // The items of an array or dictionary whose opening delimiter was just read, up to `closer`
  // or the end, each read by `read_item(depth + 1)`.
  template <typename ReadItem>
  PdfResult<void> each_item(unsigned depth, std::string_view closer, ReadItem&& read_item);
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
