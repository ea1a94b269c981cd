/*
 * Checks the OFX/QFX reader, from raw download text to finished statements. Most tests assemble a
 * small download with block and bank, read it through one or parse_ofx, and flatten the rows with
 * rows_of so that a statement compares as a list of strings. A second reading, reference_rows,
 * finds the transaction blocks by repeated searching and is compared with the reader on random tag
 * soup. It leans on value and date, which the last test pins directly together with find_ci.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/strings.h"
#include "base/text.h"
#include "readers/ofx/parse_ofx.h"

namespace vault_core::readers::ofx {
namespace {

// Gives "date|description|amount", with "|check" added for checks. The amount keeps the decimals
// it was read with, so 100 and 100.00 are different rows here.
std::vector<std::string> rows_of(const OfxImport& r) {
  std::vector<std::string> out;
  for (const Row& row : r.rows) {
    out.push_back(cat(format_date(row.date), "|", row.description, "|", row.amount.to_string(),
                      row.is_check ? "|check" : ""));
  }
  return out;
}

// The only statement of a one-account download.
std::expected<OfxImport, OfxError> one(std::string_view text) {
  auto r = parse_ofx(text);
  if (!r) return std::unexpected(r.error());
  // A wrong count fails the test without stopping it, and the first statement is still returned.
  // Refusals are passed on before this point, so front() is reached only on a successful read.
  EXPECT_EQ(r->size(), 1u);
  return r->front();
}

// The block is closed, but the fields inside may lack end tags, as in SGML.
std::string block(std::string_view fields) { return cat("<STMTTRN>", fields, "</STMTTRN>\n"); }

// Wraps the blocks in a complete bank response. Tests that append a <LEDGERBAL> put it after
// </OFX>, and rely on the reader finding it there all the same.
std::string bank(std::string_view body) {
  return cat("<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n", body,
             "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n");
}

TEST(ParseOfx, SgmlBlocksWithoutEndTags) {
  // No transaction here has an end tag: the first two end at the next opening tag, the third at
  // </BANKTRANLIST>. Tag names come in three spellings of case, and the third date stands on the
  // line after its tag.
  const std::string sgml =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX>\r\n<STMTRS>\r\n<BANKTRANLIST>\r\n"
      "<DTSTART>20240101\r\n<DTEND>20240131120000[-5:EST]\r\n"
      "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20240105120000[-5:EST]\r\n"
      "<TRNAMT>-12.50\r\n<NAME>COFFEE SHOP\r\n<MEMO>POS 1234\r\n"
      "<stmttrn>\r\n<trntype>CHECK\r\n<dtposted>20240106\r\n<trnamt>-1,234.56\r\n"
      "<CHECKNUM>1042\r\n"
      "<StmtTrn>\r\n<TrnType>credit\r\n<DtPosted>\r\n   20240107\r\n<TrnAmt>   100\r\n"
      "<Memo>Deposit\r\n"
      "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>1,500.25\r\n<DTASOF>20240131\r\n</LEDGERBAL>\r\n"
      "</STMTRS>\r\n</OFX>\r\n";
  auto r = one(sgml);
  ASSERT_TRUE(r.has_value());
  // The second block has neither name nor memo, so its description is empty; its type CHECK gives
  // the mark. The time and zone after the eight date digits are dropped.
  EXPECT_EQ(rows_of(*r), (std::vector<std::string>{"2024-01-05|COFFEE SHOP POS 1234|-12.50",
                                                  "2024-01-06||-1234.56|check",
                                                  "2024-01-07|Deposit|100"}));
  EXPECT_EQ(r->kind, Kind::deposit);
  EXPECT_EQ(r->closing->to_string(), "1500.25");
  EXPECT_EQ(format_date(*r->period_start), "2024-01-01");
  EXPECT_EQ(format_date(*r->period_end), "2024-01-31");
  EXPECT_EQ(r->warnings, std::vector<std::string>{std::string(OFX_WARNING)});
}

TEST(ParseOfx, XmlCardDownload) {
  const std::string xml =
      "<?xml version=\"1.0\"?><OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS>"
      "<BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240105</DTPOSTED>"
      "<TRNAMT>-40.00</TRNAMT><NAME>Grocer</NAME></STMTTRN>"
      "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240110</DTPOSTED>"
      "<TRNAMT>100.00</TRNAMT><NAME>Payment</NAME></STMTTRN></BANKTRANLIST>"
      "<LEDGERBAL><BALAMT>-512.30</BALAMT></LEDGERBAL></CCSTMTRS></CCSTMTTRNRS>"
      "</CREDITCARDMSGSRSV1></OFX>";
  auto r = one(xml);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(rows_of(*r), (std::vector<std::string>{"2024-01-05|Grocer|-40.00",
                                                  "2024-01-10|Payment|100.00"}));
  EXPECT_EQ(r->kind, Kind::card);
  // A card's ledger balance comes back with its sign turned, -512.30 as 512.30. Row amounts keep
  // theirs: the purchase above stays at -40.00.
  EXPECT_EQ(r->closing->to_string(), "512.30");
  EXPECT_FALSE(r->period_start.has_value());
  EXPECT_FALSE(r->period_end.has_value());

  // The same balance on a deposit account keeps its sign, so the turn depends on the kind and not
  // on the number.
  auto deposit = one(bank(block("<DTPOSTED>20240105<TRNAMT>1.00")) +
                           "<LEDGERBAL><BALAMT>-512.30</BALAMT></LEDGERBAL>");
  EXPECT_EQ(deposit->closing->to_string(), "-512.30");
  // A card account tag is enough to make the statement a card, even with bank's deposit wrapper
  // around the rows.
  EXPECT_EQ(one("<CCACCTFROM>" + bank(block("<DTPOSTED>20240105<TRNAMT>1.00")))->kind,
            Kind::card);
}

TEST(ParseOfx, BlockFields) {
  struct Case {
    std::string_view fields;
    std::optional<std::string_view> row;  // absent: the block is skipped
  };
  // The amounts show how a comma is told apart. One comma followed by one or two digits is the
  // decimal point (12,5 is 12.5), followed by three it groups (1,234 is 1234), and with two commas
  // both are dropped (1,234,56 is 123456). Points may group before a decimal comma only in proper
  // threes: 1.234,56 is read, while 1.23,45 and 1234.567,8 skip the block.
  const Case cases[] = {
      {"<DTPOSTED>20240105<TRNAMT>-1.00", "2024-01-05||-1.00"},
      {"<DTPOSTED>2024-01-05<TRNAMT>-1.00", std::nullopt},
      {"<DTPOSTED>20240231<TRNAMT>-1.00", std::nullopt},
      {"<DTPOSTED>2024010<TRNAMT>-1.00", std::nullopt},
      {"<TRNAMT>-1.00", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>n/a", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>", std::nullopt},
      {"<DTPOSTED>20240105", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>56.77invalid", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>+5", "2024-01-05||5"},
      {"<DTPOSTED>20240105<TRNAMT>-1,234.56", "2024-01-05||-1234.56"},
      // A decimal comma is the decimal point, not a thousands separator.
      {"<DTPOSTED>20240105<TRNAMT>-12,50", "2024-01-05||-12.50"},
      {"<DTPOSTED>20240105<TRNAMT>12,5", "2024-01-05||12.5"},
      {"<DTPOSTED>20240105<TRNAMT>1,234", "2024-01-05||1234"},
      {"<DTPOSTED>20240105<TRNAMT>1,234,56", "2024-01-05||123456"},
      // Points that group the digits before a decimal comma.
      {"<DTPOSTED>20240105<TRNAMT>1,234.56", "2024-01-05||1234.56"},
      {"<DTPOSTED>20240105<TRNAMT>1.234,56", "2024-01-05||1234.56"},
      {"<DTPOSTED>20240105<TRNAMT>-1.234,56", "2024-01-05||-1234.56"},
      {"<DTPOSTED>20240105<TRNAMT>1.234.567,8", "2024-01-05||1234567.8"},
      {"<DTPOSTED>20240105<TRNAMT>1234,5", "2024-01-05||1234.5"},
      {"<DTPOSTED>20240105<TRNAMT>12,345,678.9", "2024-01-05||12345678.9"},
      {"<DTPOSTED>20240105<TRNAMT>1.2.3", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>1.23,45", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>1234.567,8", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>1.234,", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>1,234.5,6", std::nullopt},
      {"<DTPOSTED>20240105<TRNAMT>1<NAME><MEMO>POS 1", "2024-01-05|POS 1|1"},
      {"<DTPOSTED>20240105<TRNAMT>1<NAME>A<MEMO>", "2024-01-05|A|1"},
      {"<DTPOSTED>20240105<TRNAMT>1<NAME>A</NAME><MEMO>B</MEMO>", "2024-01-05|A B|1"},
      {"<DTPOSTED>20240105<TRNAMT>1<TRNTYPE>check", "2024-01-05||1|check"},
      {"<DTPOSTED>20240105<TRNAMT>1<TRNTYPE>DEBIT<CHECKNUM>1042", "2024-01-05||1|check"},
      {"<DTPOSTED>20240105<TRNAMT>1<TRNTYPE>DEBIT<CHECKNUM></CHECKNUM>", "2024-01-05||1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields));
    // A good block after it, so that a skipped block does not fail the file.
    auto r = one(bank(block(c.fields) + block("<DTPOSTED>20991231<TRNAMT>0")));
    ASSERT_TRUE(r.has_value());
    auto rows = rows_of(*r);
    // Drops the row of the good block added above, leaving what the case itself gave. That block
    // must therefore stay last and readable.
    rows.pop_back();
    if (c.row) {
      EXPECT_EQ(rows, std::vector<std::string>{std::string(*c.row)});
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
}

TEST(ParseOfx, BalanceAfterTheLedgerTag) {
  auto r = one(bank(block("<DTPOSTED>20240105<TRNAMT>1.00")) +
                     "<LEDGERBAL><DTASOF>20240131</LEDGERBAL><AVAILBAL><BALAMT>77.00");
  // The first <BALAMT> after the ledger tag is taken, even though it stands in <AVAILBAL>.
  EXPECT_EQ(r->closing->to_string(), "77.00");
  auto before = one("<AVAILBAL><BALAMT>5.00</AVAILBAL>" +
                          bank(block("<DTPOSTED>20240105<TRNAMT>1.00")) + "<LEDGERBAL>");
  // A balance printed before the ledger tag is not looked back for.
  EXPECT_FALSE(before->closing.has_value());
  auto unreadable = one(bank(block("<DTPOSTED>20240105<TRNAMT>1.00")) +
                              "<LEDGERBAL><BALAMT>lots");
  // An amount that can't be read leaves the balance absent; the rows are still returned.
  EXPECT_FALSE(unreadable->closing.has_value());
  auto comma = one(bank(block("<DTPOSTED>20240105<TRNAMT>1.00")) +
                         "<LEDGERBAL><BALAMT>-512,30");
  // Balances follow the same decimal comma rule as transaction amounts.
  EXPECT_EQ(comma->closing->to_string(), "-512.30");
}

TEST(ParseOfx, Refusals) {
  // The fourth text has two well-formed blocks, one without a usable date and one without an
  // amount, so it fails for want of a readable row. The last one is nothing but tag openings.
  const std::string cases[] = {
      "",
      "this is totally not an ofx file",
      "<OFX><STMTTRN><DTPOSTED>20240105<TRNAMT>1.00",  // never closed
      bank(block("<DTPOSTED>x<TRNAMT>1.00") + block("<DTPOSTED>20240105")),
      std::string(20000, '<'),
  };
  for (const auto& text : cases) {
    auto r = parse_ofx(text);
    // The text is cut to 80 characters so that a failure on the 20000-character case stays
    // legible.
    ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
    EXPECT_EQ(r.error().text(), "no transactions found in this OFX/QFX file");
  }
}

TEST(ParseOfx, BlocksEndAtTheNearestTag) {
  // The last SGML block ends at the list's end; nothing after it leaks into it.
  auto r = one(
      "<BANKTRANLIST><STMTTRN><DTPOSTED>20240101<TRNAMT>1.00"
      "<STMTTRN><DTPOSTED>20240102<TRNAMT>2.00</BANKTRANLIST><NAME>not mine"
      "<STMTTRN><DTPOSTED>20240103<TRNAMT>3.00");
  ASSERT_TRUE(r.has_value());
  // The third block is missing because no end tag, further block or list end follows it to close
  // it.
  EXPECT_EQ(rows_of(*r), (std::vector<std::string>{"2024-01-01||1.00", "2024-01-02||2.00"}));
}

// A download that bundles accounts: one statement per statement response, each with its own
// rows, kind, balance and period.
TEST(ParseOfx, EachAccountOfADownloadIsAStatement) {
  const std::string two_banks =
      "<OFX><BANKMSGSRSV1>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM>"
      "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131"
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.00</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240106<TRNAMT>-2.00</STMTTRN></BANKTRANLIST>"
      "<LEDGERBAL><BALAMT>100.00</LEDGERBAL></STMTRS></STMTTRNRS>"
      "<STMTTRNRS><StmtRs><BANKACCTFROM><ACCTID>2</BANKACCTFROM>"
      "<BANKTRANLIST><DTSTART>20240201<DTEND>20240229"
      "<STMTTRN><DTPOSTED>20240210<TRNAMT>3.00</STMTTRN></BANKTRANLIST>"
      "</StmtRs></STMTTRNRS></BANKMSGSRSV1>"
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>3</CCACCTFROM>"
      "<BANKTRANLIST><STMTTRN><DTPOSTED>20240301<TRNAMT>-4.00</STMTTRN></BANKTRANLIST>"
      "<LEDGERBAL><BALAMT>-50.00</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>"
      // An account without a readable row is left out.
      "<CCSTMTTRNRS><CCSTMTRS><BANKTRANLIST></BANKTRANLIST>"
      "<LEDGERBAL><BALAMT>9.00</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></OFX>";
  auto r = parse_ofx(two_banks);
  ASSERT_TRUE(r.has_value());
  // The text holds four statement responses; the last has a balance but no rows.
  ASSERT_EQ(r->size(), 3u);
  // std::tie makes references, so the three names stand for the elements of *r without copying
  // them.
  const auto& [first, second, card] = std::tie((*r)[0], (*r)[1], (*r)[2]);
  EXPECT_EQ(rows_of(first), (std::vector<std::string>{"2024-01-05||-1.00", "2024-01-06||-2.00"}));
  EXPECT_EQ(first.kind, Kind::deposit);
  EXPECT_EQ(first.closing->to_string(), "100.00");
  EXPECT_EQ(format_date(*first.period_start), "2024-01-01");
  EXPECT_EQ(format_date(*first.period_end), "2024-01-31");

  // The second account has no balance of its own and does not borrow the card's.
  EXPECT_EQ(rows_of(second), std::vector<std::string>{"2024-02-10||3.00"});
  EXPECT_EQ(second.kind, Kind::deposit);
  EXPECT_FALSE(second.closing.has_value());
  EXPECT_EQ(format_date(*second.period_start), "2024-02-01");

  EXPECT_EQ(rows_of(card), std::vector<std::string>{"2024-03-01||-4.00"});
  EXPECT_EQ(card.kind, Kind::card);
  // Printed as -50.00 and turned, as for a card read alone.
  EXPECT_EQ(card.closing->to_string(), "50.00");
  EXPECT_FALSE(card.period_start.has_value());
  for (const auto& s : *r) EXPECT_EQ(s.warnings, std::vector<std::string>{std::string(OFX_WARNING)});
}

// The transaction blocks read by searching for each tag anew, block after block, with every
// field taken by the public value(): what the reader's single pass over the tags must give.
std::vector<std::string> reference_rows(const std::string& text) {
  // Only ASCII letters are changed, one byte for one byte, so a position found in lower is also
  // the position in text.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  std::vector<std::string> rows;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = lower.find("<stmttrn>", pos);
    if (open == std::string::npos) break;
    // 9 is the length of <stmttrn>; the 10 added to end below is that of </stmttrn>.
    const std::size_t begin = open + 9;
    const std::size_t close = lower.find("</stmttrn>", begin);
    // The block ends at whichever tag comes first. npos is the largest value, so a tag that isn't
    // found loses to one that is, and end is npos only when none of the three follows.
    const std::size_t end = std::min({close, lower.find("<stmttrn>", begin),
                                      lower.find("</banktranlist>", begin)});
    if (end == std::string::npos) break;
    // Only the block's own end tag is stepped over. If the block was ended by another <stmttrn>,
    // pos stays on it so that the next turn opens there.
    pos = end == close ? end + 10 : end;
    const std::string block = text.substr(begin, end - begin);
    auto field = [&](std::string_view tag) { return value(block, tag); };
    auto posted = field("dtposted");
    auto amount_text = field("trnamt");
    auto posted_date = date(posted ? std::optional<std::string_view>(*posted) : std::nullopt);
    // None of the random pieces holds a comma, so the comma rules are left to BlockFields.
    auto amount = amount_text ? Decimal::parse(*amount_text) : std::nullopt;
    // A block needs both a date and an amount. pos has already moved on, so skipping here can't
    // loop on the same block.
    if (!posted_date || !amount) continue;
    std::string description;
    for (std::string_view tag : {"name", "memo"}) {
      auto part = field(tag);
      // An empty name or memo is passed over before the space is added, so no description starts
      // or ends with a stray separator.
      if (!part || part->empty()) continue;
      if (!description.empty()) description += ' ';
      description += *part;
    }
    auto type = field("trntype");
    auto number = field("checknum");
    // Either sign is enough: the type CHECK in any case, or a check number that isn't empty.
    const bool check = (type && to_upper(*type) == "CHECK") || (number && !number->empty());
    rows.push_back(cat(format_date(*posted_date), "|", description, "|", amount->to_string(),
                       check ? "|check" : ""));
  }
  return rows;
}

TEST(ParseOfx, OnePassAgreesWithSearchingEachBlock) {
  // Besides good fields there are near misses: a date of seven digits, <NAMEX> beside <NAME>, a
  // <STMTTRN with no bracket, and loose brackets and spaces that land inside values.
  const char* const pieces[] = {
      "<STMTTRN>",        "</STMTTRN>",     "</BANKTRANLIST>", "<BANKTRANLIST>",
      "<DTPOSTED>20240105", "<dtposted>2024013", "<TRNAMT>-12.50", "<TRNAMT>7",
      "<TRNAMT>x",        "<NAME>Shop",     "<name>Caf\xC3\xA9", "<MEMO> memo ",
      "<TRNTYPE>check",   "<TRNTYPE>DEBIT", "<CHECKNUM>12",    "<CHECKNUM>",
      "<NAMEX>no",        "<",              ">",               "\r\n",
      " ",                "<NAME>",         "\xC2\xA0",        "<STMTTRN"};
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 30);
    for (int k = 0; k < n; ++k) text += pieces[random() % std::size(pieces)];
    auto read = parse_ofx(text);
    // A refused text counts as no rows, which is what the reference returns when it finds none. No
    // piece opens a statement response, so only the first statement is compared.
    const std::vector<std::string> got = read ? rows_of(read->front()) : std::vector<std::string>{};
    ASSERT_EQ(got, reference_rows(text)) << text;
  }
}

TEST(OfxHelpers, FindValueAndDate) {
  EXPECT_EQ(find_ci("ab<stmttrn>", "<STMTTRN>", 0), 2u);
  EXPECT_EQ(find_ci("ab<stmttrn>", "<STMTTRN>", 3), std::nullopt);
  EXPECT_EQ(find_ci("abc", "c", 3), std::nullopt);
  // An empty needle is found at the very end of the text, but a start beyond the end finds
  // nothing.
  EXPECT_EQ(find_ci("abc", "", 3), 3u);
  EXPECT_EQ(find_ci("abc", "a", 4), std::nullopt);
  EXPECT_EQ(find_ci("\xC3\xA9x", "x", 1), std::nullopt);  // inside a character
  EXPECT_EQ(find_ci("\xC3\xA9x", "x", 2), 2u);

  EXPECT_EQ(value("<TrnAmt>\n  -12.50  \n", "TRNAMT"), "-12.50");
  EXPECT_EQ(value("<TRNAMT>-12.50</TRNAMT>", "trnamt"), "-12.50");
  // A tag with no content gives an empty string, while a missing tag gives nothing. The check
  // number case depends on telling the two apart.
  EXPECT_EQ(value("<NAME></NAME>", "NAME"), "");
  EXPECT_EQ(value("<NAME>Caf\xC3\xA9 M\xC3\xA9tro", "NAME"), "Caf\xC3\xA9 M\xC3\xA9tro");
  // The whole tag name must match; NAME is not found in NAMES.
  EXPECT_EQ(value("<NAMES>x", "NAME"), std::nullopt);

  EXPECT_EQ(date("20240105120000[-5:EST]"), make_date(2024, 1, 5));
  EXPECT_EQ(date("20240105"), make_date(2024, 1, 5));
  EXPECT_EQ(date("2024010"), std::nullopt);
  EXPECT_EQ(date("2024-01-05"), std::nullopt);
  // The first eight digits are 2011, 20 and 00; there is no month 20, so having enough digits is
  // not sufficient.
  EXPECT_EQ(date("201120000000"), std::nullopt);
  EXPECT_EQ(date(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vault_core::readers::ofx
