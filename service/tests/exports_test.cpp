// Transcripts of the requests that hand the records out as plain files or text: the CSV and
// PDF exports of every statement and the de-identified hand-off summary.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

namespace json = vault_core::json;
using testing::drive;
using testing::ok;
using testing::TempDir;

// The content of a file object, after checking that it holds just its name and Base64.
std::string content(const Json& file, const std::string& name) {
  // A size of exactly two means that a field added beside "name" and "b64" fails here, even when
  // both of those are right.
  EXPECT_EQ(file.size(), 2u) << file.dump();
  EXPECT_EQ(file.value("name", ""), name);
  auto bytes = vault_core::base64::decode(file.value("b64", ""));
  EXPECT_TRUE(bytes.has_value());
  // Bytes that failed to decode come back as an empty string, so the caller's own comparison fails
  // as well and the empty optional is never read.
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// One driver run answers all the requests in order, so lines[n] belongs to request n counted from
// zero: 0 to 2 come before any records exist, 3 and 4 create and fill them, and 5 to 11 are
// checked one by one.
TEST(ExportsDriver, PlainExportsAndTheHandOffSummary) {
  TempDir dir;
  // The fixed --today makes the file names and the PDF's "Generated" line the same on every run.
  const auto lines = drive(
      "--dir '" + (dir.path() / "Corvelle").string() + "' --today 2024-03-31",
      "export_csv\n"
      "export_pdf\n"
      "handoff_summary {\"extra\":[]}\n"
      "create_vault {\"passphrase\":\"correct horse\"}\n"
      "import_file {\"name\":\"card.csv\",\"data_b64\":\"@file:" + std::string(CORE_TEST_DIR) +
          "/readers/golden/card_purchases.csv\"}\n"
      "export_csv\n"
      "export_pdf\n"
      "handoff_summary {\"extra\":[]}\n"
      "handoff_summary {\"from\":\"\",\"to\":\"2024-02-02\",\"extra\":[]}\n"
      "handoff_summary {\"extra\":[\"transport\"]}\n"
      "handoff_summary {\"from\":\"2024-02-30\",\"to\":\"x\",\"extra\":[]}\n"
      "handoff_summary {\"from\":\"2024-02-01\"}\n",
      dir.path());
  // This has to stop the test, since the checks below index up to lines[11].
  ASSERT_EQ(lines.size(), 12u) << lines.front();
  for (std::size_t at : {0u, 1u, 2u}) EXPECT_EQ(lines[at], "err Corvelle is locked");

  // The quoted description of the first row holds a line break, so the four rows and the header
  // take six lines of text: count quotes, not line breaks, when changing the expected string.
  const std::string csv = content(ok(lines[5]), "Corvelle export 2024-03-31.csv");
  EXPECT_EQ(csv,
            "statement_file,account,profile,date,description,amount,kind,category,owner,use,"
            "note,counted,statement_check\n"
            "\"card.csv\",\"\",\"\",\"2024-02-01\",\"BOOKS & MORE\nONLINE\",\"-25.99\",\"spend\","
            "\"Uncategorized\",\"\",\"\",\"\",\"yes\",\"no balances\"\n"
            "\"card.csv\",\"\",\"\",\"2024-02-03\",\"CITY PARKING\",\"-8.00\",\"spend\","
            "\"Transport\",\"\",\"\",\"\",\"yes\",\"no balances\"\n"
            "\"card.csv\",\"\",\"\",\"2024-02-05\",\"PAYMENT THANK YOU\",\"33.99\","
            "\"card_payment_received\",\"\",\"\",\"\",\"\",\"yes\",\"no balances\"\n"
            "\"card.csv\",\"\",\"\",\"2024-02-06\",\"REFUND BOOKS & MORE\",\"5.00\",\"refund\","
            "\"Uncategorized\",\"\",\"\",\"\",\"yes\",\"no balances\"\n");

  // The PDF is checked by fragments only. The parentheses are PDF's own string marks, so finding
  // them in the raw bytes also needs the page text to be written uncompressed.
  const std::string pdf = content(ok(lines[6]), "Corvelle export 2024-03-31.pdf");
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4")) << pdf.substr(0, 20);
  EXPECT_NE(pdf.find("(Generated 2024-03-31."), std::string::npos);
  EXPECT_NE(pdf.find("(CITY PARKING)"), std::string::npos);

  const std::string title = "Money summary (de-identified; amounts in dollars)\n";
  EXPECT_EQ(ok(lines[7]),
            (Json{{"blocked", Json::array()},
                  {"text", title +
                               "Period: 2024-02 to 2024-02\n\nMonthly income by type:\n"
                               "- 2024-02: none\n\nMonthly spending by category:\n"
                               "- 2024-02: total 28.99; Transport 8.00, Uncategorized 20.99\n\n"
                               "Spending by owner, whole period: not assigned 28.99\n"}}));
  // An empty "from" is no date; "to" keeps the first purchase only.
  EXPECT_NE(ok(lines[8])["text"].get<std::string>().find(
                "- 2024-02: total 25.99; Uncategorized 25.99\n"),
            std::string::npos)
      << lines[8];
  // The user's term is on the spending line: the text is withheld, the finding stays.
  EXPECT_EQ(ok(lines[9]), (Json{{"blocked", Json::array({Json::array(
                                                {8, "a word or phrase from your deny-list"})})},
                                {"text", ""}}));
  // Both dates of this request are bad, and the answer names "from", so it is checked before "to".
  // The last request leaves out "extra", which is required even when empty; only the start of that
  // error is compared.
  EXPECT_EQ(lines[10], "err \"2024-02-30\" isn't a date");
  EXPECT_TRUE(lines[11].starts_with("err bad argument extra: ")) << lines[11];
}

}  // namespace
}  // namespace vault_service
