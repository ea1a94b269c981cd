/*
 * Splits delimited text into records of fields and guesses the delimiter from its opening
 * characters. The parser feeds one shared character buffer: finishing a field stores its end
 * offset, and finishing a record stores the index of its first field. Records and fields are then
 * read back as views computed from those offsets, so a field must be ended before its record is.
 */
#include "csvimport/records.h"

#include <algorithm>

namespace vault_core::csvimport {

namespace {
constexpr std::size_t kVoteChars = 4096;
}  // namespace

char vote_delimiter(std::string_view text) {
  std::size_t commas = 0, semicolons = 0, tabs = 0, chars = 0;
  for (char c : text) {
    // UTF-8 continuation bytes are not counted, so a multi-byte character uses up one place of the
    // limit.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > kVoteChars) break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // Ties matter: text with none of the three gives a tab, and 3 commas against 3 semicolons gives
  // a semicolon.
  if (tabs >= std::max(commas, semicolons)) return '\t';
  return commas > semicolons ? ',' : ';';
}

std::string_view Records::field(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : field_end_[index - 1];
  return std::string_view(chars_).substr(begin, field_end_[index] - begin);
}

std::string_view Record::operator[](std::size_t i) const { return records_->field(first_ + i); }

std::string_view Record::iterator::operator*() const { return records_->field(field_); }

Records::Records(std::initializer_list<std::initializer_list<std::string_view>> records) {
  for (const auto& record : records) {
    for (std::string_view field : record) {
      append(field);
      end_field();
    }
    end_record();
  }
}

Record Records::operator[](std::size_t i) const {
  const std::size_t first = record_first_[i];
  // The last record has no successor, so it runs to the end of all fields. With records of 2 and 3
  // fields the firsts are 0 and 2, and record 1 has 5 - 2 = 3 fields.
  const std::size_t next = i + 1 < record_first_.size() ? record_first_[i + 1] : field_end_.size();
  return Record(*this, first, next - first);
}

void Records::end_record() {
  record_first_.push_back(fields_done_);
  fields_done_ = field_end_.size();
}

Records read_records(std::string_view text, char delimiter) {
  enum class State { record_start, field_start, in_field, in_quoted, quote_in_quoted };
  Records records;
  // No record holds more text than the input, so the buffer is sized once.
  records.reserve(text.size());
  State state = State::record_start;

  auto end_record = [&] {
    records.end_field();
    records.end_record();
    state = State::record_start;
  };

  // Plain runs inside a field are copied whole; only the bytes that can change the state go
  // through the state machine one by one.
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (state == State::in_field || state == State::in_quoted) {
      std::size_t stop = pos;
      if (state == State::in_quoted) {
        // Delimiters and line ends before the next quote are field text.
        stop = text.find('"', pos);
        if (stop == std::string_view::npos) stop = text.size();
      } else {
        while (stop < text.size() && text[stop] != delimiter && text[stop] != '\n' &&
               text[stop] != '\r')
          ++stop;
      }
      records.append(text.substr(pos, stop - pos));
      pos = stop;
      if (pos == text.size()) break;
    }
    const char c = text[pos++];
    const bool line_end = c == '\n' || c == '\r';
    switch (state) {
      case State::record_start:
        if (line_end) break;  // blank lines, and the LF of a CR LF
        state = State::field_start;
        [[fallthrough]];
      case State::field_start:
        // A quote opens quoting only as a field's first character; later in a plain field it is
        // kept as text.
        if (c == '"') {
          state = State::in_quoted;
        } else if (c == delimiter) {
          records.end_field();
        } else if (line_end) {
          // Reached only after a delimiter, so "a," and a line end give two fields, the second
          // empty.
          end_record();
        } else {
          records.append(c);
          state = State::in_field;
        }
        break;
      case State::in_field:
        if (c == delimiter) {
          records.end_field();
          state = State::field_start;
        } else if (line_end) {
          end_record();
        } else {
          records.append(c);
        }
        break;
      case State::in_quoted:
        if (c == '"') {
          state = State::quote_in_quoted;
        } else {
          records.append(c);
        }
        break;
      case State::quote_in_quoted:
        // A doubled quote stands for one: "a""b" reads as a"b.
        if (c == '"') {
          records.append('"');
          state = State::in_quoted;
        } else if (c == delimiter) {
          records.end_field();
          state = State::field_start;
        } else if (line_end) {
          end_record();
        } else {
          records.append(c);
          state = State::in_field;
        }
        break;
    }
  }
  // Closes a last record that has no line end, also one whose quote never closed.
  if (state != State::record_start) end_record();
  return records;
}

}  // namespace vault_core::csvimport
