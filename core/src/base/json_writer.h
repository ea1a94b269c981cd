// The streaming JSON writer: writes a value piece by piece, straight from the records it
// describes, without building a tree of generic JSON values first. Large answers (thousands of
// rows) are written this way.
//
// Its text is exactly what the JSON layer's dump_indented prints for the same value (two
// blanks per level, ": " after a key, "{}" and "[]" for empty containers, the same escapes
// and U+FFFD for invalid UTF-8), or in the compact layout exactly what dump prints (no blanks
// at all), so a caller can switch to it without changing a byte of its output. The caller
// keeps the nesting right: every begin has its end, and inside an object every value follows
// its key.
//
// The text builds up in the writer; take() hands over what is written so far (or text() and
// clear() let it be sent), so that an answer can go out in parts while it is written. Not safe
// to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace vault_core::json {

class Writer {
 public:
  enum class Layout { indented, compact };
  explicit Writer(Layout layout = Layout::indented) : compact_(layout == Layout::compact) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void string(std::string_view text);
  void boolean(bool value);
  void integer(std::int64_t value);
  void null();
  // A string value holding the Base64 of `data`, encoded straight into the text: a file's
  // bytes become part of an answer without a separate copy of their encoding.
  void base64(ByteView data);
  // Room for `bytes` more of text, for a caller that knows the answer's size.
  void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  // The text written since the last take() or clear().
  std::string take();
  std::string_view text() const { return out_; }
  std::size_t size() const { return out_.size(); }
  // Forgets the text written so far but keeps its room, for a caller sending it in parts.
  void clear() { out_.clear(); }

 private:
  void open(char bracket);
  void close(char bracket);
  // Before a value: a new line and the indent inside an array (a key does it in an object).
  void before_value();
  void quoted(std::string_view text);

  std::string out_;
  std::vector<std::size_t> counts_;  // members or elements written, per open container
  bool after_key_ = false;
  bool compact_ = false;
};

}  // namespace vault_core::json
