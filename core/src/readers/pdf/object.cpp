/*
 * Builds, compares and prints PDF object values, and converts the raw text they come from:
 * hexadecimal digits to bytes, single bytes to UTF-8, doubles to integers. An Obj keeps its value
 * in a variant whose alternatives are addressed here by number, so the order of that variant and
 * the numbers in this code must change together. Printing starts in py_str and recurses through
 * debug; comparison recurses through the containers' own equality. Both hexadecimal readers share
 * one digit table but treat characters that are not digits differently.
 */
#include "readers/pdf/object.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/strings.h"

namespace vault_core::readers::pdf {

namespace {

// Each byte's value as a hexadecimal digit, or -1.
constexpr std::array<signed char, 256> kHexValue = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
           : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                  : -1;
  }
  return t;
}();

int hex_value(unsigned char c) { return kHexValue[c]; }

// Precisions are tried from 1 up until strtod gives the same double back; 17 digits suffice for
// any finite one. 12.0 fails as "1e+01", passes as "12" and gets its ".0". 100.0 already passes as
// "1e+02" and stays so, since a text with an exponent gets no ".0".
std::string real_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  // Shortest form that reads back to the same double, with a ".0" on whole numbers.
  for (int prec = 1; prec <= 17; ++prec) {
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%.*g", prec, d);
    if (std::strtod(tmp, nullptr) == d) {
      std::snprintf(buf, sizeof buf, "%s", tmp);
      break;
    }
  }
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The diagnostic rendering used inside containers and for every kind without a plain text form.
std::string debug(const Obj& o, int depth) {
  using K = Obj::Kind;
  switch (o.kind()) {
    case K::Null: return "Null";
    case K::Bool: return o.as_bool() ? "Bool(true)" : "Bool(false)";
    case K::Int: return cat("Int(", o.as_int(), ")");
    case K::Real: return cat("Real(", real_text(o.as_real()), ")");
    case K::Name: return cat("Name(", quoted(o.text()), ")");
    case K::Op: return cat("Op(", quoted(o.text()), ")");
    case K::Punct: return cat("Punct(", quoted(o.text()), ")");
    case K::Ref: return cat("Ref(", o.as_ref().num, ", ", o.as_ref().gen, ")");
    case K::Str: {
      std::string out = "Str([";
      bool first = true;
      // Reading the bytes as unsigned prints 0xE9 as 233 rather than as a negative number.
      for (unsigned char c : o.text()) {
        if (!first) out += ", ";
        first = false;
        out += std::to_string(c);
      }
      return out + "])";
    }
    case K::Array: {
      // Containers at depths 0 to 8 are written out and deeper ones abbreviated, which bounds the
      // recursion.
      if (depth > 8) return "Array([..])";
      std::string out = "Array([";
      bool first = true;
      for (const Obj& item : o.as_array()) {
        if (!first) out += ", ";
        first = false;
        out += debug(item, depth + 1);
      }
      return out + "])";
    }
    case K::Dict: {
      if (depth > 8) return "Dict({..})";
      std::string out = "Dict({";
      bool first = true;
      for (const auto& [k, v] : o.as_dict()) {
        if (!first) out += ", ";
        first = false;
        out += cat(quoted(k), ": ", debug(v, depth + 1));
      }
      return out + "})";
    }
    case K::Stream: return cat("Stream(", o.as_stream().raw.size(), " bytes)");
  }
  return "Null";
}

}  // namespace

// The items sit behind a pointer to const, so they cannot be changed through the Obj once it is
// built.
Obj Obj::array(Array items) {
  return Obj(Value(std::in_place_index<6>, std::make_shared<const Array>(std::move(items))));
}

Obj Obj::dict(Dict entries) {
  return Obj(Value(std::in_place_index<7>, std::make_shared<const Dict>(std::move(entries))));
}

// The reference points into this Obj and lives no longer than its value. A kind that holds no
// string ends in the last std::get, which throws std::bad_variant_access.
const std::string& Obj::text() const {
  switch (v_.index()) {
    case 4: return std::get<4>(v_);
    case 5: return std::get<5>(v_);
    case 9: return std::get<9>(v_);
    default: return std::get<10>(v_);
  }
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
PdfResult<double> Obj::num() const {
  switch (kind()) {
    case Kind::Bool: return as_bool() ? 1.0 : 0.0;
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Real: return as_real();
    default: return perr("not a number");
  }
}

bool Obj::truthy() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return as_bool();
    case Kind::Int: return as_int() != 0;
    // Both zeros are false and NaN is true.
    case Kind::Real: return !(as_real() == 0.0);
    case Kind::Name:
    case Kind::Str:
    case Kind::Op: return !text().empty();
    case Kind::Array: return !as_array().empty();
    case Kind::Dict: return !as_dict().empty();
    case Kind::Ref:
    case Kind::Punct:
    case Kind::Stream: return true;
  }
  return false;
}

// Kinds must match first, so Int 1 never equals Real 1.0. Containers are compared by content here
// because the variant's own comparison would compare only their pointers.
bool Obj::operator==(const Obj& o) const {
  if (v_.index() != o.v_.index()) return false;
  switch (kind()) {
    case Kind::Array: return as_array() == o.as_array();
    case Kind::Dict: return as_dict() == o.as_dict();
    case Kind::Stream: {
      const Stream& a = as_stream();
      const Stream& b = o.as_stream();
      // The address test spares comparing the bytes of a stream with itself.
      return &a == &b || (a.dict == b.dict && a.raw == b.raw);
    }
    default: return v_ == o.v_;
  }
}

// A found value is a reference into `dict`, which must outlive it; a missing key gives one shared
// default Obj that lasts for the whole run.
const Obj& dget(const Dict& dict, std::string_view key) {
  static const Obj missing;
  auto it = dict.find(key);
  return it == dict.end() ? missing : it->second;
}

// Folds each "num gen R" triple into one Ref. On a mismatch it moves on by one item only, so 1 2 0
// R becomes Int 1 and Ref(2, 0). Nested arrays are left as they are.
Array refs(Array items) {
  Array out;
  out.reserve(items.size());
  std::size_t i = 0;
  while (i < items.size()) {
    if (i + 2 < items.size() && items[i].is_int() && items[i + 1].is_int() &&
        items[i + 2].is_op("R")) {
      out.push_back(Obj::ref(items[i].as_int(), items[i + 1].as_int()));
      i += 3;
    } else {
      out.push_back(std::move(items[i]));
      ++i;
    }
  }
  return out;
}

// Only the outermost value is plain: a Name A gives A, but inside an array it shows as Name("A").
std::string py_str(const Obj& o) {
  switch (o.kind()) {
    case Obj::Kind::Int: return std::to_string(o.as_int());
    case Obj::Kind::Name:
    case Obj::Kind::Op: return o.text();
    default: return debug(o, 0);
  }
}

std::string latin1(std::string_view bytes) {
  // Most names and keywords are ASCII, which is the same text in UTF-8.
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  out.append(bytes.substr(0, ascii));
  for (unsigned char c : bytes.substr(ascii)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A byte from 0x80 up becomes two: the top two bits go into the first and the low six into
      // the second, so 0xE9 turns into 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string from_hex_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2 + 1);
  from_hex_lenient(text, out);
  return out;
}

// Appends to `out`, keeping what it holds. `text` must not view `out` itself, since growing may
// move its storage.
void from_hex_lenient(std::string_view text, std::string& out) {
  const std::size_t at = out.size();
  // One byte for every two digits at most, and one for an odd last digit, written in place.
  out.resize_and_overwrite(at + text.size() / 2 + 1, [&](char* p, std::size_t) {
    std::size_t n = at;
    int high = -1;
    for (unsigned char c : text) {
      const int v = kHexValue[c];
      // Other characters are skipped even inside a pair, so "4x8" still gives 0x48.
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        p[n++] = static_cast<char>(high << 4 | v);
        high = -1;
      }
    }
    // An odd last digit is the high half of its byte: "486" gives 0x48 0x60.
    if (high >= 0) p[n++] = static_cast<char>(high << 4);
    // The returned count becomes the string's length, cutting off the unused room.
    return n;
  });
}

// Digits are paired by position: a character that is no digit counts as 0 and an odd last one is
// dropped, so "4G5" gives the single byte 0x40.
std::string strict_hex(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    int hi = hex_value(static_cast<unsigned char>(digits[i]));
    int lo = hex_value(static_cast<unsigned char>(digits[i + 1]));
    out += static_cast<char>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
  }
  return out;
}

// Casting NaN or an out-of-range double is undefined behaviour, so those cases are settled before
// the cast, which drops the fraction: -2.9 gives -2.
std::int64_t saturate_i64(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; every double below it converts without overflow.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace vault_core::readers::pdf
