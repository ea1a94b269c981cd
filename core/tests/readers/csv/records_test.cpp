/*
 * Pins how CSV text is cut into records and fields, and how the delimiter is voted for. A table of
 * hand-written cases fixes the quoting and line-end rules; random short texts are then read both
 * by read_records and by a slower state machine, and the two results must be equal. Everything is
 * compared as nested vectors of strings, which fields_of copies out of a Records.
 */
#include <gtest/gtest.h>

#include <random>

#include "readers/csv/records.h"

namespace vault_core::readers::csv {
namespace {

using Fields = std::vector<std::vector<std::string>>;

Fields fields_of(const Records& records) {
  Fields out;
  for (std::size_t i = 0; i < records.size(); ++i)
    out.emplace_back(records[i].begin(), records[i].end());
  return out;
}

TEST(ReadRecords, QuotingLineEndsAndRaggedRecords) {
  struct Case {
    std::string_view text;
    Fields records;
  };
  // In the third case the lone \r ends "a" and \r\n ends "b"; the blank lines after them add no
  // record.
  const Case cases[] = {
      {"a,b\nc", {{"a", "b"}, {"c"}}},
      {"\"a,b\",\"c\"\"d\"\r\nx", {{"a,b", "c\"d"}, {"x"}}},
      {"a\rb\r\n\r\n\nc\n", {{"a"}, {"b"}, {"c"}}},
      {",,", {{"", "", ""}}},
      {"a,\n", {{"a", ""}}},
      {"\"multi\nline\",x", {{"multi\nline", "x"}}},
      {"\"\"", {{""}}},
      {" a , b ", {{" a ", " b "}}},  // nothing trimmed
      // Malformed quoting is read, not refused.
      {"a\"b,c", {{"a\"b", "c"}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"\"never closed,x\ny", {{"never closed,x\ny"}}},
      {"", {}},
      {"\n\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(fields_of(read_records(c.text, ',')), c.records);
  }
  EXPECT_EQ(fields_of(read_records("a\tb,c;d", '\t')), (Fields{{"a", "b,c;d"}}));
  EXPECT_EQ(fields_of(read_records("a\tb,c;d", ';')), (Fields{{"a\tb,c", "d"}}));
  // A Records built by hand may hold an empty record, though a blank line in text never gives one.
  EXPECT_EQ(fields_of(Records{{"x", ""}, {}, {"y"}}), (Fields{{"x", ""}, {}, {"y"}}));
}

// The reader as a plain state machine over every byte, copying each field: the reference the
// reader, which keeps fields where they lie and skips plain runs whole, must agree with.
Fields reference_records(std::string_view text, char delimiter) {
  // record_start has no record open, so a line end there adds nothing; field_start has a field
  // pending, which counts even if empty.
  enum class State { record_start, field_start, in_field, in_quoted, quote_in_quoted };
  Fields out;
  std::string field;
  State state = State::record_start;
  auto end_field = [&] {
    out.back().push_back(field);
    field.clear();
  };
  for (char c : text) {
    // \r\n needs no pairing: \r ends the record and \n is then ignored at record_start.
    const bool line_end = c == '\n' || c == '\r';
    switch (state) {
      case State::record_start:
        if (line_end) break;
        out.emplace_back();
        state = State::field_start;
        [[fallthrough]];
      case State::field_start:
      case State::in_field:
        // A quote opens quoting only as a field's first character; in a"b it is plain text.
        if (c == '"' && state == State::field_start) {
          state = State::in_quoted;
        } else if (c == delimiter) {
          end_field();
          state = State::field_start;
        } else if (line_end) {
          end_field();
          state = State::record_start;
        } else {
          field += c;
          state = State::in_field;
        }
        break;
      case State::in_quoted:
        if (c == '"') state = State::quote_in_quoted;
        else field += c;
        break;
      case State::quote_in_quoted:
        if (c == '"') {
          field += '"';
          state = State::in_quoted;
        } else if (c == delimiter) {
          end_field();
          state = State::field_start;
        } else if (line_end) {
          end_field();
          state = State::record_start;
        } else {
          field += c;
          // Back to in_field, so "ab"cd reads as abcd and later quotes are literal.
          state = State::in_field;
        }
        break;
    }
  }
  // Text without a final line end still owes its last field, even an empty one or one whose quote
  // never closed.
  if (state != State::record_start) end_field();
  return out;
}

TEST(ReadRecords, AgreesWithAByteByByteReading) {
  std::mt19937 random(11);
  // The quote is listed twice to be drawn more often.
  const char alphabet[] = {'a', 'b', ',', ';', '"', '"', '\n', '\r', ' ', '\t'};
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % std::size(alphabet)];
    for (char delimiter : {',', ';', '\t'}) {
      ASSERT_EQ(fields_of(read_records(text, delimiter)), reference_records(text, delimiter))
          << "[" << text << "] " << delimiter;
    }
  }
}

TEST(VoteDelimiter, TabWinsTiesCommaNeedsMajority) {
  const std::pair<std::string, char> cases[] = {
      {std::string(10, ',') + std::string(10, ';'), ';'},
      {std::string(11, ',') + std::string(10, ';'), ','},
      {std::string(3, '\t') + std::string(3, ','), '\t'},
      {std::string(2, '\t') + std::string(3, ','), ','},
      {"one column only", '\t'},
      {"", '\t'},
      // Only the first 4096 characters vote; a multi-byte character counts once.
      {std::string(4096, ';') + std::string(10, ','), ';'},
  };
  for (const auto& [text, delimiter] : cases) EXPECT_EQ(vote_delimiter(text), delimiter);
  // The 4090 two-byte characters leave room for six more votes: three semicolons and three commas,
  // a tie the comma loses. Counted in bytes, no separator would vote at all.
  std::string accented;
  for (int i = 0; i < 4090; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(vote_delimiter(accented + ";;;,,,,,,,,,,,,,"), ';');
}

}  // namespace
}  // namespace vault_core::readers::csv
