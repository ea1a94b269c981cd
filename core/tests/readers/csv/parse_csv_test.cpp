/*
 * Runs whole CSV texts through parse_csv and checks the rows, account kind, warnings or error code
 * that come back. The cases follow the path of an import: byte order marks and delimiter, the
 * search for a header row, the fallback for files without one, then dates, amounts and signs per
 * row. Last come decisions that depend on the file as a whole, such as card or deposit and whether
 * signs are turned around. The helpers flatten rows to strings so a failure shows the full result.
 */
#include <gtest/gtest.h>

#include "base/strings.h"
#include "readers/csv/parse_csv.h"

namespace vault_core::readers::csv {
namespace {

// One row as "date|description|amount|category" with " check" for a cheque.
std::vector<std::string> rows_of(const CsvImport& r) {
  std::vector<std::string> out;
  for (const Row& row : r.rows) {
    // A blank category still leaves its separator, which is why many expected strings end in "|".
    out.push_back(cat(format_date(row.date), "|", row.description, "|", row.amount.to_string(),
                      "|", row.bank_category, row.is_check ? " check" : ""));
  }
  return out;
}

// The failure is recorded but isn't fatal, so the caller goes on with an empty import. Tests that
// then need a certain row or warning should allow for it being absent, as at() does by throwing.
CsvImport read_ok(std::string_view text) {
  auto r = parse_csv(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return r ? *r : CsvImport{};
}

// nullopt means the text parsed, so comparing with a code also fails when an expected error didn't
// occur.
std::optional<ImportError::Code> error_of(std::string_view text) {
  auto r = parse_csv(text);
  if (r) return std::nullopt;
  return r.error().code;
}

TEST(ParseCsv, ReadsAPlainExportWithItsWarning) {
  // Slash dates are read month first, so 01/02/2024 is 2 January. The quoted amount keeps its
  // comma inside one cell, and the blanks around PAYROLL are trimmed.
  auto r = read_ok(
      "Date,Description,Amount,Category\n"
      "01/02/2024,COFFEE SHOP,-4.50,Dining\n"
      "2024-01-03, PAYROLL ,\"1,250.00\",Income\n");
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{"2024-01-02|COFFEE SHOP|-4.50|Dining",
                                                  "2024-01-03|PAYROLL|1250.00|Income"}));
  EXPECT_EQ(r.kind, Kind::deposit);
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(CSV_WARNING)});
}

TEST(ParseCsv, ByteOrderMarksAndDelimiters) {
  // Four commas tie the four semicolons: semicolon.
  const std::string plain = "Date;Amount;Description\n01/02/2024;-1.00;A,B,C,D,E\n";
  const auto expected = std::vector<std::string>{"2024-01-02|A,B,C,D,E|-1.00|"};
  // Two marks in a row are stripped. If one were left, it would cling to "Date" and the header
  // would not be found.
  EXPECT_EQ(rows_of(read_ok("\xEF\xBB\xBF\xEF\xBB\xBF" + plain)), expected);
  EXPECT_EQ(rows_of(read_ok("Date\tAmount\tDescription\n01/02/2024\t-1.00\tx,y\n")),
            (std::vector<std::string>{"2024-01-02|x,y|-1.00|"}));
}

// With repeated or rival columns the header rules decide: the first Date is used, so 1/2/24 wins
// over 1/9/24, and Description wins over Payee even though Payee comes first.
TEST(ParseCsv, HeaderRowSearch) {
  // A title before the header is neither header nor data.
  EXPECT_EQ(rows_of(read_ok("Account statement,for,January\n"
                            "Date,Payee,Description,Amount,Date\n"
                            "1/2/24,SHOP INC,Shop purchase,-2.00,1/9/24\n")),
            (std::vector<std::string>{"2024-01-02|Shop purchase|-2.00|"}));
  EXPECT_EQ(rows_of(read_ok("Date,Memo,Details,Amount\n1/2/24,memo,details,-2.00\n")),
            (std::vector<std::string>{"2024-01-02|memo|-2.00|"}));

  std::string late;
  // 39 filler lines put the header at record 40, the last place where it is still found. One more
  // line pushes it out of reach.
  for (int i = 0; i < 39; ++i) late += "notes,here\n";
  EXPECT_EQ(rows_of(read_ok(late + "Date,Amount\n1/2/24,1.00\n")),
            (std::vector<std::string>{"2024-01-02||1.00|"}));
  late += "more,notes\n";  // the header is now record 41
  EXPECT_EQ(error_of(late + "Date,Amount\n1/2/24,1.00\n"), ImportError::NoHeaderRow);
}

TEST(ParseCsv, HeaderlessFiles) {
  EXPECT_EQ(rows_of(read_ok("01/02/2024,-12.50,100234,COFFEE SHOP\n"
                            "01/03/2024,\"1,000.00\",100235,PAYROLL ACME\n")),
            (std::vector<std::string>{"2024-01-02|COFFEE SHOP|-12.50|",
                                      "2024-01-03|PAYROLL ACME|1000.00|"}));
  // One record isn't enough to infer columns from, so this fails even though its cells look right.
  // In the next check a title line spoils two otherwise good records.
  EXPECT_EQ(error_of("01/02/2024,-12.50,100234,COFFEE SHOP\n"), ImportError::NoHeaderRow);
  EXPECT_EQ(error_of("My Bank export\n01/02/2024,-12.50,1,COFFEE\n01/03/2024,-1.50,2,TEA\n"),
            ImportError::NoHeaderRow);
}

TEST(ParseCsv, Errors) {
  // The two codes split on the header: once one is found, having no usable row gives
  // NoTransactions. A header without a date column isn't a header, so the last case fails earlier
  // although its data row would be readable.
  const std::pair<std::string_view, ImportError::Code> cases[] = {
      {"", ImportError::NoHeaderRow},
      {"\xEF\xBB\xBF", ImportError::NoHeaderRow},
      {"Date,Amount\n", ImportError::NoTransactions},
      {"Date,Amount\n\n\n", ImportError::NoTransactions},
      {"Date,Amount\n1/2/24,\n", ImportError::NoTransactions},
      {"Description,Amount\n1/2/24,1.00\n", ImportError::NoHeaderRow},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(error_of(text), code) << text;
  EXPECT_EQ(ImportError{ImportError::NoHeaderRow}.text(),
            "no header row with a date column and an amount, debit or credit column");
  EXPECT_EQ(ImportError{ImportError::NoTransactions}.text(), "no transactions found");
}

TEST(ParseCsv, AmountsStatusAndSkippedRows) {
  // Parentheses and DR make an amount negative, CR leaves it positive, and a zero amount is kept.
  // A status of exactly "pending", in any case and with blanks trimmed, drops the row, but
  // "Pending review" doesn't.
  auto r = read_ok(
      "Date,Description,Amount,Status\n"
      "1/1/24,paren,(12.50),\n"
      "1/2/24,dr,12.50 DR,\n"
      "1/3/24,cr,12.50 CR,Posted\n"
      "1/4/24,zero,0.00,\n"
      "1/5/24,pending,1.00,Pending\n"
      "1/6/24,pending,1.00,PENDING\n"
      "1/7/24,pending,1.00, pending \n"
      "1/8/24,review,1.00,Pending review\n"
      "1/9/24,one decimal,12.5,\n"
      "1/10/24,decimal comma,\"12,50\",\n"
      "1/11/24,no amount,,\n"
      "12/31,no year,1.00,\n"
      ",no date,1.00,\n");
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{
                            "2024-01-01|paren|-12.50|", "2024-01-02|dr|-12.50|",
                            "2024-01-03|cr|12.50|", "2024-01-04|zero|0.00|",
                            "2024-01-08|review|1.00|"}));
  // The one-decimal, decimal-comma and year-less rows were dropped: say so.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            std::string(CSV_WARNING),
                            "3 rows were skipped because their date or amount couldn't be read."}));

  // Only the noun and verb change for a single row; "their" stays in the wording.
  auto one = read_ok("Date,Amount\n1/1/24,1.00\n1/2/24,12\n");
  EXPECT_EQ(one.warnings.at(1), "1 row was skipped because their date or amount couldn't be read.");
}

TEST(ParseCsv, DebitAndCreditColumns) {
  // A debit is negative whether written 12.50 or (12.50). When both cells are filled the debit is
  // used, so row e is -1.00, but a zero debit gives way to the credit. The credit column sets the
  // sign too: 3.00 DR in row f comes out as 3.00.
  auto r = read_ok(
      "Date,Description,Debit,Credit\n"
      "1/1/24,a,12.50,\n"
      "1/2/24,b,(12.50),\n"
      "1/3/24,c,,7.25\n"
      "1/4/24,d,0.00,\n"
      "1/5/24,e,1.00,2.00\n"
      "1/6/24,f,0.00,3.00 DR\n"
      "1/7/24,g,\"12,5\",\n");
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{"2024-01-01|a|-12.50|", "2024-01-02|b|-12.50|",
                                                  "2024-01-03|c|7.25|", "2024-01-05|e|-1.00|",
                                                  "2024-01-06|f|3.00|"}));
  // The zero debit is no loss; the unreadable one is.
  EXPECT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[1], "1 row was skipped because their date or amount couldn't be read.");
}

TEST(ParseCsv, Cheques) {
  // "Check", "Chk" or "Cheque" must stand as a word of its own, so "Checking" and "checks_order"
  // don't count. A filled check number, or a type of "Check" after trimming, marks the row even
  // when the description is just RENT.
  auto r = read_ok(
      "Date,Description,Amount,Check Number,Type\n"
      "1/1/24,CHECK 1042,-1.00,,\n"
      "1/2/24,Chk#77,-1.00,,\n"
      "1/3/24,Cheque,-1.00,,\n"
      "1/4/24,Checking transfer,-1.00,,\n"
      "1/5/24,checks_order,-1.00,,\n"
      "1/6/24,RENT,-1.00,1043,\n"
      "1/7/24,RENT,-1.00,, Check \n");
  std::vector<bool> checks;
  for (const Row& row : r.rows) checks.push_back(row.is_check);
  EXPECT_EQ(checks, (std::vector<bool>{true, true, true, false, false, true, true}));
}

TEST(ParseCsv, DebitTypedRows) {
  const std::string header = "Date,Description,Amount,Type\n";
  // No amount here is negative, so the sign has to come from the type: DEBIT turns 5.00 into
  // -5.00. Without this both rows would read as money in.
  auto r = read_ok(header + "1/1/24,a,5.00,DEBIT\n1/2/24,b,7.00,CREDIT\n");
  EXPECT_EQ(rows_of(r),
            (std::vector<std::string>{"2024-01-01|a|-5.00|", "2024-01-02|b|7.00|"}));
  EXPECT_EQ(r.kind, Kind::deposit);
  // One negative amount shows that the file carries its own signs, so the DEBIT row keeps its
  // 5.00.
  auto signed_already = read_ok(header + "1/1/24,a,5.00,DEBIT\n1/2/24,b,-7.00,CREDIT\n");
  EXPECT_EQ(rows_of(signed_already),
            (std::vector<std::string>{"2024-01-01|a|5.00|", "2024-01-02|b|-7.00|"}));
}

TEST(ParseCsv, CardKindAndSigns) {
  struct Case {
    std::string text;
    Kind kind;
    std::vector<std::string> amounts;
  };
  const std::string plain = "Date,Description,Amount\n";
  // Kind and sign are separate decisions, so several files are cards yet keep their amounts. In
  // the Sale case two of three purchases are positive, which is more than half, so all four
  // amounts flip, including -1.00 to 1.00 and the payment of -11.00 to 11.00. With one of two
  // positive nothing flips. Headers such as Card Member are enough to make a file a card.
  const Case cases[] = {
      // Purchases positive, payment negative: turned around.
      {plain + "1/1/24,SHOP,25.00\n1/2/24,CAFE,4.00\n1/3/24,Payment Thank You,-29.00\n",
       Kind::card, {"-25.00", "-4.00", "29.00"}},
      // Already money-out negative: kept.
      {plain + "1/1/24,SHOP,-25.00\n1/2/24,CAFE,-4.00\n1/3/24,Payment Thank You,29.00\n",
       Kind::card, {"-25.00", "-4.00", "29.00"}},
      // Payments positive too: nothing to tell, kept.
      {plain + "1/1/24,SHOP,25.00\n1/2/24,AUTOPAY PAYMENT,29.00\n", Kind::card,
       {"25.00", "29.00"}},
      // A type column names purchases; most of them positive.
      {"Date,Description,Amount,Type\n1/1/24,a,5.00,Sale\n1/2/24,b,6.00,Sale\n"
       "1/3/24,c,-1.00,Sale\n1/4/24,d,-11.00,Payment\n",
       Kind::card, {"-5.00", "-6.00", "1.00", "11.00"}},
      // Half the purchases positive is not more than half.
      {"Date,Description,Amount,Type\n1/1/24,a,5.00,Sale\n1/2/24,b,-6.00,Sale\n", Kind::card,
       {"5.00", "-6.00"}},
      {"Date,Card Member,Description,Amount\n1/1/24,A B,x,5.00\n", Kind::card, {"5.00"}},
      {"Posted Date,Description,Category,Amount\n1/1/24,x,Food,5.00\n", Kind::card, {"5.00"}},
      {plain + "1/1/24,ONLINE PAYMENTS ARE EASY,5.00\n", Kind::card, {"5.00"}},
      {plain + "1/1/24,x,5.00\n", Kind::deposit, {"5.00"}},
  };
  for (const auto& c : cases) {
    // Many cases share the same header, so the full text is attached to any failure to tell them
    // apart.
    SCOPED_TRACE(c.text);
    auto r = read_ok(c.text);
    EXPECT_EQ(r.kind, c.kind);
    std::vector<std::string> amounts;
    for (const Row& row : r.rows) amounts.push_back(row.amount.to_string());
    EXPECT_EQ(amounts, c.amounts);
  }
}

TEST(ParseCsv, HostileBytesNeverCrash) {
  // E9 and FF aren't valid UTF-8 here. Each is replaced by U+FFFD, the bytes EF BF BD, so the
  // description handed on is valid text and the row isn't lost.
  auto r = read_ok("Date,Description,Amount\n1/1/24,caf\xE9 \xFF,-1.00\n");
  EXPECT_EQ(r.rows.at(0).description, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
  std::string noise;
  // 131 is odd, so the sequence passes through all 256 byte values before repeating, including
  // NUL, quotes, commas and line ends. It is the same on every run. The results below are
  // discarded because only returning normally is being tested.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
  (void)parse_csv(noise);
  (void)parse_csv(std::string(100000, '"'));
  (void)parse_csv(std::string("Date,Amount\n") + std::string(50000, ','));
}

}  // namespace
}  // namespace vault_core::readers::csv
