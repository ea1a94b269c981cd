// The strict JSON reader: one forward pass over text (or over a JSON value given as request
// arguments) with the exact reason and place of the first fault. The record codecs
// (base/json_records.h) are built from its blocks; parse reads any JSON as a value.
//
// Nesting deeper than 127 arrays/objects is refused ("recursion limit exceeded"); skipping
// unknown members needs no recursion. A pure function of its input; a Reader is not shared
// between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/json_text.h"

namespace vault_core::json {

// A reading failure; `message` is the whole reason as the user reads it.
struct Error {
  std::string message;
  const std::string& text() const { return message; }
  bool operator==(const Error&) const = default;
};

enum class Source {
  text,   // stored text: duplicate keys refused, reasons carry " at line L column C"
  value,  // a JSON value (request arguments): no positions
};

// A JSON number as the reader classifies it: a non-negative integer that fits 64 bits, a
// negative one that fits 64 bits, or anything else as binary64.
struct Number {
  enum class Kind { unsigned_int, signed_int, floating };
  Kind kind = Kind::unsigned_int;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string_view lexeme;  // the number's own text
  // "integer `5`", "integer `-3`", "floating point `1.5`"
  std::string found() const;
};

// A binary64 as reasons write it: shortest round-trip digits, "6.0", "1.5", "1e300", "-0.0".
std::string float_text(double v);
// A binary64 as plain decimal text with its shortest round-trip digits: "6", "19.99",
// "0.0000001", "1000000000000000000000".
std::string float_plain_text(double v);

// The streaming reader under every codec. Codecs call the building blocks below; each returns
// false once an error is set, and the first error stays.
class Reader {
 public:
  Reader(std::string_view text, Source source);
  // Reads the dumped text of `value` in Source::value mode.
  explicit Reader(const Value& value);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Source source() const { return source_; }
  bool ok() const { return !err_; }
  Error error() const;

  struct Frame {
    bool first = true;
    std::size_t count = 0;
    bool positional = false;
  };

  // The next non-blank byte, or -1 at the end; consumes nothing else.
  int peek();
  bool read_string(std::string& out, std::string_view wanted);
  bool read_bool(bool& out, std::string_view wanted);
  bool read_number(Number& out, std::string_view wanted);
  // Consumes a null if one comes next.
  bool take_null(bool& was_null);
  // Any JSON value, nesting bounded; of a key given twice in one object the last value stays.
  bool read_any(Value& out);
  bool read_any(Ordered& out);
  // The same, except that of a key given twice the first value stays, and `repeated` gets the
  // keys down to the first key given twice, that key last (left empty when none is).
  bool read_any(Value& out, std::vector<std::string>& repeated);
  bool read_decimal(Decimal& out, std::string_view wanted);
  // A variant name from a string or a one-key object; `index` into `names`.
  bool read_variant(std::size_t& index, std::string_view enum_name,
                    std::span<const std::string_view> names, bool colon_wording);

  bool begin_seq(Frame& f, std::string_view wanted);
  bool next_element(Frame& f, bool& more);
  bool end_seq(Frame& f, bool ok);
  bool begin_map(Frame& f, std::string_view wanted);
  bool next_key(Frame& f, std::string& key, bool& more);
  // Consumes the next key when it is written exactly as `name` (plain, in quotes, after its
  // comma): what next_key would read, without reading a string. Consumes nothing otherwise.
  bool take_key(Frame& f, std::string_view name);
  bool colon();
  bool end_map(Frame& f, bool ok);
  // An object (f.positional false) or an array (true) for a record.
  bool begin_record(Frame& f, std::string_view wanted);
  bool end_record(Frame& f, bool ok);
  bool skip_value();
  // Only white space may follow the value.
  bool finish();

  // Reasons of a codec's own checks, placed where reading stands now.
  bool invalid_type(std::string_view found, std::string_view wanted);
  bool invalid_value(std::string_view found, std::string_view wanted);
  bool fail(std::string message);
  // A type error for whatever value comes next (a scalar is read to name it).
  bool invalid_type_next(std::string_view wanted);
  // Reasons placed where the enclosing array or object ends (a record's own checks).
  bool fail_at_end(std::string message);

 private:
  struct Err {
    std::string message;
    bool placed = false;
    std::size_t at = 0;  // bytes before the place
  };
  static std::string cat_reason(std::string_view head, std::string_view found,
                                std::string_view wanted);
  bool syntax(std::string_view message, bool peek_place);
  void place();
  bool set(std::string message, bool placed, std::size_t at);
  int next_byte();
  int peek_raw() const;
  bool skip_string();
  bool skip_number();
  bool parse_ident(std::string_view rest);
  bool parse_str(std::string& out);
  bool parse_escape(std::string& out);
  bool hex4(std::uint16_t& out);
  bool parse_number(bool positive, std::size_t start, Number& out);
  bool enter();
  void leave() { ++depth_left_; }
  struct Repeats {
    std::vector<std::string> at;  // the keys down to the value being read
    std::vector<std::string>& first;
  };
  template <class J>
  bool any(J& out, Repeats* repeats);

  std::string owned_;
  std::string_view text_;
  std::size_t i_ = 0;
  Source source_;
  int depth_left_ = 128;
  std::unique_ptr<Err> err_;
};

// The member `key` of an object, or null when it is missing or `args` is no object: how a
// request argument is looked up before it is read.
const Value& member(const Value& args, std::string_view key);

// Any JSON text as a value (nesting bounded, the reasons of base/json.h).
std::expected<Value, Error> parse(std::string_view text);
std::expected<Ordered, Error> parse_ordered(std::string_view text);

}  // namespace vault_core::json
