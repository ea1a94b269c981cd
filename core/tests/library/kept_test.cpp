#include "library/kept.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "library/budget_inputs.h"
#include "library/budget_records.h"
#include "library/lines.h"
#include "library/profiles.h"
#include "library/stored_models.h"
#include "profiles/forms.h"
#include "library_fixture.h"

namespace vault_core::library {
namespace {

using testing::day;
using testing::dec;

class KeptTest : public testing::LibraryTest {
 protected:
  KeptTest() {
    StoredStatement s;
    s.file_name = "a.csv";
    s.format = "csv";
    s.rows = {{day("2024-01-02"), dec("-3.10"), "CORNER SHOP", false},
              {day("2024-01-03"), dec("1200"), "PAYROLL ACME", false}};
    put_statement(s);
  }
};

TEST_F(KeptTest, AWriteDropsOnlyWhatRestsOnTheKindsItChanged) {
  // A merchant rule that changes a row, so that the inputs are not the counted rows themselves.
  save_merchant_rules(vault_, {{"corner", "Corner", "Dining"}}).value();
  Kept kept;
  const Reading kept_reads(vault_, &kept);
  // Held, so that the kept values are the ones compared with.
  const std::shared_ptr<const StoredModels> models = load_models(kept_reads).value();
  const std::shared_ptr<const CountedRows> counted = counted_rows(kept_reads).value();
  const std::shared_ptr<const BudgetInputs> inputs = budget_inputs(kept_reads).value();
  EXPECT_EQ(load_models(kept_reads).value(), models);
  EXPECT_EQ(counted_rows(kept_reads).value(), counted);
  EXPECT_EQ(budget_inputs(kept_reads).value(), inputs);
  ASSERT_EQ(inputs->transactions.size(), 2u);
  EXPECT_NE(inputs.get(), &counted->rows);

  // The records change underneath; only what a write says it changed is read again. Each value
  // is asked of the Kept with a make that counts its calls (a value made anew may well take the
  // dropped one's place in memory) and reads afresh, through a second vault over the records.
  budget::Plan plan;
  plan.include_theirs = true;
  save_budget_plan(vault_, plan).value();
  EXPECT_FALSE(budget_plan(kept_reads).value().include_theirs);
  const vault::Vault afresh = vault_.reader([] { return false; });
  struct Made {
    int models = 0, counted = 0, inputs = 0;
  } made;
  // Each value as the Kept holds it, or made afresh, counted, when it holds none.
  auto ask_all = [&] {
    kept.models([&]() -> std::expected<StoredModels, LibraryError> {
          ++made.models;
          return *load_models(afresh).value();
        }).value();
    kept.counted([&]() -> std::expected<CountedRows, LibraryError> {
          ++made.counted;
          // Counted rows hold texts of their own and are not copied: the rows made afresh are
          // only asked for here, what they hold is not looked at.
          EXPECT_TRUE(counted_rows(afresh).has_value());
          return CountedRows();
        }).value();
    kept.inputs([&]() -> std::expected<Kept::Inputs, LibraryError> {
          ++made.inputs;
          return budget_inputs(afresh);
        }).value();
  };
  ask_all();
  ASSERT_EQ(made.models + made.counted + made.inputs, 0) << "the values were not kept";
  struct Case {
    vault::ObjectKind kind;
    bool statements_read_again;
    bool counted_again;
  } cases[] = {{vault::ObjectKind::budget, false, false},
               {vault::ObjectKind::merchant_rules, false, false},
               {vault::ObjectKind::splits, false, false},
               {vault::ObjectKind::profiles, false, true},
               {vault::ObjectKind::statement, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.kind));
    const Made before = made;
    kept.changed({c.kind});
    ask_all();
    EXPECT_EQ(made.models - before.models, c.statements_read_again ? 1 : 0);
    EXPECT_EQ(made.counted - before.counted, c.counted_again ? 1 : 0);
    // The budget inputs rest on every kind.
    EXPECT_EQ(made.inputs - before.inputs, 1);
    const Made after = made;
    ask_all();
    EXPECT_EQ(made.models + made.counted + made.inputs, after.models + after.counted + after.inputs)
        << "made again although kept";
  }
  EXPECT_TRUE(budget_plan(kept_reads).value().include_theirs);
}

// The counted rows point into the stored statements and hold them: they read the same after
// the Kept that made them has gone, and wipe nothing another holder still reads.
TEST_F(KeptTest, CountedRowsOutliveTheKeptThatMadeThem) {
  const auto seen = [](const CountedRows& counted) {
    std::vector<std::string> out;
    for (const model::CountedRow& row : counted.rows.transactions)
      out.push_back(cat(row.row_id(), " ", row.description, " ", row.kind, " ",
                        row.amount.to_string()));
    return out;
  };
  std::shared_ptr<const CountedRows> counted;
  std::vector<std::string> before;
  {
    Kept kept;
    counted = counted_rows(Reading(vault_, &kept)).value();
    before = seen(*counted);
  }
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(seen(*counted), before);
  EXPECT_EQ(seen(*counted_rows(vault_).value()), before);
}

TEST_F(KeptTest, OnlyAReadHandedTheKeptAnswersFromIt) {
  Kept kept;
  const Reading kept_reads(vault_, &kept);
  const auto models = load_models(kept_reads).value();
  EXPECT_EQ(models->ids.size(), 1u);
  EXPECT_EQ(load_models(kept_reads).value().get(), models.get());
  // The vault alone, as a write or a tool reads it, is read afresh every time.
  EXPECT_NE(load_models(vault_).value().get(), models.get());
  EXPECT_NE(load_models(vault_).value().get(), load_models(vault_).value().get());
}

// Lines point into the statements they were made from: a holder keeps those alive when the
// Kept drops its own (a write, a lock, a worker's values let go), and reads them whole.
TEST_F(KeptTest, HeldLinesOutliveWhatTheKeptDrops) {
  Kept kept;
  std::shared_ptr<const std::vector<Line>> held;
  {
    held = lines(Reading(vault_, &kept)).value();
    Kept worker;
    kept.lend(worker);
    worker.release_shared();
    kept.changed({vault::ObjectKind::statement});
  }
  kept.clear();
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[0].description, "CORNER SHOP");
  EXPECT_EQ((*held)[1].description, "PAYROLL ACME");
  EXPECT_EQ((*held)[1].row_id(), std::string((*held)[1].statement_id()) + ":1");
  EXPECT_EQ((*held)[0].file_name(), "a.csv");
}

TEST_F(KeptTest, WipingLeavesNoTextOrAmount) {
  auto models = load_models(vault_).value();
  StoredModels copy = *models;
  wipe(copy);
  for (const std::string& id : copy.ids) EXPECT_EQ(id, "");
  for (const StoredStatement& s : copy.stored) {
    EXPECT_EQ(s.file_name, "");
    for (const Row& r : s.rows) {
      EXPECT_EQ(r.description, "");
      EXPECT_TRUE(r.amount.is_zero());
    }
  }
  std::vector<model::Statement> made;
  for (std::size_t i = 0; i < models->stored.size(); ++i) {
    model::Statement& s = made.emplace_back(models->stored[i].as_model());
    for (std::size_t j = 0; j < s.transactions.size(); ++j) {
      s.transactions[j].description = models->stored[i].rows[j].description;
      s.transactions[j].row_id = cat(models->ids[i], ":", j);
    }
  }
  ASSERT_FALSE(made.empty());
  wipe(made);
  for (const model::Statement& s : made)
    for (const model::Transaction& t : s.transactions) {
      EXPECT_EQ(t.description, "");
      EXPECT_EQ(t.row_id, "");
      EXPECT_TRUE(t.amount.is_zero());
    }

  profiles::Doc doc;
  doc.profiles.push_back(profiles::Profile{});
  doc.profiles[0].label = "Grandma's accounts";
  doc.statement_account["id"] = "account holder name";
  wipe_value(doc);
  EXPECT_EQ(doc.profiles[0].label, "");
  EXPECT_EQ(doc.statement_account["id"], "");

  std::vector<budget::Bill> bills(1);
  bills[0].merchant = "Corner gym";
  bills[0].category = "Fitness";
  bills[0].account = "joint account";
  bills[0].amount = dec("45.00");
  bills[0].previous = dec("40.00");
  bills[0].changed = budget::AmountChange{day("2024-01-02"), dec("40.00"), dec("45.00")};
  wipe(bills);
  EXPECT_EQ(bills[0].merchant + bills[0].category + bills[0].account, "");
  const auto& [changed_on, from, to] = *bills[0].changed;
  EXPECT_EQ(changed_on, day("2024-01-02"));
  for (const Decimal& amount : {bills[0].amount, *bills[0].previous, from, to})
    EXPECT_TRUE(amount.is_zero());

  json::Value answer = json::parse(R"({"a":["secret",{"b":"text"}],"n":3})").value();
  wipe(answer);
  EXPECT_EQ(json::dump(answer), R"({"a":["",{"b":""}],"n":3})");
}

}  // namespace
}  // namespace vault_core::library
