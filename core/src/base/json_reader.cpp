// The reader is a single forward pass over the bytes. Each building block consumes exactly what
// its value needs before it reports, because the place a reason names is where reading stood:
// a scalar of the wrong type is read whole first; a container of the wrong type is not entered;
// a record's own reasons (missing, duplicate, too short) are placed after its closing bracket.
//
// Errors: the first one set stays. Some steps still run after a failure (closing a container
// that a failed visit left open) only to move to the place that the reason must name.
#include "base/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/json_text.h"
#include "base/quoted.h"
#include "base/text.h"

namespace vault_core::json {
namespace {

// The limit counts every array or object including the outermost one, so 127 nested containers
// pass and a 128th is refused even when it is empty.
constexpr int kDepth = 128;  // containers nest at most kDepth - 1 deep


// The shortest round-trip digits of a finite non-zero |v| and the power of ten of the first.
struct Shortest {
  // Kept apart from `digits`, which hold the magnitude only, so both text writers can put the
  // minus sign in front of whatever layout they choose.
  bool negative = false;
  std::string digits;
  // For 19.99 the digits are "1999" and exp10 is 1, so v = 0.1999 * 10^2. The decimal point is
  // implied and never stored in `digits`.
  int exp10 = 0;  // v = 0.d1d2d3... * 10^(exp10 + 1)
};

// Splits the shortest scientific text that std::to_chars gives, such as "1.999e+01", into sign,
// digits and exponent. The value must be finite and non-zero: both callers answer NaN, infinities
// and zeros themselves, because an infinity or NaN has no 'e' to split at.
Shortest shortest(double v) {
  Shortest s;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view t(buf, static_cast<std::size_t>(res.ptr - buf));
  if (!t.empty() && t[0] == '-') {
    s.negative = true;
    t.remove_prefix(1);
  }
  const auto e = t.find('e');
  for (char c : t.substr(0, e))
    if (c != '.') s.digits += c;
  int exp = 0;
  // std::from_chars takes a leading '-' but not a '+', so a plus sign in the exponent has to be
  // stepped over first.
  std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), exp);
  s.exp10 = exp;
  return s;
}

// Iterative depth check, so a deep value built elsewhere cannot exhaust the stack here.
bool too_deep(const Value& v) {
  // Each entry pairs a value with the number of containers around it; the root starts at 0. The
  // pointers stay valid because the tree is only read.
  std::vector<std::pair<const Value*, int>> stack{{&v, 0}};
  while (!stack.empty()) {
    auto [p, d] = stack.back();
    stack.pop_back();
    if (!p->is_structured()) continue;
    // A container with d others around it is level d + 1. With 127 around it the sum is 128 and
    // the value is refused; scalars were already passed over, so they may sit inside the 127th
    // level.
    if (d + 1 >= kDepth) return true;
    for (const auto& child : *p) stack.push_back({&child, d + 1});
  }
  return false;
}

// Appends `name` in backquotes. (Appending piece by piece also keeps GCC 12 from a false
// -Wrestrict warning that `"`" + std::string(...)` draws at -O2.)
void quoted(std::string& m, std::string_view name) {
  m += '`';
  m += name;
  m += '`';
}

// With one name the text is "expected `a`", with two "expected `a` or `b`", and with more
// "expected one of `a`, `b`, `c`". `colon` forces the list form for one or two names as well.
std::string unknown_variant(const std::string& found, std::span<const std::string_view> names,
                            bool colon) {
  std::string m = "unknown variant `" + found + "`, ";
  if (names.empty()) return m + "there are no variants";
  m += "expected ";
  if (colon || names.size() > 2) {
    m += colon ? "one of: " : "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k) m += ", ";
      quoted(m, names[k]);
    }
  } else if (names.size() == 2) {
    quoted(m, names[0]);
    m += " or ";
    quoted(m, names[1]);
  } else {
    quoted(m, names[0]);
  }
  return m;
}

}  // namespace

// Picks the layout from kk, the number of digits before the decimal point. 1.5 has digits "15" and
// kk = 1 and gives "1.5"; 1e15 has kk = 16 and is written out in full with ".0"; 1e16 has kk = 17
// and gives "1e16". On the small side 0.00001 has kk = -4 and stays plain, while 1e-6 has kk = -5
// and gives "1e-6".
std::string float_text(double v) {
  if (!std::isfinite(v)) return v != v ? "NaN" : (v < 0 ? "-inf" : "inf");
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  const Shortest s = shortest(v);
  const int length = static_cast<int>(s.digits.size());
  const int kk = s.exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - length;   // |v| = digits * 10^k
  std::string out = s.negative ? "-" : "";
  // All digits lie before the point, so k zeros pad the number and ".0" keeps it recognisable as
  // floating point. For 1500 the digits are "15", kk is 4 and k is 2, which gives "1500.0".
  if (k >= 0 && kk <= 16) {
    out += s.digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += s.digits.substr(0, kk) + "." + s.digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + s.digits;
  } else if (length == 1) {
    out += s.digits + "e" + std::to_string(kk - 1);
  } else {
    out += s.digits.substr(0, 1) + "." + s.digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// Unlike float_text this never writes an exponent or a trailing ".0", because read_decimal passes
// the result to Decimal::parse, which refuses exponents and turns each place after the point into
// scale. 700.50 gives "700.5" and 1e21 gives a 1 followed by 21 zeros. The largest doubles give
// more than 300 digits, which Decimal::parse then refuses.
std::string float_plain_text(double v) {
  if (!std::isfinite(v)) return v != v ? "NaN" : (v < 0 ? "-inf" : "inf");
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  const Shortest s = shortest(v);
  const int length = static_cast<int>(s.digits.size());
  const int kk = s.exp10 + 1;
  std::string out = s.negative ? "-" : "";
  if (kk >= length) {
    out += s.digits + std::string(static_cast<std::size_t>(kk - length), '0');
  } else if (kk > 0) {
    out += s.digits.substr(0, kk) + "." + s.digits.substr(kk);
  } else {
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + s.digits;
  }
  return out;
}

// An integer literal beyond the 64-bit ranges has kind `floating`, so it is described as floating
// point although it was written without a point.
std::string Number::found() const {
  switch (kind) {
    case Kind::unsigned_int: return "integer `" + std::to_string(u) + "`";
    case Kind::signed_int: return "integer `" + std::to_string(i) + "`";
    case Kind::floating: break;
  }
  return "floating point `" + float_text(f) + "`";
}

// ---- reader state ------------------------------------------------------------------------------

Reader::Reader(std::string_view text, Source source) : text_(text), source_(source) {}

// A value is read by writing it out and parsing that text, so both sources share the same reading
// code. The depth check comes before dump().
Reader::Reader(const Value& value) : source_(Source::value) {
  if (too_deep(value)) {
    set("recursion limit exceeded", false, 0);
    // text_ stays empty here. Later reads meet the end of input, but their errors cannot replace
    // the one already set.
    return;
  }
  // text_ is a view into owned_, so owned_ must be filled first and must not change while the
  // reader is in use.
  owned_ = dump(value);
  text_ = owned_;
}

Error Reader::error() const {
  if (!err_) return {};
  if (source_ == Source::value || !err_->placed) return {err_->message};
  std::size_t line = 1;
  std::size_t column = 0;
  const std::size_t end = std::min(err_->at, text_.size());
  for (std::size_t k = 0; k < end; ++k) {
    if (text_[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return {err_->message + " at line " + std::to_string(line) + " column " + std::to_string(column)};
}

// The single place where an error is stored. It returns false on every path so that callers can
// write `return set(...)`, and it keeps an earlier error, which lets closing steps report freely
// after a failure. `at` has no meaning while `placed` is false.
bool Reader::set(std::string message, bool placed, std::size_t at) {
  if (!err_) err_ = std::make_unique<Err>(Err{std::move(message), placed, at});
  return false;
}

// `peek_place` is for a byte that was looked at but not consumed: the position then counts that
// byte too, limited to the text length at the end of input. Pass false when the offending byte has
// already been consumed, otherwise the column comes out one too far.
bool Reader::syntax(std::string_view message, bool peek_place) {
  return set(std::string(message), true, peek_place ? std::min(i_ + 1, text_.size()) : i_);
}

// Gives an unplaced error its position. end_seq and end_map call it after trying to step past the
// closing bracket, so the innermost container being closed decides where the reason points.
void Reader::place() {
  if (err_ && !err_->placed) {
    err_->placed = true;
    err_->at = i_;
  }
}

// Uses the current offset as it stands, so the caller must first have consumed a scalar it
// complains about, or left a container unopened.
bool Reader::invalid_type(std::string_view found, std::string_view wanted) {
  return set(cat_reason("invalid type: ", found, wanted), true, i_);
}

bool Reader::invalid_value(std::string_view found, std::string_view wanted) {
  return set(cat_reason("invalid value: ", found, wanted), true, i_);
}

bool Reader::fail(std::string message) { return set(std::move(message), true, i_); }

// Leaves the error without a position until the enclosing container closes and place() fills it
// in. If no container closes afterwards, error() returns the message alone.
bool Reader::fail_at_end(std::string message) { return set(std::move(message), false, 0); }

std::string Reader::cat_reason(std::string_view head, std::string_view found,
                               std::string_view wanted) {
  std::string m(head);
  m += found;
  m += ", expected ";
  m += wanted;
  return m;
}

// Skips whitespace for good but does not consume the byte it returns. The cast to unsigned char
// keeps bytes from 0x80 up from coming out negative and being taken for the -1 that marks the end.
int Reader::peek() {
  while (i_ < text_.size()) {
    const char c = text_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++i_;
  }
  return -1;
}

// Does not skip whitespace. Numbers and escapes need this, because a blank inside them ends or
// breaks the token: "1 2" must not read as 12.
int Reader::peek_raw() const {
  return i_ < text_.size() ? static_cast<unsigned char>(text_[i_]) : -1;
}

int Reader::next_byte() {
  if (i_ >= text_.size()) return -1;
  return static_cast<unsigned char>(text_[i_++]);
}

// Called while the opening bracket is still unread, so the error counts that bracket as the place.
// Each successful call is paired with leave() once the container is closed.
bool Reader::enter() {
  if (--depth_left_ == 0) return syntax("recursion limit exceeded", true);
  return true;
}

// Matches the rest of a literal whose first letter is already consumed, such as "ull" for null. It
// does not look at what follows, so in "nullx" the x is left for the next step to refuse.
bool Reader::parse_ident(std::string_view rest) {
  for (char want : rest) {
    const int b = next_byte();
    if (b < 0) return syntax("EOF while parsing a value", false);
    if (b != static_cast<unsigned char>(want)) return syntax("expected ident", false);
  }
  return true;
}

// ---- strings -----------------------------------------------------------------------------------

bool Reader::hex4(std::uint16_t& out) {
  if (text_.size() - i_ < 4) {
    // Moves to the end so that the reported place is the end of the text, not the first of the too
    // few digits.
    i_ = text_.size();
    return syntax("EOF while parsing a string", false);
  }
  std::uint16_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = text_[i_++];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return syntax("invalid escape", false);
    }
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  out = v;
  return true;
}

bool Reader::parse_escape(std::string& out) {
  const int b = next_byte();
  switch (b) {
    case -1: return syntax("EOF while parsing a string", false);
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return syntax("invalid escape", false);
  }
  std::uint16_t n = 0;
  if (!hex4(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return syntax("lone leading surrogate in hex escape", false);
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return true;
  }
  // The byte is consumed before it is compared, so a mismatch is placed just after the byte that
  // broke the pair.
  for (char want : {'\\', 'u'}) {
    const int c = peek_raw();
    if (c < 0) return syntax("EOF while parsing a string", false);
    ++i_;
    if (c != want) return syntax("unexpected end of hex escape", false);
  }
  std::uint16_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return syntax("lone leading surrogate in hex escape", false);
  append_utf8(out, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// After the opening quote.
bool Reader::parse_str(std::string& out) {
  // A string without escapes, as nearly every stored one is, is found, checked and copied in
  // one go; only text beyond ASCII needs the UTF-8 check.
  for (std::size_t j = i_, high = 0; j < text_.size(); ++j) {
    const auto b = static_cast<unsigned char>(text_[j]);
    // i_ has not moved during the scan, so if no closing quote turns up, or an escape or control
    // byte stops the scan, the slower loop below starts again from the opening of the string.
    if (b == '"') {
      const std::string_view run = text_.substr(i_, j - i_);
      i_ = j + 1;
      // `high` is the OR of all bytes seen, so its top bit is set exactly when at least one byte
      // is outside ASCII. The offset already stands past the closing quote, which is where the
      // error is placed.
      if ((high & 0x80) != 0 && !is_valid_utf8(run))
        return syntax("invalid unicode code point", false);
      out.assign(run);
      return true;
    }
    if (b == '\\' || b < 0x20) break;
    high |= b;
  }
  std::string buf;
  // `start` marks the beginning of the literal run not yet copied. It is flushed before each
  // escape and at the closing quote, and reset after the escape, so plain bytes are appended in
  // blocks.
  std::size_t start = i_;
  for (;;) {
    if (i_ >= text_.size()) return syntax("EOF while parsing a string", false);
    const auto b = static_cast<unsigned char>(text_[i_]);
    if (b == '"') {
      buf.append(text_.substr(start, i_ - start));
      ++i_;
      // The check covers the joined text. `out` is written only after it passes, so a failed read
      // leaves the caller's string as it was.
      if (!is_valid_utf8(buf)) return syntax("invalid unicode code point", false);
      out = std::move(buf);
      return true;
    }
    if (b == '\\') {
      buf.append(text_.substr(start, i_ - start));
      ++i_;
      if (!parse_escape(buf)) return false;
      start = i_;
      continue;
    }
    if (b < 0x20) {
      ++i_;
      return syntax("control character (\\u0000-\\u001F) found while parsing a string", false);
    }
    ++i_;
  }
}

bool Reader::read_string(std::string& out, std::string_view wanted) {
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c != '"') return invalid_type_next(wanted);
  ++i_;
  return parse_str(out);
}

bool Reader::read_bool(bool& out, std::string_view wanted) {
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c == 't' || c == 'f') {
    ++i_;
    if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
    out = c == 't';
    return true;
  }
  return invalid_type_next(wanted);
}

// Returns false only for a broken literal such as "nul". Any other value, and also the end of
// input, returns true with was_null false and is left for the next read to handle or refuse.
bool Reader::take_null(bool& was_null) {
  was_null = false;
  if (peek() != 'n') return true;
  ++i_;
  if (!parse_ident("ull")) return false;
  was_null = true;
  return true;
}

// ---- numbers -------------------------------------------------------------------------------------

// From the first digit (the sign, if any, already read; `start` is where the number began).
bool Reader::parse_number(bool positive, std::size_t start, Number& out) {
  const int first = next_byte();
  if (first < 0) return syntax("EOF while parsing a value", false);
  std::uint64_t sig = 0;
  bool floating = false;
  if (first == '0') {
    // JSON forbids leading zeros, so "01" is refused while "0", "0.5" and "0e1" go on.
    if (is_ascii_digit(peek_raw())) return syntax("invalid number", true);
  } else if (first >= '1' && first <= '9') {
    sig = static_cast<std::uint64_t>(first - '0');
    while (is_ascii_digit(peek_raw())) {
      const auto d = static_cast<std::uint64_t>(peek_raw() - '0');
      ++i_;
      // Asks whether sig * 10 + d would pass UINT64_MAX without computing it. For
      // 18446744073709551615 the last step compares 1844674407370955161 with the same number and
      // fits; with a final 6 the limit drops to 1844674407370955160 and the number turns floating.
      // The remaining digits are still consumed so that the lexeme is complete.
      if (!floating && sig > (UINT64_MAX - d) / 10) floating = true;
      if (!floating) sig = sig * 10 + d;
    }
  } else {
    return syntax("invalid number", false);
  }
  if (peek_raw() == '.') {
    ++i_;
    bool digits = false;
    while (is_ascii_digit(peek_raw())) {
      ++i_;
      digits = true;
    }
    if (!digits) return syntax(peek_raw() < 0 ? "EOF while parsing a value" : "invalid number", true);
    floating = true;
  }
  if (peek_raw() == 'e' || peek_raw() == 'E') {
    ++i_;
    if (peek_raw() == '+' || peek_raw() == '-') ++i_;
    const int b = next_byte();
    if (b < 0) return syntax("EOF while parsing a value", false);
    if (!is_ascii_digit(b)) return syntax("invalid number", false);
    while (is_ascii_digit(peek_raw())) ++i_;
    floating = true;
  }
  // The lexeme keeps the exact source text including any minus sign. read_decimal depends on it
  // for integers too long for 64 bits. It is a view into the reader's text and must not outlive
  // it.
  out.lexeme = text_.substr(start, i_ - start);
  if (!floating) {
    if (positive) {
      out.kind = Number::Kind::unsigned_int;
      out.u = sig;
      return true;
    }
    // Accepts -1 down to -2^63. The subtraction is done unsigned, so 2^63 maps to the smallest
    // int64 without signed overflow. "-0" falls through to the floating branch, because an integer
    // could not keep its sign.
    if (sig != 0 && sig <= (std::uint64_t{1} << 63)) {
      out.kind = Number::Kind::signed_int;
      out.i = static_cast<std::int64_t>(0 - sig);
      return true;
    }
  }
  out.kind = Number::Kind::floating;
  double v = 0;
  const auto res = std::from_chars(out.lexeme.data(), out.lexeme.data() + out.lexeme.size(), v);
  // std::from_chars leaves v untouched and reports the same code for values too large and too
  // small, yet the first must be refused and the second read as zero. `magnitude` puts the leading
  // non-zero digit at 10^(magnitude - 1): 1 for "1", -2 for "0.001". Then 1e400 sums to 401 and is
  // refused, while 1e-400 sums to -399 and becomes zero.
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the magnitude the digits and exponent give.
    long magnitude = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    long exp_part = 0;
    std::string_view t = out.lexeme;
    std::size_t k = t[0] == '-' ? 1 : 0;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
      if (t[k] == '.') {
        in_fraction = true;
      } else if (!seen_nonzero && t[k] == '0') {
        if (in_fraction) --magnitude;
      } else {
        if (!seen_nonzero && in_fraction) {
          seen_nonzero = true;
        } else if (!seen_nonzero) {
          seen_nonzero = true;
          ++magnitude;
        } else if (!in_fraction) {
          ++magnitude;
        }
      }
    }
    if (k < t.size()) {
      std::string_view e = t.substr(k + 1);
      const bool neg = !e.empty() && e[0] == '-';
      if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
      for (char c : e) {
        exp_part = exp_part * 10 + (c - '0');
        // Stops a very long exponent from overflowing `long`; once past 100000 further digits are
        // not read.
        if (exp_part > 100000) break;
      }
      if (neg) exp_part = -exp_part;
    }
    if (seen_nonzero && magnitude + exp_part > 0) return syntax("number out of range", false);
    // The sign is kept, so a negative number that underflows reads as -0.0.
    v = positive ? 0.0 : -0.0;
  }
  if (std::isinf(v)) return syntax("number out of range", false);
  out.f = v;
  return true;
}

bool Reader::read_number(Number& out, std::string_view wanted) {
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c == '-') {
    // `start` takes the offset of the minus sign before stepping over it, so the lexeme includes
    // the sign while parse_number begins at the first digit.
    const std::size_t start = i_++;
    return parse_number(false, start, out);
  }
  if (is_ascii_digit(c)) return parse_number(true, i_, out);
  return invalid_type_next(wanted);
}


// ---- type errors -------------------------------------------------------------------------------

bool Reader::invalid_type_next(std::string_view wanted) {
  const int c = peek();
  std::string found;
  switch (c) {
    case 'n':
      ++i_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
    case 'f':
      ++i_;
      if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
      found = c == 't' ? "boolean `true`" : "boolean `false`";
      break;
    case '"': {
      ++i_;
      std::string s;
      if (!parse_str(s)) return false;
      found = "string " + quoted_form(s);
      break;
    }
    // The bracket stays unread, so the error is placed before the container.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_ascii_digit(c)) {
        Number n;
        if (!read_number(n, wanted)) return false;
        found = n.found();
        break;
      }
      return syntax("expected value", true);
  }
  return invalid_type(found, wanted);
}

// ---- containers ----------------------------------------------------------------------------------

bool Reader::begin_seq(Frame& f, std::string_view wanted) {
  f = Frame{};
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c != '[') return invalid_type_next(wanted);
  // The depth check must come before the bracket is consumed, because its error position counts
  // one byte beyond the current offset.
  if (!enter()) return false;
  ++i_;
  f.positional = true;
  return true;
}

bool Reader::next_element(Frame& f, bool& more) {
  more = false;
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a list", true);
  // Success with `more` false means the list has ended. The bracket is left for end_seq, which
  // must be called to consume it and restore the depth.
  if (c == ']') return true;
  // Only the first element may come without a comma. In "[,1]" the comma is left in place and the
  // read of the element refuses it.
  if (f.first) {
    f.first = false;
  } else if (c == ',') {
    ++i_;
    const int c2 = peek();
    if (c2 == ']') return syntax("trailing comma", true);
    if (c2 < 0) return syntax("EOF while parsing a value", true);
  } else {
    return syntax("expected `,` or `]`", true);
  }
  more = true;
  // Counted before the element is read; end_seq starts from this number when it works out a full
  // length.
  ++f.count;
  return true;
}

// Must also be called after a failed visit, with ok false: errors raised here are then ignored,
// but the offset still moves and place() can use it. Success needs both a clean visit and no
// stored error.
bool Reader::end_seq(Frame& f, bool ok) {
  const int c = peek();
  if (c == ']') {
    ++i_;
  } else if (c == ',') {
    // Counts the remaining entries so the reason can state the full length: two taken and two left
    // over give "invalid length 4". Text input reports trailing characters at the extra entry
    // instead.
    if (ok && source_ == Source::value) {
      // A value's array with entries the visit did not take.
      std::size_t len = f.count;
      while (peek() == ',') {
        ++i_;
        if (!skip_value()) break;
        ++len;
      }
      set("invalid length " + std::to_string(len) + ", expected fewer elements in array", false, 0);
    } else {
      ++i_;
      syntax(peek() == ']' ? "trailing comma" : "trailing characters", true);
    }
  } else if (c < 0) {
    syntax("EOF while parsing a list", true);
  } else {
    syntax("trailing characters", true);
  }
  leave();
  place();
  return ok && !err_;
}

bool Reader::begin_map(Frame& f, std::string_view wanted) {
  f = Frame{};
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c != '{') return invalid_type_next(wanted);
  if (!enter()) return false;
  ++i_;
  return true;
}

// Works like next_element: success with `more` false leaves the closing brace for end_map. The key
// comes back with its escapes resolved, and the colon is left for colon().
bool Reader::next_key(Frame& f, std::string& key, bool& more) {
  more = false;
  int c = peek();
  if (c == '}') return true;
  if (c < 0) return syntax("EOF while parsing an object", true);
  // A comma directly after the opening brace does not match here because `first` is still set; it
  // ends as "key must be a string".
  if (c == ',' && !f.first) {
    ++i_;
    c = peek();
  } else if (f.first) {
    f.first = false;
  } else {
    return syntax("expected `,` or `}`", true);
  }
  if (c == '"') {
    ++i_;
    key.clear();
    if (!parse_str(key)) return false;
    more = true;
    ++f.count;
    return true;
  }
  if (c == '}') return syntax("trailing comma", true);
  if (c < 0) return syntax("EOF while parsing a value", true);
  return syntax("key must be a string", true);
}

// A shortcut for a key expected next: it compares the raw bytes, quotes included, without decoding
// or copying. On false no error is set and only whitespace has been passed, so next_key can still
// read the same key. A blank after the comma or a key spelled with escapes also gives false.
bool Reader::take_key(Frame& f, std::string_view name) {
  const int c = peek();
  std::size_t at = i_;
  if (!f.first) {
    if (c != ',') return false;
    ++at;
  }
  // The two extra bytes are the quotes: for "rollover" `end` lies 10 bytes past the opening quote.
  // Testing it against the text size first keeps the following index accesses in range.
  const std::size_t end = at + name.size() + 2;
  if (end > text_.size() || text_[at] != '"' || text_[end - 1] != '"' ||
      text_.substr(at + 1, name.size()) != name)
    return false;
  i_ = end;
  f.first = false;
  ++f.count;
  return true;
}

bool Reader::colon() {
  const int c = peek();
  if (c == ':') {
    ++i_;
    return true;
  }
  if (c < 0) return syntax("EOF while parsing an object", true);
  return syntax("expected `:`", true);
}

bool Reader::end_map(Frame&, bool ok) {
  const int c = peek();
  if (c == '}') {
    ++i_;
  } else if (c == ',') {
    syntax("trailing comma", true);
  } else if (c < 0) {
    syntax("EOF while parsing an object", true);
  } else {
    syntax("trailing characters", true);
  }
  leave();
  place();
  return ok && !err_;
}

// Accepts both forms of a record and notes which one in `positional`, so that end_record can close
// it with the matching function.
bool Reader::begin_record(Frame& f, std::string_view wanted) {
  f = Frame{};
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c != '[' && c != '{') return invalid_type_next(wanted);
  if (!enter()) return false;
  ++i_;
  f.positional = c == '[';
  return true;
}

bool Reader::end_record(Frame& f, bool ok) { return f.positional ? end_seq(f, ok) : end_map(f, ok); }

// Call this after the outermost value. Only whitespace may follow it, so "1 2" is refused here and
// not by the number reader.
bool Reader::finish() {
  if (err_) return false;
  if (peek() >= 0) return syntax("trailing characters", true);
  return true;
}

// ---- skipping ------------------------------------------------------------------------------------

bool Reader::skip_string() {
  for (;;) {
    if (i_ >= text_.size()) return syntax("EOF while parsing a string", false);
    const auto b = static_cast<unsigned char>(text_[i_]);
    if (b == '"') {
      ++i_;
      return true;
    }
    if (b == '\\') {
      ++i_;
      const int e = next_byte();
      switch (e) {
        case -1: return syntax("EOF while parsing a string", false);
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': {
          std::uint16_t ignored = 0;
          if (!hex4(ignored)) return false;
          break;
        }
        default: return syntax("invalid escape", false);
      }
      continue;
    }
    if (b < 0x20) return syntax("control character (\\u0000-\\u001F) found while parsing a string", false);
    ++i_;
  }
}

// Follows the same grammar as parse_number but computes no value, so a number out of range such as
// 1e400 can be skipped. The caller has already consumed a minus sign.
bool Reader::skip_number() {
  const int first = next_byte();
  if (first == '0') {
    if (is_ascii_digit(peek_raw())) return syntax("invalid number", true);
  } else if (first >= '1' && first <= '9') {
    while (is_ascii_digit(peek_raw())) ++i_;
  } else {
    return syntax("invalid number", false);
  }
  if (peek_raw() == '.') {
    ++i_;
    bool digits = false;
    while (is_ascii_digit(peek_raw())) {
      ++i_;
      digits = true;
    }
    if (!digits) return syntax("invalid number", true);
  }
  if (peek_raw() == 'e' || peek_raw() == 'E') {
    ++i_;
    if (peek_raw() == '+' || peek_raw() == '-') ++i_;
    if (!is_ascii_digit(next_byte())) return syntax("invalid number", false);
    while (is_ascii_digit(peek_raw())) ++i_;
  }
  return true;
}

// Iterative: the open containers live in `open`, so any depth costs only heap.
bool Reader::skip_value() {
  std::string open;
  int enclosing = 0;
  for (;;) {
    const int c = peek();
    if (c < 0) return syntax("EOF while parsing a value", true);
    int frame = 0;
    switch (c) {
      case 'n': ++i_; if (!parse_ident("ull")) return false; break;
      case 't': ++i_; if (!parse_ident("rue")) return false; break;
      case 'f': ++i_; if (!parse_ident("alse")) return false; break;
      case '-': ++i_; if (!skip_number()) return false; break;
      case '"': ++i_; if (!skip_string()) return false; break;
      case '[':
      case '{':
        if (enclosing) open += static_cast<char>(enclosing);
        enclosing = 0;
        ++i_;
        frame = c;
        break;
      default:
        if (is_ascii_digit(c)) {
          if (!skip_number()) return false;
          break;
        }
        return syntax("expected value", true);
    }
    bool accept_comma;
    if (frame) {
      // Just after an opening bracket a closing bracket or a first member may follow, but not a
      // comma. After a complete value it is a comma or a closing bracket.
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!open.empty()) {
      frame = static_cast<unsigned char>(open.back());
      open.pop_back();
      accept_comma = true;
    } else {
      return true;
    }
    // Runs on over successive closing brackets, so "]]}" is handled without going back to the
    // value switch. It is left at a comma or at the first member of a new container.
    for (;;) {
      const int d = peek();
      if (d == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++i_;
        if (open.empty()) return true;
        frame = static_cast<unsigned char>(open.back());
        open.pop_back();
        accept_comma = true;
        continue;
      }
      if (d < 0)
        return syntax(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object", true);
      if (accept_comma) return syntax(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`", true);
      break;
    }
    // In an object each value is preceded by a key and a colon, so both are consumed here, leaving
    // the outer loop at a value in either kind of container.
    if (frame == '{') {
      const int d = peek();
      if (d < 0) return syntax("EOF while parsing an object", true);
      if (d != '"') return syntax("key must be a string", true);
      ++i_;
      if (!skip_string()) return false;
      const int e = peek();
      if (e < 0) return syntax("EOF while parsing an object", true);
      if (e != ':') return syntax("expected `:`", true);
      ++i_;
    }
    enclosing = frame;
  }
}

// ---- any value -----------------------------------------------------------------------------------

template <class J>
bool Reader::any(J& out, Repeats* repeats) {
  // Recurses once per level. begin_seq and begin_map go through enter(), which refuses deep
  // nesting and so bounds the stack use. After a failure inside a container the end function is
  // still called, so an unplaced error receives its position.
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  switch (c) {
    case 'n': ++i_; if (!parse_ident("ull")) return false; out = nullptr; return true;
    case 't': ++i_; if (!parse_ident("rue")) return false; out = true; return true;
    case 'f': ++i_; if (!parse_ident("alse")) return false; out = false; return true;
    case '"': {
      ++i_;
      std::string s;
      if (!parse_str(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      Frame f;
      if (!begin_seq(f, "any valid JSON value")) return false;
      out = J::array();
      bool ok = true;
      for (;;) {
        bool more = false;
        if (!next_element(f, more)) {
          ok = false;
          break;
        }
        if (!more) break;
        J v;
        if (!any(v, repeats)) {
          ok = false;
          break;
        }
        out.push_back(std::move(v));
      }
      return end_seq(f, ok);
    }
    case '{': {
      Frame f;
      if (!begin_map(f, "any valid JSON value")) return false;
      out = J::object();
      bool ok = true;
      std::string key;
      for (;;) {
        bool more = false;
        if (!next_key(f, key, more)) {
          ok = false;
          break;
        }
        if (!more) break;
        // `at` is the path of keys down to the current member. It is pushed before the value is
        // read so that nested objects extend it, and popped afterwards. Array positions do not
        // appear in it.
        if (repeats) repeats->at.push_back(key);
        J v;
        if (!colon() || !any(v, repeats)) {
          ok = false;
          break;
        }
        if (!repeats) {
          // Without `repeats` the last value given for a key wins.
          out[key] = std::move(v);
          continue;
        }
        // With `repeats` the first value wins and the path of the first repetition met is kept:
        // {"a":{"b":1,"b":2}} records a, b. A value is read completely before its own key is
        // tested, so a repetition inside it is recorded ahead of a repetition of the key itself.
        if (!out.contains(key)) out[key] = std::move(v);
        else if (repeats->first.empty()) repeats->first = repeats->at;
        repeats->at.pop_back();
      }
      return end_map(f, ok);
    }
    default: break;
  }
  if (c == '-' || is_ascii_digit(c)) {
    Number n;
    if (!read_number(n, "any valid JSON value")) return false;
    switch (n.kind) {
      case Number::Kind::unsigned_int: out = n.u; break;
      case Number::Kind::signed_int: out = n.i; break;
      case Number::Kind::floating: out = n.f; break;
    }
    return true;
  }
  return syntax("expected value", true);
}

bool Reader::read_any(Value& out) { return any(out, nullptr); }
bool Reader::read_any(Ordered& out) { return any(out, nullptr); }
// Differs from the other two overloads in more than the report: when a key is repeated, `out`
// holds its first value, not its last.
bool Reader::read_any(Value& out, std::vector<std::string>& repeated) {
  Repeats repeats{{}, repeated};
  return any(out, &repeats);
}

// ---- decimals ------------------------------------------------------------------------------------

bool Reader::read_decimal(Decimal& out, std::string_view wanted) {
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c == '"') {
    ++i_;
    std::string s;
    if (!parse_str(s)) return false;
    // Plain text is tried first, so "12.50" keeps both places; the scientific form is tried only
    // when that fails.
    auto d = Decimal::parse(s);
    if (!d) d = Decimal::parse_scientific(s);
    if (!d) return invalid_value("string " + quoted_form(s), wanted);
    out = *d;
    return true;
  }
  if (c == '-' || is_ascii_digit(c)) {
    Number n;
    if (!read_number(n, wanted)) return false;
    // Decided from the lexeme and not from n.kind, because an integer above 64 bits has kind
    // `floating` and would lose digits on the way through a double. "1e2" counts as a fraction
    // here and becomes "100" through its double value.
    const bool integer = n.lexeme.find_first_of(".eE") == std::string_view::npos;
    // An integer is exact from its digits; a fraction goes through its shortest decimal text.
    auto d = Decimal::parse(integer ? std::string(n.lexeme) : float_plain_text(n.f));
    // Reached when the digits do not fit a Decimal, as with 1e300.
    if (!d) return invalid_value(n.found(), wanted);
    out = *d;
    return true;
  }
  if (c == '[' || c == '{') {
    // Unlike invalid_type_next, a wrong container is entered here. The type error is set without a
    // position, and closing with ok false places it: after the bracket for "[]", or at the first
    // member when there is one.
    if (!enter()) return false;
    ++i_;
    set(cat_reason("invalid type: ", c == '[' ? "sequence" : "map", wanted), false, 0);
    Frame f;
    return c == '[' ? end_seq(f, false) : end_map(f, false);
  }
  return invalid_type_next(wanted);
}

// ---- enumerations --------------------------------------------------------------------------------

bool Reader::read_variant(std::size_t& index, std::string_view enum_name,
                          std::span<const std::string_view> names, bool colon_wording) {
  // `index` is written only on a match, so a failed read leaves the caller's value alone.
  auto lookup = [&](const std::string& s) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == s) {
        index = k;
        return true;
      }
    }
    return set(unknown_variant(s, names, colon_wording), true, i_);
  };
  const int c = peek();
  if (c < 0) return syntax("EOF while parsing a value", true);
  if (c == '"') {
    ++i_;
    std::string s;
    return parse_str(s) && lookup(s);
  }
  if (c != '{') return invalid_type_next("enum " + std::string(enum_name));
  if (!enter()) return false;
  ++i_;
  std::string s;
  if (source_ == Source::value) {
    // A value's object names its variant by its only key, whose value is null.
    Frame f;
    bool more = false;
    if (!next_key(f, s, more)) return false;
    if (!more) return set("invalid value: map, expected map with a single key", false, 0);
    if (!colon()) return false;
    // The value is skipped first so that a second key is noticed before the name is looked up. The
    // offset then returns here, and the shared code below checks that the value is null.
    const std::size_t value_at = i_;
    if (!skip_value()) return false;
    if (peek() == ',') return set("invalid value: map, expected map with a single key", false, 0);
    if (!lookup(s)) return false;
    i_ = value_at;
  } else {
    // For text the name is looked up before the colon and the value are read, so an unknown name
    // is reported ahead of a second key or a value that is not null.
    const int k = peek();
    if (k < 0) return syntax("EOF while parsing a value", true);
    if (k != '"') return invalid_type_next("variant identifier");
    ++i_;
    if (!parse_str(s) || !lookup(s) || !colon()) return false;
  }
  const int u = peek();
  if (u < 0) return syntax("EOF while parsing a value", true);
  if (u != 'n') return invalid_type_next("unit");
  ++i_;
  if (!parse_ident("ull")) return false;
  // This function opened the brace itself and does not call end_map, so it restores the depth
  // here.
  leave();
  const int e = peek();
  if (e == '}') {
    ++i_;
    return true;
  }
  if (e < 0) return syntax("EOF while parsing an object", false);
  return syntax("expected value", false);
}

// Returns a reference either into `args`, valid only as long as that value is alive and unchanged,
// or to a static null that lives for the whole program. Arguments that are not an object are
// treated like a missing key.
const Value& member(const Value& args, std::string_view key) {
  static const Value null_value;
  if (!args.is_object()) return null_value;
  const auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

// ---- parse ----------------------------------------------------------------------------------------

std::expected<Value, Error> parse(std::string_view text) {
  Reader r(text, Source::text);
  Value v;
  if (r.read_any(v) && r.finish()) return v;
  return std::unexpected(r.error());
}

// Takes the same steps as parse and gives the same errors; only the result type differs.
std::expected<Ordered, Error> parse_ordered(std::string_view text) {
  Reader r(text, Source::text);
  Ordered v;
  if (r.read_any(v) && r.finish()) return v;
  return std::unexpected(r.error());
}

}  // namespace vault_core::json
