/*
 * Checks how stored statements turn into two views: lines, which show the rows with their account,
 * tags, category and split parts, and budget inputs, which count money once and leave out what is
 * held for others. Each Classified test starts from the household that SetUp stores, adds splits,
 * rules, tags or another statement, and reads a view back. A row's id is its statement's id, a
 * colon and the row's index from 0. The order of the statement ids isn't known beforehand, so
 * expected values are built from the ids put_statement returned and sorted where order matters.
 */
#include "library/lines.h"

#include <gtest/gtest.h>

#include "library/budget_inputs.h"
#include "library/budget_records.h"
#include "library/profiles.h"
#include "library/row_tags.h"
#include "library/splits.h"
#include "base/strings.h"
#include "library_fixture.h"
#include "profiles/forms.h"

namespace vault_core::library {
namespace {

using profiles::Ownership;
using testing::day;
using testing::dec;

// Rows must be given in date order, because the period is taken from the first and the last: the
// export below gets 2024-01-03 to 2024-01-07. With no rows the period stays unset.
StoredStatement statement(std::string file, std::string format, Kind kind,
                          std::vector<std::tuple<const char*, const char*, const char*>> rows) {
  StoredStatement s;
  s.file_name = std::move(file);
  s.format = std::move(format);
  s.kind = kind;
  for (const auto& [date, amount, description] : rows)
    s.rows.push_back({day(date), dec(amount), description, false});
  if (!s.rows.empty()) {
    s.period_start = s.rows.front().date;
    s.period_end = s.rows.back().date;
  }
  return s;
}

// The budget's and the lines' views of the same small household: an export and a statement of
// one account overlapping by a row, a card, and an account held under a power of attorney.
class Classified : public testing::LibraryTest {
 protected:
  // Works upwards: profiles, then the accounts that name them, then the statements assigned to
  // those accounts. A failed ASSERT here keeps the test body from running on half a household.
  void SetUp() override {
    export_ = put_statement(statement("export.csv", "csv", Kind::deposit,
                                      {{"2024-01-03", "-100.00", "WHOLE FOODS MARKET"},
                                       {"2024-01-05", "-12.00", "CORNER SHOP"},
                                       {"2024-01-05", "-12.00", "CORNER SHOP"},
                                       {"2024-01-06", "30.00", "AMAZON REFUND"},
                                       {"2024-01-07", "-200.00", "ONLINE TRANSFER TO SAVINGS"}}));
    // The amount is written -12.0 where the export has -12.00, and the rows must still match:
    // amounts are compared by value, not by their digits. This statement is assigned to no
    // account, so its lines show an empty account, profile, owner and purpose.
    pdf_ = put_statement(statement("jan.pdf", "pdf", Kind::deposit,
                                   {{"2024-01-05", "-12.0", "CORNER SHOP"}}));
    held_ = put_statement(statement("mum.csv", "csv", Kind::deposit,
                                    {{"2024-01-08", "-40.00", "PHARMACY"}}));
    ASSERT_TRUE(upsert_profile(vault_, {"me", profiles::ProfileKind::me, "Me", {}, {}, {}, {}}));
    ASSERT_TRUE(upsert_profile(vault_, {"mum", profiles::ProfileKind::poa, "Mum", {},
                                        std::string("Mum"), std::string("Me"), {}}));
    ASSERT_TRUE(upsert_account(vault_, account("chk", "Checking", "me")));
    ASSERT_TRUE(upsert_account(vault_, account("mums", "Mum's account", "mum")));
    ASSERT_TRUE(assign_statement(vault_, export_, std::string("chk")));
    ASSERT_TRUE(assign_statement(vault_, held_, std::string("mums")));
  }

  static profiles::Account account(std::string id, std::string name, std::string profile) {
    profiles::Account a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.profile = std::move(profile);
    return a;
  }

  // Flattens each line to one text, so that a whole view can be compared at once and a mismatch
  // reads plainly. The statement id is cut off and the row part kept, as in ":0 mum.csv Mum's
  // account/Mum spend Health -40.00 theirs/personal". An empty category leaves two spaces in a
  // row.
  std::vector<std::string> line_texts() {
    auto got = lines(vault_);
    EXPECT_TRUE(got.has_value()) << got.error().text();
    std::vector<std::string> out;
    // Stands in when the read failed: the EXPECT above has recorded the error, and the loop then
    // runs over nothing instead of reading a missing value.
    const std::vector<Line> none;
    for (const Line& l : got ? **got : none)
      out.push_back(cat(l.row_id().substr(l.row_id().find(':')), " ", l.file_name(), " ", l.account(),
                        "/", l.profile(), " ", l.kind, " ", l.category, " ", l.amount.to_string(),
                        " ", l.owner(), "/", l.purpose(), l.note.empty() ? std::string() : cat(" note=", l.note),
                        l.also_on_pdf ? " on-pdf" : ""));
    return out;
  }

  std::string export_, pdf_, held_;
};

TEST_F(Classified, LinesFlagPdfRowsOneToOneAndSplitWithTheRowsSign) {
  budget::Splits split;
  // Parts are given without a sign and take the row's: the -100.00 row becomes -60.00 and -40.00,
  // while the 30.00 refund below stays positive as 20.00 and 10.00.
  split.set(export_ + ":0", {{"Groceries", dec("60.00")}, {"Shopping", dec("40.00")}});
  split.set(export_ + ":3", {{"Shopping", dec("20.00")}, {"Personal", dec("10.00")}});
  // This row is a transfer, and its split has no effect on the lines: it stays one line of -200.00
  // without a category.
  split.set(export_ + ":4", {{"Shopping", dec("150.00")}, {"Personal", dec("50.00")}});
  ASSERT_TRUE(store_splits(vault_, split).has_value());
  ASSERT_TRUE(save_merchant_rules(vault_, {{"corner", "Corner", "Dining"}}).has_value());
  // Only one of the two equal CORNER SHOP rows is tagged, so the note and the business purpose
  // must show on :1 and not on :2. The owner is left open here and still comes out as mine.
  ASSERT_TRUE(bulk_tag(vault_, {export_ + ":1"}, std::nullopt, {{}, profiles::Purpose::business, "lunch"}));

  // Every export row whose key a PDF row of the same kind carries is left out of the budget,
  // so both equal rows are flagged; the lines follow the ids.
  std::vector<std::string> export_lines = {
      ":0 export.csv Checking/Me spend Groceries -60.00 mine/personal",
      ":0 export.csv Checking/Me spend Shopping -40.00 mine/personal",
      ":1 export.csv Checking/Me spend Dining -12.00 mine/business note=lunch on-pdf",
      ":2 export.csv Checking/Me spend Dining -12.00 mine/personal on-pdf",
      ":3 export.csv Checking/Me refund Shopping 20.00 mine/personal",
      ":3 export.csv Checking/Me refund Personal 10.00 mine/personal",
      ":4 export.csv Checking/Me transfer  -200.00 mine/personal",
  };
  const std::vector<std::string> pdf_lines = {":0 jan.pdf / spend Dining -12.0 /"};
  const std::vector<std::string> held_lines = {
      ":0 mum.csv Mum's account/Mum spend Health -40.00 theirs/personal"};
  std::vector<std::pair<std::string, std::vector<std::string>>> by_id = {
      {export_, export_lines}, {pdf_, pdf_lines}, {held_, held_lines}};
  // Sorting the pairs puts the statements in id order while the lines inside each keep their row
  // order, which is the order lines gives them in.
  std::sort(by_id.begin(), by_id.end());
  std::vector<std::string> expected;
  for (auto& [id, l] : by_id) expected.insert(expected.end(), l.begin(), l.end());
  EXPECT_EQ(line_texts(), expected);
}

TEST_F(Classified, ABudgetCountsMoneyOnceAndLeavesTheirsOut) {
  budget::SplitMap by_row;
  // The splits are handed in with the call and not stored, so the later budget_inputs call sees
  // none of them. Row :3 has no split here and counts whole, as 30.00 under Shopping.
  by_row[export_ + ":0"] = {{"Groceries", dec("60.00")}, {"Shopping", dec("40.00")}};
  auto inputs = budget_inputs_with(vault_, by_row);
  ASSERT_TRUE(inputs.has_value()) << inputs.error().text();
  std::vector<std::string> got;
  for (const model::CountedRow& t : (*inputs)->transactions)
    got.push_back(cat(t.row_id().substr(t.row_id().find(':')), " ", t.statement_number, " ",
                      t.category, " ", t.amount.to_string()));
  // Numbers follow the ids' order.
  std::vector<std::string> ids = {export_, pdf_, held_};
  std::sort(ids.begin(), ids.end());
  // Gives a statement's place in id order, counted from 1: the smallest id is number 1.
  auto number = [&](const std::string& id) {
    return std::to_string(std::find(ids.begin(), ids.end(), id) - ids.begin() + 1);
  };
  // Both equal export rows carry the PDF's key, so the PDF's row counts for them; mum's row
  // is left out.
  std::vector<std::string> expected = {
      ":0 " + number(export_) + " Groceries -60.00", ":0 " + number(export_) + " Shopping -40.00",
      ":3 " + number(export_) + " Shopping 30.00", ":4 " + number(export_) + "  -200.00",
      ":0 " + number(pdf_) + " Uncategorized -12.0"};
  // Mum's statement is still listed, and still takes up a number, though its row isn't counted.
  ASSERT_EQ((*inputs)->statements.size(), 3u);
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(budget_theirs_left_out(vault_).value(), std::vector<std::string>{"Mum's account"});

  budget::Plan plan;
  plan.include_theirs = true;
  ASSERT_TRUE(save_budget_plan(vault_, plan).has_value());
  // Held: the rows point into the inputs.
  const auto inputs_with_theirs = budget_inputs(vault_).value();
  const auto& all = inputs_with_theirs->transactions;
  // Three export rows (:0, :3 and :4), the PDF's row and mum's. The list above had five entries
  // too, but there row :0 came as two parts and mum's was missing.
  EXPECT_EQ(all.size(), 5u);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                          [&](const model::CountedRow& t) { return t.row_id() == held_ + ":0"; }));
  EXPECT_TRUE(budget_theirs_left_out(vault_).value().empty());
}

// A second download of the checking account repeats two of the first's rows: they count once,
// from the download first in id order (which keeps all its rows).
TEST_F(Classified, ASecondDownloadsRepeatsCountOnce) {
  const std::string again = put_statement(statement("again.csv", "csv", Kind::deposit,
                                                    {{"2024-01-06", "30.00", "AMAZON REFUND"},
                                                     {"2024-01-07", "-200.00", "ONLINE TRANSFER TO SAVINGS"},
                                                     {"2024-01-08", "-5.00", "BAKERY"}}));
  ASSERT_TRUE(assign_statement(vault_, again, std::string("chk")));
  const auto inputs = budget_inputs(vault_).value();
  std::vector<std::string> from_again, from_export;
  for (const model::CountedRow& t : inputs->transactions) {
    if (t.statement_id == again) from_again.push_back(cat(t.row, " ", t.description));
    if (t.statement_id == export_) from_export.push_back(cat(t.row, " ", t.description));
  }
  // Both equal CORNER SHOP rows of the export are on the PDF.
  if (again < export_) {
    // The new download comes first and keeps its three rows. The export then loses :3 and :4 as
    // repeats and :1 and :2 to the PDF, which leaves row :0.
    EXPECT_EQ(from_again.size(), 3u);
    EXPECT_EQ(from_export, std::vector<std::string>{"0 WHOLE FOODS MARKET"});
  } else {
    // The export comes first and keeps :0, :3 and :4. Of the new download only the bakery row,
    // index 2, is not a repeat. Either way the two add up to four rows.
    EXPECT_EQ(from_again, std::vector<std::string>{"2 BAKERY"});
    EXPECT_EQ(from_export.size(), 3u);
  }
  EXPECT_EQ(inputs->transactions.size(), 5u);  // and the PDF's row, less mum's
}

// A row's own tags outweigh its statement's, in both directions.
TEST_F(Classified, ARowTaggedTheirsLeavesTheBudgetAlone) {
  // The export's account belongs to "me", so without this tag the transfer would count. A joint
  // tag, as on row :0 next, doesn't take a row out.
  ASSERT_TRUE(bulk_tag(vault_, {export_ + ":4"}, std::nullopt, {Ownership::theirs, {}, ""}));
  ASSERT_TRUE(bulk_tag(vault_, {export_ + ":0"}, std::nullopt, {Ownership::joint, {}, ""}));
  // Agrees with what the account already says, so the row stays out as before.
  ASSERT_TRUE(bulk_tag(vault_, {held_ + ":0"}, std::nullopt, {Ownership::theirs, {}, "x"}));
  const auto inputs = budget_inputs(vault_).value();
  std::vector<std::string> got;
  for (const model::CountedRow& t : inputs->transactions) got.push_back(t.row_id());
  std::sort(got.begin(), got.end());
  // Rows :1 and :2 are missing for another reason than tags: the PDF's row counts for them.
  std::vector<std::string> expected = {export_ + ":0", export_ + ":3", pdf_ + ":0"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST_F(Classified, ATaggingRefusalKeepsTheRowInTheBudgetButFailsTheLines) {
  // Mum's account itself tagged "mine": the power-of-attorney rule now refuses its row.
  profiles::Doc doc = library::profiles(vault_).value();
  // The tag is put into the document by hand and written over the stored record, without going
  // through bulk_tag, so that the rule is met when the records are read and not when the tag is
  // made.
  doc.overrides[held_ + ":0"] = {Ownership::mine, {}, ""};
  vault_.replace(vault_.items("profiles").back().first, as_bytes(profiles::to_stored(doc)),
                 json::Value::object())
      .value();
  auto got = lines(vault_);
  // One refused row fails the whole read; no shortened list of lines comes back.
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(),
            "money held under a power of attorney can only be tagged 'theirs', so this change "
            "wasn't made (no commingling)");
  auto inputs = budget_inputs(vault_);
  ASSERT_TRUE(inputs.has_value());
  // The same records still give budget inputs, and mum's row is among them although no plan asks
  // to include theirs.
  EXPECT_TRUE(std::any_of((*inputs)->transactions.begin(), (*inputs)->transactions.end(),
                          [&](const model::CountedRow& t) { return t.row_id() == held_ + ":0"; }));
}

TEST_F(Classified, EqualExportRowsEachMatchTheirOwnKeptRow) {
  // A card PDF carrying another row takes nothing from the card export: each of its two
  // equal rows finds its own kept copy, and neither is flagged.
  const std::string card = put_statement(statement(
      "card.csv", "csv", Kind::card,
      {{"2024-02-01", "-9.50", "BAKERY"}, {"2024-02-01", "-9.50", "BAKERY"}}));
  // Amount and description equal the export's and only the date differs, by one day, which is
  // enough for the rows not to match.
  put_statement(statement("card.pdf", "pdf", Kind::card, {{"2024-02-02", "-9.50", "BAKERY"}}));
  auto got = lines(vault_);
  ASSERT_TRUE(got.has_value());
  int seen = 0;
  for (const Line& l : **got) {
    // The household's own lines are skipped, since its export does have rows flagged as on the
    // PDF.
    if (l.statement_id() != card) continue;
    ++seen;
    EXPECT_FALSE(l.also_on_pdf) << l.row_id();
    EXPECT_EQ(l.statement_kind(), Kind::card);
  }
  // Without this count the test would also pass if the card's lines were missing altogether.
  EXPECT_EQ(seen, 2);
}

// Uses no fixture, since Classified would fill the vault first. The folder is declared before the
// vault and so is removed after it. Having nothing stored is a normal answer: both reads succeed
// and give empty lists, not an error.
TEST(LinesOfNothing, AnEmptyVaultHasNoLinesAndNoInputs) {
  vault_core::testing::TempFolder tmp;
  auto v = vault::Vault::create_with(tmp / "r", "p", testing::kFastKdf).value();
  EXPECT_TRUE(lines(v).value()->empty());
  auto inputs = budget_inputs(v).value();
  EXPECT_TRUE(inputs->statements.empty() && inputs->transactions.empty());
}

}  // namespace
}  // namespace vault_core::library
