/*
 * Hands files to the library and checks both the answer and what ends up in the records. A file's
 * name picks the reader, the statements read are stored along with one record of the file, and
 * each statement comes back as a Summary. Tests start from an empty vault and call readers::read,
 * import or, to skip the reader, store; they then look through vault_.items for the records
 * written. Refusals are judged by their text and kind, and by the number of records staying as it
 * was.
 */
#include "library/import.h"

#include <gtest/gtest.h>

#include "library/statements.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::fixture;

class Import : public testing::LibraryTest {
 protected:
  std::size_t objects() const { return vault_.items().size(); }
};

// The rows run from newest to oldest, so a period of 2024-01-05 to 2024-01-20 can't come from
// taking the first and last rows as they stand.
const std::string kCsv = "Date,Description,Category,Amount\n"
                         "2024-01-20,SHOP,Groceries,-12.50\n"
                         "2024-01-05,PAY,Income,100.00\n";

TEST_F(Import, PicksTheReaderByTheExtensionInAnyCase) {
  const Bytes pdf = fixture("readers/pdf/fixtures/deposit-groff.pdf");
  const Bytes ofx = fixture("readers/golden/bank_sgml.qfx");
  struct Case {
    std::string name;
    Bytes bytes;
    std::string format;
  } cases[] = {
      {"March.PDF", pdf, "pdf"},
      {"export.tar.csv", to_bytes(kCsv), "csv"},
      {"bank.QfX", ofx, "ofx"},
      {"bank.qbo", ofx, "ofx"},
      {"bank.ofx", ofx, "ofx"},
  };
  // Only what follows the last dot counts, in either case: export.tar.csv is read as csv. QFX and
  // QBO names go to the OFX reader, so they report the format ofx.
  for (const Case& c : cases) {
    auto found = readers::read(c.name, c.bytes);
    ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error();
    EXPECT_EQ(found->format, c.format) << c.name;
  }
  const std::string refused =
      "We couldn't read this one: only PDF statements and CSV, OFX, QFX or QBO exports can be "
      "imported";
  // The bytes are a valid CSV each time, so the refusal rests on the name alone: no dot, nothing
  // after the dot, or a last extension that isn't accepted, as the txt of a.csv.txt.
  for (const char* name : {"statement", "statement.", "a.csv.txt", ".", ""}) {
    auto found = readers::read(name, to_bytes(kCsv));
    ASSERT_FALSE(found.has_value()) << name;
    EXPECT_EQ(found.error(), refused) << name;
  }
}

TEST_F(Import, AFileNoReaderAcceptsLeavesNoTrace) {
  const std::size_t before = objects();
  struct Case {
    std::string name, bytes, text;
  } cases[] = {
      {"a.csv", "just words\n",
       "we couldn't read this one: no header row with a date column and an amount, debit or "
       "credit column"},
      {"a.ofx", "<OFX></OFX>", "we couldn't read this one: no transactions found in this OFX/QFX file"},
      {"a.pdf", "not a pdf at all", ""},
      {"a.doc", "x", "We couldn't read this one: only PDF statements and CSV, OFX, QFX or QBO "
                     "exports can be imported"},
  };
  for (const Case& c : cases) {
    auto got = import(vault_, c.name, as_bytes(c.bytes));
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().kind(), LibraryError::Kind::Unreadable);
    // An empty text marks the case where only the start of the message is pinned down.
    if (c.text.empty())
      EXPECT_TRUE(got.error().text().starts_with("We couldn't read this one: ")) << got.error().text();
    else
      EXPECT_EQ(got.error().text(), c.text);
  }
  // One count after all the refusals is enough: a record left behind by one of them would raise
  // it.
  EXPECT_EQ(objects(), before);
}

TEST_F(Import, OnlyTheBytesMakeAFileADuplicate) {
  auto first = import(vault_, "jan.csv", as_bytes(kCsv));
  ASSERT_TRUE(first.has_value()) << first.error().text();
  const std::size_t stored = objects();

  auto again = import(vault_, "renamed.csv", as_bytes(kCsv));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), LibraryError::Kind::AlreadyImported);
  // The refusal names the file as it was first stored, not as it was offered the second time.
  EXPECT_EQ(again.error().text(), "this file is already in Corvelle (jan.csv)");
  EXPECT_EQ(objects(), stored);

  // One more row changes the bytes, which makes this a new file even though its name and first two
  // rows are already in the records.
  auto other = import(vault_, "jan.csv", as_bytes(kCsv + "2024-01-21,MORE,,-1.00\n"));
  ASSERT_TRUE(other.has_value()) << other.error().text();
}

TEST_F(Import, AReadingWithNoStatementsStillRecordsTheFile) {
  const std::string bytes = "%PDF-1.4 nothing";
  // A ready-made reading with no statements goes straight to store, so no real PDF has to read
  // that way. The hash is taken of the same bytes, which lets the later import recognise them.
  auto got = store(vault_, "empty.pdf", as_bytes(bytes), sha256_hex(as_bytes(bytes)), {"pdf", {}});
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
  auto files = vault_.items("statement-file");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].second["name"], "empty.pdf");
  EXPECT_EQ(import(vault_, "again.pdf", as_bytes(bytes)).error().text(),
            "this file is already in Corvelle (empty.pdf)");
}

TEST_F(Import, ACsvExportIsStoredWithoutBalancesOrItsCategoryColumn) {
  auto got = import(vault_, "jan.csv", as_bytes(kCsv));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ASSERT_EQ(got->size(), 1u);
  const Summary& s = (*got)[0];
  // The export gives no opening or closing balance, so there is nothing to check its rows against.
  EXPECT_EQ(s.check, Check::not_checkable);
  EXPECT_EQ(s.format, "csv");

  auto files = vault_.items("statement-file");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].second["sha256"], sha256_hex(as_bytes(kCsv)));
  // The file itself is kept byte for byte, category column included; only the statement made from
  // it leaves that out.
  EXPECT_EQ(as_text(vault_.get(files[0].first).value()), kCsv);
  auto statements = vault_.items("statement");
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].first, s.id);
  EXPECT_EQ(statements[0].second["file"], files[0].first);
  EXPECT_EQ(statements[0].second["name"], "jan.csv");

  const Bytes raw = vault_.get(s.id).value();
  const std::string text(as_text(raw));
  auto stored = StoredStatement::from_text(text).value();
  EXPECT_EQ(stored.account, "");
  EXPECT_FALSE(stored.opening || stored.closing || stored.balances_entered);
  EXPECT_EQ(stored.period_start, day("2024-01-05"));
  EXPECT_EQ(stored.period_end, day("2024-01-20"));
  // The whole stored text is searched, not one field of it, so the category can't survive
  // elsewhere in the statement.
  EXPECT_EQ(text.find("Groceries"), std::string::npos);
}

TEST_F(Import, AnOfxDownloadKeepsItsClosingBalanceAndPeriod) {
  auto got = import(vault_, "bank.qfx", fixture("readers/golden/bank_sgml.qfx"));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ASSERT_EQ(got->size(), 1u);
  const Summary& s = (*got)[0];
  EXPECT_EQ(s.format, "ofx");
  EXPECT_FALSE(s.opening);
  EXPECT_TRUE(s.closing);
  // A closing balance alone proves nothing: without an opening one there is no start to add the
  // rows to.
  EXPECT_EQ(s.check, Check::not_checkable);
  EXPECT_EQ(s.period_start, day("2024-03-01"));
  EXPECT_EQ(s.period_end, day("2024-03-31"));
}

TEST_F(Import, APdfWithTwoAccountsGivesTwoStatementsOfOneFile) {
  auto got = import(vault_, "two.pdf", fixture("readers/pdf/fixtures/two-accounts-groff.pdf"));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].account, "A");
  EXPECT_EQ((*got)[1].account, "B");
  const std::string file = vault_.items("statement-file").at(0).first;
  for (const Summary& s : *got) {
    EXPECT_EQ(s.format, "pdf");
    EXPECT_EQ(s.file_name, "two.pdf");
    auto stored = load(vault_, s.id);
    ASSERT_TRUE(stored.has_value());
    // What import answered must equal what a later load works out from the records.
    EXPECT_EQ(stored->summary(s.id), s);
  }
  for (const auto& [id, entry] : vault_.items("statement")) EXPECT_EQ(entry["file"], file);
}

}  // namespace
}  // namespace vault_core::library
