#include "library/stored_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/strings.h"
#include "analyse/classify.h"
#include "library/budget_inputs.h"
#include "library/statements.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

// Enough statements and rows that both the statements and the models' rows are made on two
// threads.
class ManyStatements : public testing::LibraryTest {
 protected:
  static constexpr int kStatements = 40;
  static constexpr int kRows = 150;

  ManyStatements() {
    for (int i = 0; i < kStatements; ++i) {
      StoredStatement s;
      s.file_name = cat("s", i, ".csv");
      s.format = "csv";
      // Statements of different lengths, so that halves by count and by rows differ.
      for (int j = 0; j < kRows + i; ++j)
        s.rows.push_back({day("2024-01-02"), dec(cat("-", i, ".", j % 100)),
                          cat("SHOP NUMBER ", i, " ROW ", j, " WITH A LONG TEXT"), j % 7 == 0});
      names_[put_statement(s)] = s.file_name;
    }
  }

  // Flips the last byte of the statement's sealed file.
  void damage(const std::string& id) {
    std::fstream f(vault_.path(id), std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(-1, std::ios::end);
    char c = 0;
    f.get(c);
    f.seekp(-1, std::ios::end);
    f.put(static_cast<char>(c ^ 1));
  }

  std::map<std::string, std::string> names_;  // id → file name
};

TEST_F(ManyStatements, ReadOnTwoThreadsInIdOrderAsOneByOne) {
  const auto models = load_models(vault_).value();
  const std::vector<std::string> ids = statement_ids(vault_);
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kStatements));
  EXPECT_EQ(models->ids, ids);
  ASSERT_EQ(models->stored.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(models->stored[i], load_listed(vault_, ids[i]).value()) << i;
}

// The counted rows, made and classified side by side on two threads, are every stored row in
// statement and row order, classified as the full models' lines are.
TEST_F(ManyStatements, CountedRowsMadeOnTwoThreadsAsTheModelsClassified) {
  // What the full models' lines are: every stored row with its texts and row id.
  const auto models = load_models(vault_).value();
  const std::vector<model::Statement> statements = models_without_rows(*models);
  std::vector<model::Transaction> expected;
  for (std::size_t i = 0; i < models->stored.size(); ++i) {
    for (std::size_t j = 0; j < models->stored[i].rows.size(); ++j) {
      const Row& row = models->stored[i].rows[j];
      model::Transaction& t = expected.emplace_back();
      t.description = row.description;
      t.amount = row.amount;
      t.date = row.date;
      t.is_check = row.is_check;
      t.statement_number = statements[i].number;
      t.row_id = cat(models->ids[i], ":", j);
    }
  }
  analyse::classify_gathered(statements, expected, *built_in_rules().value());

  const auto counted = counted_rows(vault_).value();
  const std::vector<model::CountedRow>& rows = counted->rows.transactions;
  ASSERT_GE(rows.size(), 4096u);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const model::Transaction& t = expected[i];
    EXPECT_EQ(rows[i].row_id(), t.row_id) << i;
    EXPECT_EQ(rows[i].description, t.description) << i;
    EXPECT_EQ(rows[i].amount, t.amount) << i;
    EXPECT_EQ(rows[i].is_check, t.is_check) << i;
    EXPECT_EQ(rows[i].kind, t.kind) << i;
    EXPECT_EQ(rows[i].category, t.category) << i;
    EXPECT_EQ(rows[i].label, t.label) << i;
    EXPECT_EQ(rows[i].by_rule, t.by_rule) << i;
  }
}

// One room read statement after statement gives each as a read of its own, and holds none of
// their plaintext afterwards, nor after a statement that fails to open.
TEST_F(ManyStatements, OneRoomReadsEveryStatementAndKeepsNoPlaintext) {
  const std::vector<std::string> ids = statement_ids(vault_);
  vault::Vault::ReadBuffers room;
  for (const std::string& id : ids) {
    EXPECT_EQ(load_listed(vault_, id, room).value(), load_listed(vault_, id).value());
    EXPECT_TRUE(room.plain.empty());
  }
  damage(ids[5]);
  ASSERT_TRUE(load_listed(vault_, ids[4], room).has_value());
  EXPECT_FALSE(load_listed(vault_, ids[5], room).has_value());
  EXPECT_TRUE(room.plain.empty());
}

// Whichever thread meets a damaged statement, the failure told is the first in id order (here
// the one whose file is gone; the others are altered).
TEST_F(ManyStatements, TheFirstDamagedStatementInIdOrderIsTheOneTold) {
  const std::vector<std::string> ids = statement_ids(vault_);
  for (const std::size_t at : {std::size_t{37}, std::size_t{21}}) damage(ids[at]);
  std::filesystem::remove(vault_.path(ids[3]));
  auto read = load_models(vault_);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind(), LibraryError::Kind::Vault);
  EXPECT_EQ(read.error().text(), "i/o: No such file or directory");
}

}  // namespace
}  // namespace vault_core::library
