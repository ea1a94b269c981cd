/*
 * Checks how stored statements are listed, loaded and read back row by row. A list takes each
 * statement's summary from the vault's index entry when it has a usable one, and otherwise opens
 * the object itself, so an unreadable object matters only in the second case. The tests tell the
 * two paths apart by deleting or damaging the object's file and listing again. Errors come in two
 * kinds: refusals by the library and failures of the vault, whose own text is passed on.
 */
#include "library/statements.h"

#include <gtest/gtest.h>

#include "library/balances.h"
#include "library/import.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

class Statements : public testing::LibraryTest {};

// No rows, balances or end of period are set, so only the fields the list sorts by differ between
// statements.
StoredStatement named(std::string file, std::string account, std::optional<Date> start) {
  StoredStatement s;
  s.file_name = std::move(file);
  s.format = "pdf";
  s.account = std::move(account);
  s.period_start = start;
  return s;
}

TEST_F(Statements, ListOrdersByPeriodThenFileNameThenAccount) {
  // Put in an order that differs from the expected one; ids are random, so the list's order
  // can only come from the sort.
  const std::vector<StoredStatement> stored = {
      named("b.pdf", "A", day("2024-02-01")),
      named("a.pdf", "", day("2024-03-01")),
      named("Z.pdf", "", std::nullopt),
      named("b.pdf", "", day("2024-02-01")),
      named("ab.pdf", "B", day("2024-02-01")),
      named("ab.pdf", "A", day("2024-02-01")),
      named("a.pdf", "", std::nullopt),
      named("\xc3\xa9.pdf", "", std::nullopt),
  };
  for (const auto& s : stored) put_statement(s);
  auto list = library::list(vault_);
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> got;
  for (const Summary& s : *list)
    got.push_back((s.period_start ? format_date(*s.period_start) : "-") + " " + s.file_name +
                  " " + s.account);
  // Statements without a start come first. Names compare by bytes, not by alphabet: "Z" is 0x5A,
  // "a" is 0x61 and the accented letter begins with 0xC3. On equal dates and names an empty
  // account sorts before "A".
  EXPECT_EQ(got, (std::vector<std::string>{
                     "- Z.pdf ", "- a.pdf ", "- \xc3\xa9.pdf ", "2024-02-01 ab.pdf A",
                     "2024-02-01 ab.pdf B", "2024-02-01 b.pdf ", "2024-02-01 b.pdf A",
                     "2024-03-01 a.pdf "}));
}

TEST_F(Statements, LoadAnswersOnlyForStatementObjects) {
  const std::string id = put_statement(named("a.pdf", "", std::nullopt));
  // These two ids exist in the vault but belong to other kinds of object. They get the same answer
  // as an unknown id, so loading can't be used to read a file or a key, or to learn that one
  // exists.
  const std::string file = vault_.put("statement-file", "a.pdf", as_bytes("%PDF"), {}).value();
  const std::string key = vault_.put("backup-key", "key", as_bytes("secret"), {}).value();

  EXPECT_TRUE(load(vault_, id).has_value());
  for (const std::string& other : {file, key, std::string("nope"), std::string()}) {
    auto got = load(vault_, other);
    ASSERT_FALSE(got.has_value()) << other;
    EXPECT_EQ(got.error().text(), "no such statement");
    EXPECT_EQ(rows(vault_, other).error().text(), "no such statement");
  }
}

TEST_F(Statements, ADamagedOrUnreadableRecordEndsTheList) {
  const std::string good = put_statement(named("a.pdf", "", std::nullopt));
  // The entry is put with empty metadata, so listing has to open the object and meets the absent
  // field. One such record fails the whole list, although a.pdf is still readable.
  const std::string bad = vault_.put("statement", "b.pdf", as_bytes(R"({"file_name":"b.pdf"})"),
                                     {}).value();
  auto list = library::list(vault_);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().kind(), LibraryError::Kind::Refused);
  EXPECT_NE(list.error().text().find("missing field `format`"), std::string::npos);

  // Flip one byte of the sealed object: the store's own text reaches the caller.
  std::fstream f(vault_.path(good), std::ios::in | std::ios::out | std::ios::binary);
  // Position is set before the read and again before the write: the read moves past the byte, and
  // a file stream needs a seek when it goes from reading to writing. XOR with 1 changes the byte
  // whatever its value.
  f.seekg(-1, std::ios::end);
  char c = 0;
  f.get(c);
  f.seekp(-1, std::ios::end);
  f.put(static_cast<char>(c ^ 1));
  // Closing flushes the changed byte to disk; load opens the file separately and might otherwise
  // still see the old one.
  f.close();
  auto broken = load(vault_, good);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), LibraryError::Kind::Vault);
  EXPECT_EQ(broken.error().text(), "could not open: wrong key, or the object was altered");
}

TEST_F(Statements, RowsAnswerTheStoredRowsWithSortedKeys) {
  StoredStatement s = named("a.csv", "", std::nullopt);
  s.rows = {{day("2024-01-02"), dec("-3.10"), "shop", false},
            {day("2024-01-03"), dec("12"), "pay", true}};
  const std::string id = put_statement(s);
  auto got = rows(vault_, id);
  ASSERT_TRUE(got.has_value());
  // Amounts are written as strings and keep their decimal places, so -3.10 keeps its zero and 12
  // gains none.
  EXPECT_EQ(json::dump(*got),
            R"([{"amount":"-3.10","date":"2024-01-02","description":"shop","is_check":false},)"
            R"({"amount":"12","date":"2024-01-03","description":"pay","is_check":true}])");
}

TEST_F(Statements, WrittenSummariesAreListedWithoutReadingTheObjects) {
  // Both writers keep the summary in the entry: an import, and a change of balances.
  const std::string csv = "Date,Description,Amount\n2024-01-05,SHOP,-4.50\n2024-01-20,PAY,100\n";
  const std::vector<Summary> imported = import(vault_, "jan.csv", as_bytes(csv)).value();
  ASSERT_EQ(imported.size(), 1u);
  const std::string id = imported[0].id;
  // The rows sum to -4.50 + 100 = 95.50, which takes an opening 10 to the closing 105.50.
  const Summary changed = set_balances(vault_, id, "10", "105.50").value();
  EXPECT_TRUE(changed.balances_entered);

  // With the object gone, only the index can answer.
  std::filesystem::remove(vault_.path(id));
  auto list = library::list(vault_);
  ASSERT_TRUE(list.has_value()) << list.error().text();
  EXPECT_EQ(*list, std::vector<Summary>{changed});
  // The change of balances rewrote the entry, and its link to the imported file's object must
  // survive that.
  EXPECT_EQ(vault_.items("statement")[0].second["file"], vault_.items("statement-file")[0].first);
}

TEST_F(Statements, AnEntryWithoutAUsableSummaryIsReadFromItsObject) {
  StoredStatement s = named("a.csv", "", day("2024-02-01"));
  s.format = "csv";
  s.rows = {{day("2024-02-03"), dec("-3.10"), "shop", false}};
  const std::string text = s.to_text();
  // Entries as a build that kept no summaries wrote them, and summaries that do not read as one.
  const json::Value metas[] = {
      json::Value::object(),
      json::parse(R"({"summary":null})").value(),
      json::parse(R"({"summary":{"file_name":"forged.csv"}})").value(),
      json::parse(R"({"summary":[1,2]})").value(),
  };
  for (const json::Value& meta : metas) {
    SCOPED_TRACE(json::dump(meta));
    const std::string id = vault_.put("statement", "a.csv", as_bytes(text), meta).value();
    auto list = library::list(vault_);
    ASSERT_TRUE(list.has_value()) << list.error().text();
    EXPECT_EQ(*list, std::vector<Summary>{s.summary(id)});

    // The next write of the statement gives it its summary.
    const Summary changed = set_balances(vault_, id, "0", "-3.10").value();
    // Deleting the object shows that the list now answers from the entry, which set_balances has
    // just given a summary.
    std::filesystem::remove(vault_.path(id));
    EXPECT_EQ(library::list(vault_).value(), std::vector<Summary>{changed});
    // Writes the object back with a null summary, then removes its file once more. This time the
    // list must fail, which confirms that without a usable summary it depends on the object.
    vault_.replace(id, as_bytes(text), json::parse(R"({"summary":null})").value()).value();
    std::filesystem::remove(vault_.path(id));
    ASSERT_FALSE(library::list(vault_).has_value());
    // Out of the way of the next case: an entry of another kind is not listed.
    vault_.replace(id, as_bytes(text), json::Value{{"kind", "gone"}}).value();
  }
}

}  // namespace
}  // namespace vault_core::library
