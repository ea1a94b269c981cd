#include "library/stored_models.h"

#include <gtest/gtest.h>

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

TEST_F(ManyStatements, ModelsOfManyRowsHoldEveryRowInPlace) {
  const auto models = load_models(vault_).value();
  const MadeModels made = models_of(*models);
  ASSERT_EQ(made.statements.size(), models->stored.size());
  for (std::size_t i = 0; i < made.statements.size(); ++i) {
    const model::Statement& m = made.statements[i];
    const StoredStatement& stored = models->stored[i];
    EXPECT_EQ(m.number, static_cast<std::int64_t>(i + 1));
    ASSERT_EQ(m.transactions.size(), stored.rows.size()) << i;
    for (std::size_t j = 0; j < stored.rows.size(); ++j) {
      const model::Transaction& t = m.transactions[j];
      EXPECT_EQ(t.description, stored.rows[j].description);
      EXPECT_EQ(t.amount, stored.rows[j].amount);
      EXPECT_EQ(t.date, stored.rows[j].date);
      EXPECT_EQ(t.is_check, stored.rows[j].is_check);
      EXPECT_EQ(t.statement_number, m.number);
      EXPECT_EQ(t.row_id, cat(models->ids[i], ":", j));
    }
  }
}

// The counted rows, made and classified side by side on two threads, are every stored row in
// statement and row order, classified as the full models' lines are.
TEST_F(ManyStatements, CountedRowsMadeOnTwoThreadsAsTheModelsClassified) {
  const auto models = load_models(vault_).value();
  MadeModels made = models_of(*models);
  std::vector<model::Transaction> expected;
  for (model::Statement& s : made.statements)
    for (model::Transaction& t : s.transactions) expected.push_back(t);
  analyse::classify_gathered(made.statements, expected, *built_in_rules().value());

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

// Whichever thread meets a damaged statement, the failure told is the first in id order.
TEST_F(ManyStatements, TheFirstDamagedStatementInIdOrderIsTheOneTold) {
  const std::vector<std::string> ids = statement_ids(vault_);
  for (const std::size_t at : {std::size_t{37}, std::size_t{3}, std::size_t{21}}) damage(ids[at]);
  auto read = load_models(vault_);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind(), LibraryError::Kind::Vault);
  EXPECT_EQ(read.error().text(),
            cat("part of these records is damaged: the statement read from \"", names_[ids[3]],
                "\" — restore from a backup"));
}

}  // namespace
}  // namespace vault_core::library
