/*
 * Checks how CSV columns are matched to roles. A header cell is normalised, its name is looked up
 * for a role, and a header row becomes a map from role to column index. When no header exists, the
 * roles are inferred from the data cells instead.
 */
#include <gtest/gtest.h>

#include "readers/csv/columns.h"

namespace vault_core::readers::csv {
namespace {

TEST(NormalizeHeader, CurrencySuffixesAndWhiteSpace) {
  // Only a trailing currency mark is removed: a code or symbol, bare or in brackets, even nested
  // as in "(($))". "(US Dollars)" and "(us1)" aren't such marks and stay, as does the final s of
  // "Amounts". Runs of blanks shrink to one, and lower-casing reaches beyond ASCII, as the
  // accented O shows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Amount (USD)", "amount"},
      {"Debit [EUR]", "debit"},
      {"Credit \xC2\xA3", "credit"},
      {"amount usd", "amount"},
      {"AMOUNT\xE2\x82\xAC", "amount"},
      {"Amount (($))", "amount"},
      {"Withdrawals (USD)", "withdrawals"},
      {"Deposit (CAD)", "deposit"},
      {"Debit Amount", "debit amount"},
      {"Withdrawal Amount", "withdrawal amount"},
      {"Amount (US Dollars)", "amount (us dollars)"},
      {"Amounts", "amounts"},
      {"Amount (us1)", "amount (us1)"},
      {"  Posting \t  Date ", "posting date"},
      {"\xC3\x96sszeg", "\xC3\xB6sszeg"},
  };
  for (const auto& [cell, header] : cases) EXPECT_EQ(normalize_header(cell), header) << cell;
}

// Lookup goes through the normalised name, so case, extra spaces and a currency suffix don't
// matter. "Amount (US Dollars)" keeps its suffix and therefore matches no role.
TEST(HeaderRole, NamesAndNoRole) {
  EXPECT_EQ(header_role("Amount (USD)"), Role::amount);
  EXPECT_EQ(header_role(" Transaction  Date"), Role::date);
  EXPECT_EQ(header_role("CHECK #"), Role::check);
  EXPECT_EQ(header_role("Money Out"), Role::debit);
  EXPECT_EQ(header_role("Details Type"), Role::type);
  EXPECT_EQ(header_role("Amount (US Dollars)"), std::nullopt);
  EXPECT_EQ(header_role("Balance"), std::nullopt);
}

TEST(HeaderColumns, FirstColumnPerRoleButTheBestDescription) {
  Records headers{{"Date", "Payee", "Date", "Description", "Amount", "Name"},
                  {"Memo", "Details", "Date"}};
  auto map = header_columns(headers[0]);
  EXPECT_EQ(map[Role::date], 0u);
  EXPECT_EQ(map[Role::description], 3u);  // rank 0 beats rank 1; a later rank 1 does not
  EXPECT_EQ(map[Role::amount], 4u);
  // Memo is in column 0 and Details, which ranks no better, doesn't displace it.
  EXPECT_EQ(header_columns(headers[1])[Role::description], 0u);
  EXPECT_EQ(description_rank(" Transaction   DESCRIPTION "), 0);
  EXPECT_EQ(description_rank("Narrative"), 1);
  EXPECT_EQ(description_rank("Memo"), 2);
}

TEST(Headerless, RecognisesDateAmountAndTheWordyColumn) {
  // Column 2 holds digits only, so column 3 is the wordy one even though its last cell is "42".
  // The blank record is passed over and doesn't spoil the match.
  Records records = {
      {"01/02/2024", "-12.50", "100234", "COFFEE SHOP"},
      {"01/03/2024", "1,000.00", "100235", "PAYROLL"},
      {"", "", "", ""},
      {"01/04/2024", "3.00", "100236", "42"},
  };
  auto map = headerless(records);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ((*map)[Role::date], 0u);
  EXPECT_EQ((*map)[Role::amount], 1u);
  EXPECT_EQ((*map)[Role::description], 3u);

  // Near misses: too few records, a title line on top, a record lacking its third cell, text after
  // the date, one decimal instead of two, and too little wording in the remaining column.
  const Records fails[] = {
      {{"01/02/2024", "-12.50", "100234", "COFFEE"}},                                   // one record
      {{"Statement", "", ""}, {"01/02/2024", "1.00", "ABC"}, {"01/02/2024", "1.00", "ABC"}},
      {{"01/02/2024", "1.00", "ABC"}, {"01/02/2024", "1.00"}},                          // short
      {{"01/02/2024x", "1.00", "ABC"}, {"01/02/2024", "1.00", "ABC"}},                  // not wholly
      {{"01/02/2024", "1.0", "ABC"}, {"01/02/2024", "1.00", "ABC"}},                    // amount
      {{"01/02/2024", "1.00", "12"}, {"01/02/2024", "1.00", "AB"}},                     // no words
      {{"01/02/2024", "1.00", "x"}, {"01/02/2024", "1.00", "x"}, {"1/2/24", "1.00", "abc"}},
  };
  for (const auto& r : fails) EXPECT_FALSE(headerless(r).has_value());
}

}  // namespace
}  // namespace vault_core::readers::csv
