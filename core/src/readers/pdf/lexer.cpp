#include "readers/pdf/lexer.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

namespace vault_core::readers::pdf {

namespace {

// kOpensOrCloses: the bytes that can open or close an array, dictionary, string or comment,
// the only ones that matter to a walk past an object.
enum : unsigned char { kSpace = 1, kDelim = 2, kDigit = 4, kOpensOrCloses = 8 };

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (is_pdf_space(static_cast<unsigned char>(c))) t[c] |= kSpace;
    if (is_pdf_delimiter(static_cast<unsigned char>(c))) t[c] |= kDelim;
    if (c >= '0' && c <= '9') t[c] |= kDigit;
  }
  for (unsigned char c : {'(', '<', '>', '[', ']', '%'}) t[c] |= kOpensOrCloses;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = make_classes();

inline bool ends_token(unsigned char c) { return kClass[c] & (kSpace | kDelim); }
inline bool is_digit(unsigned char c) { return kClass[c] & kDigit; }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view view(ByteView data, std::size_t from, std::size_t to) {
  return {reinterpret_cast<const char*>(data.data()) + from, to - from};
}

// A number token's value: an integer when it has no point and fits, else a double.
struct NumberToken {
  bool integer = false;
  std::int64_t int_value = 0;
  double real_value = 0;
  std::size_t end = 0;
};

// The number that starts at `start`; nothing when the token there is not a number (it is then
// a keyword, such as "+" or "1.2.3").
std::optional<NumberToken> read_number(ByteView data, std::size_t start) {
  const std::size_t n = data.size();
  std::size_t i = start;
  bool negative = false;
  if (data[i] == '+' || data[i] == '-') {
    negative = data[i] == '-';
    ++i;
  }
  // The digits are summed as they are passed; the sum is used only when there are few enough
  // of them for it to be exact.
  std::uint64_t whole = 0;
  const std::size_t digits_start = i;
  while (i < n && is_digit(data[i])) whole = whole * 10 + (data[i++] - '0');
  const bool int_digits = i > digits_start;
  bool dot = false;
  std::size_t fraction_digits = 0;
  if (i < n && data[i] == '.') {
    std::size_t j = i + 1;
    while (j < n && is_digit(data[j])) whole = whole * 10 + (data[j++] - '0');
    if (int_digits || j > i + 1) {
      dot = true;
      fraction_digits = j - i - 1;
      i = j;
    }
  }
  if (!int_digits && !dot) return std::nullopt;
  if (i < n && !ends_token(data[i])) return std::nullopt;
  NumberToken out;
  out.end = i;
  // from_chars takes no "+": the sign is applied separately for integers and kept for reals.
  std::string_view text = view(data, digits_start, i);
  if (!dot && text.size() <= 18) {
    // Eighteen digits always fit: no overflow check needed.
    const auto v = static_cast<std::int64_t>(whole);
    out.integer = true;
    out.int_value = negative ? -v : v;
    return out;
  }
  if (!dot) {
    std::int64_t v = 0;
    std::string_view signed_text = view(data, negative ? start : digits_start, i);
    auto [p, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), v);
    if (ec == std::errc() && p == signed_text.data() + signed_text.size()) {
      out.integer = true;
      out.int_value = v;
      return out;
    }
  }
  if (dot && text.size() <= 16) {
    // Up to 15 digits make a whole number below 2^53, and 10^k is exact for k up to 22: their
    // quotient is the double nearest the decimal, as from_chars would read it.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    const double d = static_cast<double>(whole) / kTens[fraction_digits];
    out.real_value = negative ? -d : d;
    return out;
  }
  double d = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range) d = std::numeric_limits<double>::infinity();
  (void)p;
  out.real_value = negative ? -d : d;
  return out;
}

// The end of a keyword that starts at `start`: it always takes one byte, even a delimiter.
std::size_t keyword_end(ByteView data, std::size_t start) {
  const std::size_t n = data.size();
  std::size_t i = start + 1;
  while (i < n && !ends_token(data[i])) ++i;
  return i;
}

// The bytes of a literal string whose "(" is just before `pos`, appended to `out`; the offset
// just after its ")", or nothing when it does not end.
std::optional<std::size_t> read_literal(ByteView data, std::size_t pos, std::string& out) {
  const std::size_t n = data.size();
  int depth = 1;
  while (pos < n) {
    // Copy the run of bytes that need no attention in one go.
    std::size_t run = pos;
    while (run < n && data[run] != '(' && data[run] != ')' && data[run] != '\\') ++run;
    out.append(reinterpret_cast<const char*>(data.data()) + pos, run - pos);
    pos = run;
    if (pos >= n) break;
    unsigned char c = data[pos++];
    if (c == '(') {
      ++depth;
      out += '(';
    } else if (c == ')') {
      if (--depth == 0) return pos;
      out += ')';
    } else if (c == '\\') {
      if (pos >= n) break;
      unsigned char e = data[pos++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\n': break;
        case '\r':
          if (pos < n && data[pos] == '\n') ++pos;
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned v = e - '0';
            for (int k = 0; k < 2 && pos < n && data[pos] >= '0' && data[pos] <= '7'; ++k) {
              v = v * 8 + (data[pos++] - '0');
            }
            out += static_cast<char>(v & 0xFF);
          } else {
            out += static_cast<char>(e);  // also "(", ")" and "\": the count stays
          }
      }
    }
  }
  return std::nullopt;
}

// The end of a literal string whose "(" is just before `pos`, found as read_literal finds it
// but without keeping its bytes.
std::optional<std::size_t> literal_end(ByteView data, std::size_t pos) {
  const std::size_t n = data.size();
  int depth = 1;
  while (pos < n) {
    const unsigned char c = data[pos++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return pos;
    } else if (c == '\\') {
      // The escaped byte never opens or closes; the digits of an octal escape are no
      // parentheses either.
      if (pos >= n) break;
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

void Lexer::skip_space() {
  const std::size_t n = data.size();
  while (pos < n) {
    unsigned char c = data[pos];
    if (kClass[c] & kSpace) {
      ++pos;
    } else if (c == '%') {
      while (pos < n && data[pos] != '\r' && data[pos] != '\n') ++pos;
    } else {
      return;
    }
  }
}

PdfResult<std::optional<Obj>> Lexer::token() {
  skip_space();
  const std::size_t n = data.size();
  if (pos >= n) return std::optional<Obj>();
  const std::size_t start = pos;
  const unsigned char c = data[pos];
  switch (c) {
    case '(': {
      ++pos;
      auto s = literal_string();
      if (!s) return std::unexpected(s.error());
      return std::optional<Obj>(std::move(*s));
    }
    case '/': return std::optional<Obj>(name());
    case '<': {
      if (pos + 1 < n && data[pos + 1] == '<') {
        pos += 2;
        return std::optional<Obj>(Obj::punct("<<"));
      }
      const void* close = std::memchr(data.data() + pos + 1, '>', n - pos - 1);
      if (close == nullptr) return perr("unterminated hex string");
      std::size_t end = static_cast<const std::uint8_t*>(close) - data.data();
      Obj s = Obj::str(from_hex_lenient(view(data, pos + 1, end)));
      pos = end + 1;
      return std::optional<Obj>(std::move(s));
    }
    case '>':
      if (pos + 1 < n && data[pos + 1] == '>') {
        pos += 2;
        return std::optional<Obj>(Obj::punct(">>"));
      }
      return std::optional<Obj>(keyword(start));
    case '[': ++pos; return std::optional<Obj>(Obj::punct("["));
    case ']': ++pos; return std::optional<Obj>(Obj::punct("]"));
    case '{': ++pos; return std::optional<Obj>(Obj::punct("{"));
    case '}': ++pos; return std::optional<Obj>(Obj::punct("}"));
    default: break;
  }
  if (auto num = number(start)) return num;
  return std::optional<Obj>(keyword(start));
}

std::optional<Obj> Lexer::number(std::size_t start) {
  const auto n = read_number(data, start);
  if (!n) return std::nullopt;
  pos = n->end;
  return n->integer ? Obj::integer(n->int_value) : Obj::real(n->real_value);
}

Obj Lexer::keyword(std::size_t start) {
  pos = keyword_end(data, start);
  return Obj::op(latin1(view(data, start, pos)));
}

Obj Lexer::name() {
  const std::size_t n = data.size();
  std::size_t i = pos + 1;
  std::size_t end = i;
  while (end < n && !ends_token(data[end])) ++end;
  std::string bytes;
  bytes.reserve(end - i);
  while (i < end) {
    unsigned char c = data[i];
    if (c == '#' && end - i >= 3) {
      int hi = hex_digit(data[i + 1]);
      int lo = hex_digit(data[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi << 4 | lo);
        i += 3;
        continue;
      }
    }
    bytes += static_cast<char>(c);
    ++i;
  }
  pos = end;
  return Obj::name(latin1(bytes));
}

PdfResult<Obj> Lexer::literal_string() {
  std::string out;
  auto end = read_literal(data, pos, out);
  if (!end) {
    pos = data.size();
    return perr("unterminated string");
  }
  pos = *end;
  return Obj::str(std::move(out));
}

Lexer::Skipped Lexer::skip_token() {
  skip_space();
  const std::size_t n = data.size();
  if (pos >= n) return Skipped::none;
  const std::size_t start = pos;
  switch (data[pos]) {
    case '(': {
      auto end = literal_end(data, pos + 1);
      if (!end) return Skipped::broken_string;
      pos = *end;
      return Skipped::other;
    }
    case '<': {
      if (pos + 1 < n && data[pos + 1] == '<') {
        pos += 2;
        return Skipped::open_dict;
      }
      const void* close = std::memchr(data.data() + pos + 1, '>', n - pos - 1);
      if (close == nullptr) return Skipped::broken_hex_string;
      pos = static_cast<const std::uint8_t*>(close) - data.data() + 1;
      return Skipped::other;
    }
    case '>':
      pos = pos + 1 < n && data[pos + 1] == '>' ? pos + 2 : keyword_end(data, start);
      return Skipped::other;
    case '[': ++pos; return Skipped::open_array;
    case ']':
    case '{':
    case '}': ++pos; return Skipped::other;
    default:
      // A name, number or keyword: a number ends where a keyword over the same bytes would.
      pos = keyword_end(data, start);
      return Skipped::other;
  }
}

bool Lexer::at_keyword(std::string_view word) {
  skip_space();
  const std::size_t n = data.size();
  return n - pos >= word.size() && view(data, pos, pos + word.size()) == word &&
         (pos + word.size() == n || ends_token(data[pos + word.size()]));
}

template <typename ReadItem>
PdfResult<void> Lexer::each_item(unsigned depth, std::string_view closer, ReadItem&& read_item) {
  const unsigned char close = closer[0];
  const std::size_t n = data.size();
  while (true) {
    if (depth + 1 > max_depth) {
      // Read the token first so a broken token reports its own failure, as it would below.
      std::size_t saved = pos;
      auto t = token();
      if (!t) return std::unexpected(t.error());
      if (!*t || (*t)->is_punct(closer)) return {};
      pos = saved;
    } else {
      // The closing delimiter or the end is seen from its first byte; anything else is read
      // once, as the next item.
      skip_space();
      if (pos >= n) return {};
      if (data[pos] == close && (closer.size() == 1 || (pos + 1 < n && data[pos + 1] == close))) {
        pos += closer.size();
        return {};
      }
    }
    auto item = read_item(depth + 1);
    if (!item) return std::unexpected(item.error());
  }
}

PdfResult<Array> Lexer::items(unsigned depth, std::string_view closer) {
  Array out;
  auto read = each_item(depth, closer, [&](unsigned d) -> PdfResult<void> {
    auto item = obj_at(d);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

PdfResult<bool> Lexer::skip_obj(unsigned depth) {
  const auto broken = [](Skipped s) {
    return perr(s == Skipped::broken_string ? "unterminated string" : "unterminated hex string");
  };
  if (depth > max_depth) return perr("object nesting too deep");
  Skipped t = skip_token();
  if (t == Skipped::broken_string || t == Skipped::broken_hex_string) return broken(t);
  if (t != Skipped::open_array && t != Skipped::open_dict) return false;
  const bool dict = t == Skipped::open_dict;
  // The walk of obj_at and each_item, with the arrays and dictionaries still open kept as a
  // stack of their kinds instead of calls: dicts[k] for the one k levels inside this object.
  std::array<bool, max_depth + 1> dicts;
  std::size_t top = 0;
  dicts[0] = dict;
  const std::size_t n = data.size();
  while (true) {
    const bool in_dict = dicts[top];
    if (depth + top + 1 > max_depth) {
      // Only the end or the closing delimiter may follow at the deepest level; anything else
      // is too deep, once its own token has been read without failing.
      const std::size_t saved = pos;
      auto token_there = token();
      if (!token_there) return std::unexpected(token_there.error());
      if (*token_there && !(*token_there)->is_punct(in_dict ? ">>" : "]")) {
        pos = saved;
        return perr("object nesting too deep");
      }
    } else {
      // Names, numbers and keywords end where a delimiter starts, and neither they, white space
      // nor the delimiters "/", ")", "{" and "}" open or close anything: all of it is passed
      // over in one run.
      while (pos < n && !(kClass[data[pos]] & kOpensOrCloses)) ++pos;
      // The end of the data ends every array and dictionary still open.
      if (pos >= n) return dict;
      const bool next_too = pos + 1 < n && data[pos + 1] == data[pos];
      switch (data[pos]) {
        case '%':
          skip_space();
          continue;
        case '(': {
          auto end = literal_end(data, pos + 1);
          if (!end) return perr("unterminated string");
          pos = *end;
          continue;
        }
        case '<': {
          if (next_too) {
            pos += 2;
            dicts[++top] = true;
            continue;
          }
          const void* close = std::memchr(data.data() + pos + 1, '>', n - pos - 1);
          if (close == nullptr) return perr("unterminated hex string");
          pos = static_cast<const std::uint8_t*>(close) - data.data() + 1;
          continue;
        }
        case '[':
          ++pos;
          dicts[++top] = false;
          continue;
        case ']':
          ++pos;
          if (in_dict) continue;  // a "]" of its own inside a dictionary
          break;
        default:  // '>'
          // ">>" closes a dictionary (inside an array it stands on its own); a single ">" is
          // a keyword.
          pos += next_too ? 2 : 1;
          if (!next_too || !in_dict) continue;
          break;
      }
    }
    if (top == 0) return dict;
    --top;
  }
}

PdfResult<Obj> Lexer::obj_at(unsigned depth) {
  if (depth > max_depth) return perr("object nesting too deep");
  auto t = token();
  if (!t) return std::unexpected(t.error());
  if (!*t) return Obj();
  Obj& o = **t;
  switch (o.kind()) {
    case Obj::Kind::Op:
      if (o.text() == "true") return Obj::boolean(true);
      if (o.text() == "false") return Obj::boolean(false);
      if (o.text() == "null") return Obj();
      return std::move(o);
    case Obj::Kind::Punct: {
      if (o.text() == "[") {
        auto list = items(depth, "]");
        if (!list) return std::unexpected(list.error());
        return Obj::array(refs(std::move(*list)));
      }
      if (o.text() == "<<") {
        auto list = items(depth, ">>");
        if (!list) return std::unexpected(list.error());
        Array flat = refs(std::move(*list));
        Dict d;
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
          if (flat[i].is(Obj::Kind::Name)) {
            d.insert_or_assign(flat[i].text(), std::move(flat[i + 1]));
          }
        }
        return Obj::dict(std::move(d));
      }
      return std::move(o);
    }
    default: return std::move(o);
  }
}

PdfResult<ContentToken> ContentLexer::next(std::string& strings) {
  lex_.skip_space();
  const ByteView data = lex_.data;
  const std::size_t n = data.size();
  std::size_t& pos = lex_.pos;
  ContentToken t;
  t.begin = pos;
  if (pos >= n) return t;
  switch (data[pos]) {
    case '(': {
      const std::size_t before = strings.size();
      auto end = read_literal(data, pos + 1, strings);
      if (!end) return perr("unterminated string");
      pos = *end;
      t.kind = ContentToken::Kind::string;
      t.size = strings.size() - before;
      return t;
    }
    case '/':
      pos = keyword_end(data, pos);
      t.kind = ContentToken::Kind::other;
      return t;
    case '<': {
      if (pos + 1 < n && data[pos + 1] == '<') {
        pos += 2;
        t.kind = ContentToken::Kind::open_dict;
        return t;
      }
      const void* close = std::memchr(data.data() + pos + 1, '>', n - pos - 1);
      if (close == nullptr) return perr("unterminated hex string");
      const std::size_t end = static_cast<const std::uint8_t*>(close) - data.data();
      const std::size_t before = strings.size();
      from_hex_lenient(view(data, pos + 1, end), strings);
      pos = end + 1;
      t.kind = ContentToken::Kind::string;
      t.size = strings.size() - before;
      return t;
    }
    case '>':
      if (pos + 1 < n && data[pos + 1] == '>') {
        pos += 2;
        t.kind = ContentToken::Kind::other;
        return t;
      }
      break;
    case '[':
      ++pos;
      t.kind = ContentToken::Kind::open_array;
      return t;
    case ']':
      ++pos;
      t.kind = ContentToken::Kind::close_array;
      return t;
    case '{':
    case '}':
      ++pos;
      t.kind = ContentToken::Kind::other;
      return t;
    default: {
      // Only a sign, a digit or a point starts a number.
      const unsigned char c = data[pos];
      if (!(is_digit(c) || c == '-' || c == '+' || c == '.')) break;
      if (auto number = read_number(data, pos)) {
        pos = number->end;
        t.kind = ContentToken::Kind::number;
        t.integer = number->integer;
        t.number = number->integer ? static_cast<double>(number->int_value) : number->real_value;
        return t;
      }
    }
  }
  pos = keyword_end(data, t.begin);
  t.kind = ContentToken::Kind::keyword;
  t.word = view(data, t.begin, pos);
  return t;
}

}  // namespace vault_core::readers::pdf
