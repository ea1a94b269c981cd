/*
 * Checks how delimited text is split into records and how the delimiter is chosen. Parsed records
 * are copied into plain nested vectors, so whole tables compare at once, ragged rows included.
 */
#include <gtest/gtest.h>

#include "csvimport/records.h"

namespace vault_core::csvimport {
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
  // Empty lines give no record, while a line holding just "" gives one record with one empty
  // field. A delimiter at the end of a line adds an empty last field.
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
  // Splitting follows the delimiter passed in and nothing else, so other separators stay inside
  // the fields.
  EXPECT_EQ(fields_of(read_records("a\tb,c;d", '\t')), (Fields{{"a", "b,c;d"}}));
  EXPECT_EQ(fields_of(read_records("a\tb,c;d", ';')), (Fields{{"a\tb,c", "d"}}));
  EXPECT_EQ(fields_of(Records{{"x", ""}, {}, {"y"}}), (Fields{{"x", ""}, {}, {"y"}}));
}

TEST(VoteDelimiter, TabWinsTiesCommaNeedsMajority) {
  // With no delimiter at all the counts tie at zero, and the tab wins.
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
  std::string accented;
  for (int i = 0; i < 4090; ++i) accented += "\xC3\xA9";
  // The 4090 letters leave room for six characters: three semicolons and three commas, a tie the
  // semicolon wins. Counting bytes would never reach them; counting everything would favour the
  // comma.
  EXPECT_EQ(vote_delimiter(accented + ";;;,,,,,,,,,,,,,"), ';');
}

}  // namespace
}  // namespace vault_core::csvimport
