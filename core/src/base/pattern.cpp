#include "base/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/strings.h"
#include "base/text.h"

namespace vault_core {

namespace {

// The members of the word-character set, written for use inside a character class.
constexpr std::string_view kWordItems = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";
constexpr std::string_view kSpace = "\\p{White_Space}";
constexpr std::string_view kNotSpace = "\\P{White_Space}";

std::string word_class(bool negated) {
  return cat(negated ? "[^" : "[", kWordItems, "]");
}

std::string word_boundary(bool negated) {
  const std::string w = word_class(false);
  // \b: a word character on exactly one side; \B: on both sides or on neither.
  return negated ? cat("(?:(?<=", w, ")(?=", w, ")|(?<!", w, ")(?!", w, "))")
                 : cat("(?:(?<=", w, ")(?!", w, ")|(?<!", w, ")(?=", w, "))");
}

// Copies a \Q...\E quotation starting at pattern[i] (the backslash) and returns the index after it.
std::size_t copy_quotation(std::string_view pattern, std::size_t i, std::string& out) {
  std::size_t end = pattern.find("\\E", i + 2);
  end = end == std::string_view::npos ? pattern.size() : end + 2;
  out.append(pattern.substr(i, end - i));
  return end;
}

// Translates the class that opens at pattern[i] ('['); returns the index after its ']'.
std::size_t translate_class(std::string_view pattern, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  const bool negated = j < pattern.size() && pattern[j] == '^';
  if (negated) ++j;
  std::string body;
  bool non_word = false;  // the class holds \W, which a class cannot express as a member
  bool closed = false;
  bool first = true;
  while (j < pattern.size()) {
    const char c = pattern[j];
    if (c == ']' && !first) {
      closed = true;
      ++j;
      break;
    }
    first = false;
    if (c == '\\' && j + 1 < pattern.size()) {
      const char n = pattern[j + 1];
      if (n == 'Q') {
        j = copy_quotation(pattern, j, body);
        continue;
      }
      switch (n) {
        case 's': body += kSpace; break;
        case 'S': body += kNotSpace; break;
        case 'w': body += kWordItems; break;
        case 'W': non_word = true; break;
        default: body.append(pattern.substr(j, 2)); break;
      }
      j += 2;
      continue;
    }
    if (c == '[' && j + 1 < pattern.size() &&
        (pattern[j + 1] == ':' || pattern[j + 1] == '.' || pattern[j + 1] == '=')) {
      // A POSIX item such as [:alpha:]: copied whole so its ']' does not close the class.
      const char kind = pattern[j + 1];
      const std::size_t end = pattern.find(std::string{kind, ']'}, j + 2);
      if (end != std::string_view::npos) {
        body.append(pattern.substr(j, end + 2 - j));
        j = end + 2;
        continue;
      }
    }
    body += c;
    ++j;
  }
  if (!closed) {
    // Left for the compiler to refuse with its own message.
    out.append(pattern.substr(i));
    return pattern.size();
  }
  if (!non_word) {
    out += negated ? "[^" : "[";
    out += body;
    out += ']';
    return j;
  }
  // [X\W] is "in X or not a word character"; [^X\W] is "a word character not in X".
  if (body.starts_with('^')) body.insert(0, 1, '\\');
  if (body.empty()) {
    out += word_class(!negated);
  } else if (!negated) {
    out += cat("(?:[", body, "]|", word_class(true), ")");
  } else {
    out += cat("(?:(?![", body, "])", word_class(false), ")");
  }
  return j;
}

struct MatchData {
  pcre2_match_data* data;
  explicit MatchData(const pcre2_code* code)
      : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

struct MatchContext {
  pcre2_match_context* context;
  explicit MatchContext(std::uint32_t limit) : context(pcre2_match_context_create(nullptr)) {
    if (context != nullptr) pcre2_set_match_limit(context, limit);
  }
  ~MatchContext() { pcre2_match_context_free(context); }
  MatchContext(const MatchContext&) = delete;
  MatchContext& operator=(const MatchContext&) = delete;
};

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return cat("pattern engine error ", code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

bool is_limit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT;
}

}  // namespace

std::string translate_text_pattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char n = pattern[i + 1];
      switch (n) {
        case 'Q': i = copy_quotation(pattern, i, out); continue;
        case 's': out += kSpace; break;
        case 'S': out += kNotSpace; break;
        case 'w': out += word_class(false); break;
        case 'W': out += word_class(true); break;
        case 'b': out += word_boundary(false); break;
        case 'B': out += word_boundary(true); break;
        default: out.append(pattern.substr(i, 2)); break;
      }
      i += 2;
      continue;
    }
    if (c == '[') {
      i = translate_class(pattern, i, out);
      continue;
    }
    if (pattern.substr(i).starts_with("(?#")) {
      // A comment runs to the first ')'; nothing inside it is syntax.
      std::size_t end = pattern.find(')', i);
      end = end == std::string_view::npos ? pattern.size() : end + 1;
      out.append(pattern.substr(i, end - i));
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
                       (b >= 'A' && b <= 'Z') || b == '_';
    if (plain) {
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x{";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      out += '}';
    } else {
      out += '\\';
      out += ch;
    }
  }
  return out;
}

struct Pattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Pattern::Pattern(Dialect dialect) : code_(std::make_unique<Code>()), dialect_(dialect) {}

std::expected<std::unique_ptr<Pattern>, std::string> Pattern::compile(std::string_view pattern,
                                                                      Dialect dialect,
                                                                      bool caseless) {
  std::unique_ptr<Pattern> p(new Pattern(dialect));
  std::string source;
  std::uint32_t options = caseless ? PCRE2_CASELESS : 0;
  if (dialect == Dialect::text) {
    source = translate_text_pattern(pattern);
    options |= PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
  } else {
    source = std::string(pattern);
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  p->code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                 options, &error, &offset, nullptr);
  if (p->code_->code == nullptr) return std::unexpected(cat(error_text(error), " at offset ", offset));
  // Machine code where the platform has it; without it the interpreter runs the same pattern.
  pcre2_jit_compile(p->code_->code, PCRE2_JIT_COMPLETE);
  return p;
}

Pattern::Pattern(std::string_view pattern, Dialect dialect, bool caseless) : dialect_(dialect) {
  auto compiled = compile(pattern, dialect, caseless);
  if (!compiled) {
    // Fixed patterns are texts of the program: one that does not compile is a defect.
    std::fprintf(stderr, "fixed pattern does not compile: %.*s: %s\n",
                 static_cast<int>(pattern.size()), pattern.data(), compiled.error().c_str());
    std::abort();
  }
  code_ = std::move((*compiled)->code_);
}

Pattern::~Pattern() = default;

std::expected<std::optional<Match>, MatchFailure> Pattern::try_find(
    std::string_view text, std::size_t start, std::optional<std::uint32_t> match_limit) const {
  return match(text, start, match_limit, false);
}

// text_checked: the caller has made sure that a text-dialect subject is valid UTF-8 and that
// start is on a character boundary, so the engine need not check the whole text again.
std::expected<std::optional<Match>, MatchFailure> Pattern::match(
    std::string_view text, std::size_t start, std::optional<std::uint32_t> match_limit,
    bool text_checked) const {
  if (start > text.size()) return std::optional<Match>();
  MatchData md(code_->code);
  if (md.data == nullptr) return std::unexpected(MatchFailure{MatchFailure::Kind::engine, "out of memory"});
  std::optional<MatchContext> context;
  if (match_limit) {
    context.emplace(*match_limit);
    if (context->context == nullptr) {
      return std::unexpected(MatchFailure{MatchFailure::Kind::engine, "out of memory"});
    }
  }
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const std::uint32_t options = text_checked ? PCRE2_NO_UTF_CHECK : 0;
  pcre2_match_context* mc = context ? context->context : nullptr;
  int rc = pcre2_match(code_->code, subject, text.size(), start, options, md.data, mc);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The machine code's small stack is not a limit of the pattern: the interpreter keeps its
    // backtracking on the heap, under the same step limit.
    rc = pcre2_match(code_->code, subject, text.size(), start, options | PCRE2_NO_JIT, md.data, mc);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Match>();
  if (rc < 0) {
    return std::unexpected(MatchFailure{is_limit(rc) ? MatchFailure::Kind::limit : MatchFailure::Kind::engine,
                                        error_text(rc)});
  }
  const std::uint32_t pairs = pcre2_get_ovector_count(md.data);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
  const std::size_t groups = group_count() + 1;
  std::vector<std::optional<Group>> spans(groups);
  for (std::size_t g = 0; g < groups && g < pairs; ++g) {
    const PCRE2_SIZE b = ovector[2 * g], e = ovector[2 * g + 1];
    if (b == PCRE2_UNSET || e == PCRE2_UNSET) continue;
    // \K can leave a match ending before it starts; keep every span ordered and in the text.
    spans[g] = Group{std::min<std::size_t>(b, text.size()),
                     std::min<std::size_t>(std::max(b, e), text.size())};
  }
  return std::optional<Match>(Match(text, std::move(spans)));
}

std::optional<Match> Pattern::find(std::string_view text, std::size_t start) const {
  auto r = try_find(text, start);
  if (!r) return std::nullopt;
  return std::move(*r);
}

void Pattern::for_each(std::string_view text, const std::function<bool(const Match&)>& f) const {
  // A text that is not valid UTF-8 cannot match in the text dialect; checking it once here
  // spares the engine a check of the whole text at every step.
  if (dialect_ == Dialect::text && !is_valid_utf8(text)) return;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto r = match(text, pos, std::nullopt, true);
    if (!r || !*r) return;
    const std::optional<Match>& m = *r;
    if (!f(*m)) return;
    std::size_t end = std::max(m->end(), pos);
    if (m->end() > m->begin()) {
      pos = end;
      continue;
    }
    // An empty match: step on by one character so the next search cannot find it again.
    if (end >= text.size()) return;
    if (dialect_ == Dialect::text) {
      next_char(text, end);
    } else {
      ++end;
    }
    pos = end;
  }
}

std::vector<Match> Pattern::find_all(std::string_view text) const {
  std::vector<Match> out;
  for_each(text, [&](const Match& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

std::string Pattern::replace_all(std::string_view text,
                                 const std::function<std::string(const Match&)>& f) const {
  std::string out;
  std::size_t copied = 0;
  for_each(text, [&](const Match& m) {
    if (m.begin() < copied) return true;
    out.append(text.substr(copied, m.begin() - copied));
    out += f(m);
    copied = m.end();
    return true;
  });
  out.append(text.substr(copied));
  return out;
}

int Pattern::group_number(std::string_view name) const {
  const std::string key(name);
  const int n = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  return n < 0 ? -1 : n;
}

std::size_t Pattern::group_count() const {
  std::uint32_t n = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &n);
  return n;
}

std::optional<std::string_view> Match::group(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  const Group& g = *groups_[i];
  return subject_.substr(g.begin, g.end - g.begin);
}

std::optional<std::string_view> Match::group(const Pattern& p, std::string_view name) const {
  const int n = p.group_number(name);
  if (n < 0) return std::nullopt;
  return group(static_cast<std::size_t>(n));
}

namespace {

const Pattern& cell_pattern(PatternCell& cell, std::string_view pattern, Pattern::Dialect dialect,
                            bool caseless) {
  std::call_once(cell.once, [&] { cell.pattern = std::make_unique<Pattern>(pattern, dialect, caseless); });
  return *cell.pattern;
}

}  // namespace

const Pattern& rx(PatternCell& cell, std::string_view pattern) {
  return cell_pattern(cell, pattern, Pattern::Dialect::text, false);
}

const Pattern& rx_caseless(PatternCell& cell, std::string_view pattern) {
  return cell_pattern(cell, pattern, Pattern::Dialect::text, true);
}

const Pattern& rx_bytes(PatternCell& cell, std::string_view pattern) {
  return cell_pattern(cell, pattern, Pattern::Dialect::bytes, false);
}

bool search(const Pattern& p, std::string_view text) { return p.find(text).has_value(); }

bool matches_at_start(const Pattern& p, std::string_view text) {
  auto m = p.find(text);
  return m.has_value() && m->begin() == 0;
}

}  // namespace vault_core
