// Transcripts of the statement requests through the request driver: files imported as the
// page sends them, the list of statements and one statement's rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

namespace json = vault_core::json;
using testing::drive;
using testing::TempDir;

std::string flags_for(const std::filesystem::path& records) {
  return "--dir '" + records.string() + "' --today 2024-03-31";
}

std::string fixture(const std::string& relative) {
  return "\"@file:" + std::string(CORE_TEST_DIR) + "/" + relative + "\"";
}

// The answer of an "ok" line.
Json ok(const std::string& line) {
  EXPECT_TRUE(line.starts_with("ok ")) << line;
  if (!line.starts_with("ok ")) return nullptr;
  return json::parse(line.substr(3)).value();
}

TEST(StatementsDriver, ImportListAndRows) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  const std::string csv = fixture("readers/golden/card_purchases.csv");
  const auto lines = drive(
      flags_for(records),
      "import_file {\"name\":\"card.csv\",\"data_b64\":" + csv + "}\n"
      "create_vault {\"passphrase\":\"correct horse\"}\n"
      "import_file {\"name\":\"card.csv\",\"data_b64\":" + csv + "}\n"
      "import_file {\"name\":\"again.csv\",\"data_b64\":" + csv + "}\n"
      "import_file {\"name\":\"bank.qfx\",\"data_b64\":" + fixture("readers/golden/bank_sgml.qfx") + "}\n"
      "import_file {\"name\":\"two.pdf\",\"data_b64\":" +
          fixture("statement/fixtures/two-accounts-groff.pdf") + "}\n"
      "import_file {\"name\":\"x.csv\",\"data_b64\":\"not base64!\"}\n"
      "import_file {\"name\":\"notes.txt\",\"data_b64\":\"QQ==\"}\n"
      "statements\n",
      dir.path());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "err Corvelle is locked");
  EXPECT_EQ(lines[1], "ok null");
  const Json card = ok(lines[2]);
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0]["file_name"], "card.csv");
  EXPECT_EQ(card[0]["kind"], "card");
  EXPECT_EQ(card[0]["check"], "not_checkable");
  EXPECT_EQ(card[0]["rows"], 4);
  EXPECT_EQ(lines[3], "err this file is already in Corvelle (card.csv)");
  const Json bank = ok(lines[4]);
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0]["format"], "ofx");
  EXPECT_EQ(bank[0]["period_start"], "2024-03-01");
  const Json pdf = ok(lines[5]);
  ASSERT_EQ(pdf.size(), 2u);
  EXPECT_EQ(pdf[0]["account"], "A");
  EXPECT_EQ(pdf[1]["account"], "B");
  EXPECT_EQ(lines[6], "err the file couldn't be passed to Corvelle");
  EXPECT_EQ(lines[7],
            "err We couldn't read this one: only PDF statements and CSV, OFX, QFX or QBO "
            "exports can be imported");

  // The list holds the four statements, each as its import answered it.
  const Json all = ok(lines[8]);
  ASSERT_EQ(all.size(), 4u);
  for (const Json& one : {card[0], bank[0], pdf[0], pdf[1]})
    EXPECT_NE(std::find(all.begin(), all.end(), one), all.end()) << one.dump();

  const std::string id = card[0]["id"];
  const auto rows = drive(flags_for(records),
                          "unlock {\"passphrase\":\"correct horse\"}\n"
                          "statement_rows {\"id\":\"" + id + "\"}\n"
                          "statement_rows {\"id\":\"nope\"}\n"
                          "statement_rows {}\n",
                          dir.path());
  const std::vector<std::string> expected = {
      "ok null",
      "ok [{\"amount\":\"-25.99\",\"date\":\"2024-02-01\",\"description\":\"BOOKS & MORE\\n"
      "ONLINE\",\"is_check\":false},{\"amount\":\"-8.00\",\"date\":\"2024-02-03\","
      "\"description\":\"CITY PARKING\",\"is_check\":false},{\"amount\":\"33.99\",\"date\":"
      "\"2024-02-05\",\"description\":\"PAYMENT THANK YOU\",\"is_check\":false},{\"amount\":"
      "\"5.00\",\"date\":\"2024-02-06\",\"description\":\"REFUND BOOKS & MORE\",\"is_check\":"
      "false}]",
      "err no such statement",
      "err bad argument id: invalid type: null, expected a string",
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace vault_service
