#include "base/json_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/base64.h"
#include "base/json.h"
#include "base/text.h"

namespace vault_core::json {

namespace {

// Whether every byte is printable ASCII other than '"' and '\\': such a text is written as it
// stands. Eight bytes at a time; a flagged byte only sends the text down the careful path.
bool plain_text(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto zero_bytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    // A byte below 0x20 borrows when 0x20 is taken away, and so shows its high bit.
    const std::uint64_t special = ((w - kOnes * 0x20) | w) & kHigh;
    if (special | zero_bytes(w ^ (kOnes * '"')) | zero_bytes(w ^ (kOnes * '\\'))) return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

constexpr std::string_view kBreaks =
    ",\n                                                                ";

}  // namespace

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (compact_) {
    if (counts_.back()++ > 0) out_ += ',';
    return;
  }
  const std::size_t indent = 2 * counts_.size();
  const std::string_view breaks = counts_.back()++ == 0 ? kBreaks.substr(1) : kBreaks;
  if (indent + 2 <= kBreaks.size()) {
    out_.append(breaks.substr(0, breaks.size() - (kBreaks.size() - 2 - indent)));
  } else {
    out_.append(breaks.substr(0, breaks.size() - (kBreaks.size() - 2)));
    out_.append(indent, ' ');
  }
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  counts_.push_back(0);
}

void Writer::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty && !compact_) {
    out_ += '\n';
    out_.append(2 * counts_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::key(std::string_view name) {
  before_value();
  quoted(name);
  out_ += compact_ ? ":" : ": ";
  after_key_ = true;
}

void Writer::string(std::string_view text) {
  before_value();
  quoted(text);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::integer(std::int64_t value) {
  before_value();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::base64(ByteView data) {
  before_value();
  const std::size_t at = out_.size();
  const std::size_t length = base64::encoded_size(data.size());
  // Written in place, so the room is never filled with zeros first.
  const std::size_t end = at + length + 2;
  // The callback's own size argument is not relied on: some library versions pass the room
  // they made, which may be more than was asked for.
  out_.resize_and_overwrite(end, [&](char* p, std::size_t) {
    p[at] = '"';
    base64::encode_to(data, p + at + 1);
    p[end - 1] = '"';
    return end;
  });
}

std::string Writer::take() { return std::exchange(out_, std::string()); }

void Writer::quoted(std::string_view text) {
  if (plain_text(text)) {
    const std::size_t at = out_.size();
    out_.resize(at + text.size() + 2);
    char* p = out_.data() + at;
    p[0] = '"';
    std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    return;
  }
  // Damaged text is rare: the JSON layer writes it, with its own replacement of bad bytes.
  if (!is_valid_utf8(text)) {
    out_ += dump(Ordered(std::string(text)));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
    }
  }
  out_.append(text.substr(plain));
  out_ += '"';
}

}  // namespace vault_core::json
