#include "readers/csv/records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vault_core::readers::csv {

namespace {
constexpr std::size_t kVoteChars = 4096;
}  // namespace

char vote_delimiter(std::string_view text) {
  std::size_t commas = 0, semicolons = 0, tabs = 0, chars = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > kVoteChars) break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (tabs >= std::max(commas, semicolons)) return '\t';
  return commas > semicolons ? ',' : ';';
}

std::string_view Record::operator[](std::size_t i) const { return records_->field(first_ + i); }

std::string_view Record::iterator::operator*() const { return records_->field(field_); }

Records::Records(std::initializer_list<std::initializer_list<std::string_view>> records) {
  for (const auto& record : records) {
    for (std::string_view field : record) {
      fields_.push_back(Field{own_.size(), field.size(), 1});
      own_ += field;
    }
    end_record();
  }
}

Record Records::operator[](std::size_t i) const {
  const std::size_t first = record_first_[i];
  const std::size_t next = i + 1 < record_first_.size() ? record_first_[i + 1] : fields_.size();
  return Record(*this, first, next - first);
}

Records read_records(std::string_view text, char delimiter) {
  Records records;
  records.text_ = text;
  const std::size_t n = text.size();

  // The bytes that end an unquoted run: the delimiter and the line ends.
  bool stops[256] = {};
  stops[static_cast<unsigned char>(delimiter)] = true;
  stops['\n'] = stops['\r'] = true;
  // Eight bytes at a time: a byte equal to a stop becomes zero after XOR, and the lowest byte
  // flagged by the zero-byte test is always a true one.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t by_delimiter = kOnes * static_cast<unsigned char>(delimiter);
  auto zero_bytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  auto run_end = [&](std::size_t pos) {
    for (; pos + 8 <= n; pos += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      const std::uint64_t hit = zero_bytes(word ^ by_delimiter) | zero_bytes(word ^ (kOnes * '\n')) |
                                zero_bytes(word ^ (kOnes * '\r'));
      if (hit) {
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(hit)
                                                                   : std::countl_zero(hit);
        return pos + static_cast<std::size_t>(bit) / 8;
      }
    }
    while (pos < n && !stops[static_cast<unsigned char>(text[pos])]) ++pos;
    return pos;
  };
  auto is_line_end = [](char c) { return c == '\n' || c == '\r'; };

  std::size_t pos = 0;
  while (pos < n) {
    if (is_line_end(text[pos])) {  // blank lines, and the LF of a CR LF
      ++pos;
      continue;
    }
    // One record: fields until a line end or the end of the text.
    while (true) {
      Records::Field field{pos, 0, 0};
      if (pos < n && text[pos] == '"') {
        field.begin = ++pos;
        const std::size_t quote = std::min(text.find('"', pos), n);
        field.size = quote - pos;
        pos = quote == n ? n : quote + 1;  // never closed: the rest is the field
        // A doubled quote stands for one, and text after the closing quote joins the field:
        // either way the field is no longer one piece of the text, and is put together.
        auto to_own = [&] {
          if (field.own) return;
          const std::size_t at = records.own_.size();
          records.own_.append(text.substr(field.begin, field.size));
          field.begin = at;
          field.own = 1;
        };
        while (pos < n && text[pos] == '"') {
          to_own();
          const std::size_t next = std::min(text.find('"', pos + 1), n);
          records.own_.append(text.substr(pos, next - pos));  // the quote and what follows
          field.size += next - pos;
          pos = next == n ? n : next + 1;
        }
        if (pos < n && !stops[static_cast<unsigned char>(text[pos])]) {
          to_own();
          const std::size_t stop = run_end(pos);
          records.own_.append(text.substr(pos, stop - pos));
          field.size += stop - pos;
          pos = stop;
        }
      } else {
        pos = run_end(pos);
        field.size = pos - field.begin;
      }
      records.fields_.push_back(field);
      if (pos >= n) break;
      if (text[pos++] != delimiter) break;  // a line end
    }
    records.end_record();
  }
  return records;
}

}  // namespace vault_core::readers::csv
