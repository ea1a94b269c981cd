#include "csvimport/records.h"

#include <algorithm>

namespace vault_core::csvimport {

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

std::vector<Record> read_records(std::string_view text, char delimiter) {
  enum class State { record_start, field_start, in_field, in_quoted, quote_in_quoted };
  std::vector<Record> records;
  Record record;
  std::string field;
  State state = State::record_start;

  auto end_field = [&] {
    record.push_back(std::move(field));
    field.clear();
  };
  auto end_record = [&] {
    end_field();
    records.push_back(std::move(record));
    record.clear();
    state = State::record_start;
  };

  for (char c : text) {
    const bool line_end = c == '\n' || c == '\r';
    switch (state) {
      case State::record_start:
        if (line_end) break;  // blank lines, and the LF of a CR LF
        state = State::field_start;
        [[fallthrough]];
      case State::field_start:
        if (c == '"') {
          state = State::in_quoted;
        } else if (c == delimiter) {
          end_field();
        } else if (line_end) {
          end_record();
        } else {
          field += c;
          state = State::in_field;
        }
        break;
      case State::in_field:
        if (c == delimiter) {
          end_field();
          state = State::field_start;
        } else if (line_end) {
          end_record();
        } else {
          field += c;
        }
        break;
      case State::in_quoted:
        if (c == '"') {
          state = State::quote_in_quoted;
        } else {
          field += c;
        }
        break;
      case State::quote_in_quoted:
        if (c == '"') {
          field += '"';
          state = State::in_quoted;
        } else if (c == delimiter) {
          end_field();
          state = State::field_start;
        } else if (line_end) {
          end_record();
        } else {
          field += c;
          state = State::in_field;
        }
        break;
    }
  }
  if (state != State::record_start) end_record();
  return records;
}

}  // namespace vault_core::csvimport
