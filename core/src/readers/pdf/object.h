// One PDF object, the reader's error, and the small operations every layer of the PDF reader
// shares.
//
// `Obj` is a tagged union of the twelve kinds of value the reader meets: the PDF data types
// (null, booleans, integers, reals, names, strings, arrays, dictionaries, references, streams)
// plus the bare keywords (`Op`) and delimiters (`Punct`) of the syntax, so the same tokenizer
// serves object data and content streams. Strings hold raw bytes; names and keywords hold their
// bytes decoded as Latin-1 (one character per byte).
//
// Arrays, dictionaries and streams are immutable once built and are held by shared handles, so
// copying an `Obj` never copies a container's elements: an object parsed once can be handed to
// any number of holders. Everything here is a plain value and safe to read from several threads;
// nothing is ever changed in place.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"

namespace vault_core::readers::pdf {

// The PDF reader's failure: one message, shown to the user as it is, without a prefix. The
// message "encrypted" marks an encrypted file.
struct PdfError {
  std::string message;
  const std::string& text() const { return message; }
  bool operator==(const PdfError&) const = default;
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;

inline std::unexpected<PdfError> perr(std::string message) {
  return std::unexpected(PdfError{std::move(message)});
}

class Obj;
using Array = std::vector<Obj>;
using Dict = std::map<std::string, Obj, std::less<>>;

struct Ref {
  std::int64_t num = 0;
  std::int64_t gen = 0;
  bool operator==(const Ref&) const = default;
};

// A stream as stored in the file: its dictionary exactly as written (references unresolved)
// and its still-encoded bytes. Made once by the document and then only shared.
struct Stream {
  Dict dict;
  Bytes raw;
};

class Obj {
 public:
  enum class Kind { Null, Bool, Int, Real, Name, Str, Array, Dict, Ref, Op, Punct, Stream };

  Obj() = default;
  static Obj null() { return Obj(); }
  static Obj boolean(bool b) { return Obj(Value(std::in_place_index<1>, b)); }
  static Obj integer(std::int64_t i) { return Obj(Value(std::in_place_index<2>, i)); }
  static Obj real(double d) { return Obj(Value(std::in_place_index<3>, d)); }
  static Obj name(std::string text) { return Obj(Value(std::in_place_index<4>, std::move(text))); }
  static Obj str(std::string bytes) { return Obj(Value(std::in_place_index<5>, std::move(bytes))); }
  static Obj array(Array items);
  static Obj dict(Dict entries);
  // A Dict that shares an existing dictionary.
  static Obj dict_shared(std::shared_ptr<const Dict> entries) {
    return Obj(Value(std::in_place_index<7>, std::move(entries)));
  }
  static Obj ref(std::int64_t num, std::int64_t gen) {
    return Obj(Value(std::in_place_index<8>, Ref{num, gen}));
  }
  static Obj op(std::string text) { return Obj(Value(std::in_place_index<9>, std::move(text))); }
  // One of "[", "]", "<<", ">>", "{", "}".
  static Obj punct(std::string_view text) {
    return Obj(Value(std::in_place_index<10>, std::string(text)));
  }
  static Obj stream(std::shared_ptr<const Stream> s) {
    return Obj(Value(std::in_place_index<11>, std::move(s)));
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is(Kind k) const { return kind() == k; }
  bool is_null() const { return is(Kind::Null); }
  bool is_int() const { return is(Kind::Int); }
  bool is_dict() const { return is(Kind::Dict); }
  bool is_array() const { return is(Kind::Array); }
  bool is_stream() const { return is(Kind::Stream); }
  bool is_ref() const { return is(Kind::Ref); }
  // True for a Name whose text is exactly `text`.
  bool is_name(std::string_view text) const { return is(Kind::Name) && std::get<4>(v_) == text; }
  // True for an Op whose text is exactly `text`.
  bool is_op(std::string_view text) const { return is(Kind::Op) && std::get<9>(v_) == text; }
  bool is_punct(std::string_view text) const {
    return is(Kind::Punct) && std::get<10>(v_) == text;
  }

  // Payload accessors; each requires the matching kind.
  bool as_bool() const { return std::get<1>(v_); }
  std::int64_t as_int() const { return std::get<2>(v_); }
  double as_real() const { return std::get<3>(v_); }
  // The text of a Name, Op or Punct; the bytes of a Str.
  const std::string& text() const;
  const Array& as_array() const { return *std::get<6>(v_); }
  const Dict& as_dict() const { return *std::get<7>(v_); }
  // The shared handle of a Dict, for holders that keep it.
  const std::shared_ptr<const Dict>& dict_ptr() const { return std::get<7>(v_); }
  Ref as_ref() const { return std::get<8>(v_); }
  const Stream& as_stream() const { return *std::get<11>(v_); }
  const std::shared_ptr<const Stream>& stream_ptr() const { return std::get<11>(v_); }

  // Bool 0/1, Int and Real as a double; anything else fails with "not a number".
  PdfResult<double> num() const;
  bool truthy() const;

  bool operator==(const Obj& o) const;

 private:
  using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::string,
                             std::shared_ptr<const Array>, std::shared_ptr<const Dict>, Ref,
                             std::string, std::string, std::shared_ptr<const Stream>>;
  explicit Obj(Value v) : v_(std::move(v)) {}
  Value v_;
};

// The value under `key`, or a Null shared by every lookup when the key is absent. References
// are returned as they are.
const Obj& dget(const Dict& dict, std::string_view key);

// Replaces every run Int, Int, Op "R" by one Ref.
Array refs(Array items);

// The text form of an object: an Int's decimal digits, a Name's or Op's text, and a diagnostic
// rendering such as Real(1.5) or Str([104, 105]) for everything else.
std::string py_str(const Obj& o);

// One character per byte, U+0000 to U+00FF, as UTF-8.
std::string latin1(std::string_view bytes);

// The hexadecimal digits of `text`, anything else ignored, an odd last digit padded with "0".
std::string from_hex_lenient(std::string_view text);
// The same bytes appended to `out`.
void from_hex_lenient(std::string_view text, std::string& out);

// An even-length run of hexadecimal digits (the caller has checked it) as bytes.
std::string strict_hex(std::string_view digits);

// A double as a signed 64-bit integer, truncated toward zero, saturating at the limits; NaN
// gives 0.
std::int64_t saturate_i64(double d);

}  // namespace vault_core::readers::pdf
