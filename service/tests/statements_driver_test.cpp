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
using testing::flags_for;
using testing::ok;
using testing::TempDir;

// Drives the service's statement requests as text lines and compares the answers, from a first
// import to tagging and undo. Each test makes two drive calls over the same records folder: the
// first creates the vault and imports, the second has to unlock it and works with ids taken from
// the first call's answers, so what was imported must have been kept in that folder. Requests
// within a call build on the ones before them, and answers are matched by position. The file
// marker for a fixture comes with its JSON quotes included, so callers splice it in without adding
// their own.
std::string fixture(const std::string& relative) {
  return "\"@file:" + std::string(CORE_TEST_DIR) + "/" + relative + "\"";
}

// Refusals are mixed in with successes so that the closing list also shows they left nothing
// behind: seven import requests end as four statements, one from the card file, one from the bank
// file and two from the PDF. A request added to the script shifts the index of every answer after
// it.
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
          fixture("readers/pdf/fixtures/two-accounts-groff.pdf") + "}\n"
      "import_file {\"name\":\"x.csv\",\"data_b64\":\"not base64!\"}\n"
      "import_file {\"name\":\"notes.txt\",\"data_b64\":\"QQ==\"}\n"
      "statements\n",
      dir.path());
  // A fatal check, because the lines below index up to lines[8] and would read past the end if an
  // answer were absent.
  ASSERT_EQ(lines.size(), 9u);
  // The same import succeeds as lines[2] once create_vault has run, so creating a vault also
  // leaves it open and no unlock request is needed in this call.
  EXPECT_EQ(lines[0], "err Corvelle is locked");
  EXPECT_EQ(lines[1], "ok null");
  const Json card = ok(lines[2]);
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0]["file_name"], "card.csv");
  EXPECT_EQ(card[0]["kind"], "card");
  EXPECT_EQ(card[0]["check"], "not_checkable");
  EXPECT_EQ(card[0]["rows"], 4);
  // again.csv carries the same bytes as card.csv, so a duplicate is recognised by content and not
  // by name. The refusal quotes the name the file was first stored under.
  EXPECT_EQ(lines[3], "err this file is already in Corvelle (card.csv)");
  const Json bank = ok(lines[4]);
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0]["format"], "ofx");
  EXPECT_EQ(bank[0]["period_start"], "2024-03-01");
  const Json pdf = ok(lines[5]);
  // One file can hold several accounts and becomes one statement for each, which is why an import
  // answers with an array even when it has a single element.
  ASSERT_EQ(pdf.size(), 2u);
  EXPECT_EQ(pdf[0]["account"], "A");
  EXPECT_EQ(pdf[1]["account"], "B");
  // x.csv has an accepted extension but its data is not base64, so it fails before its content
  // matters. The data of notes.txt is well-formed base64, so that request gets further and is
  // refused for its format instead.
  EXPECT_EQ(lines[6], "err the file couldn't be passed to Corvelle");
  EXPECT_EQ(lines[7],
            "err We couldn't read this one: only PDF statements and CSV, OFX, QFX or QBO "
            "exports can be imported");

  // The list holds the four statements, each as its import answered it.
  const Json all = ok(lines[8]);
  ASSERT_EQ(all.size(), 4u);
  // Whole objects are compared, so a field that differs between the import's answer and the list
  // fails here. The search accepts any position, leaving the order of the list open.
  for (const Json& one : {card[0], bank[0], pdf[0], pdf[1]})
    EXPECT_NE(std::find(all.begin(), all.end(), one), all.end()) << one.dump();

  const std::string id = card[0]["id"];
  // A new drive call starts with the vault locked, hence the unlock. The last two requests
  // separate an id that matches no statement from an id that is left out, which is treated as null
  // and refused as a bad argument.
  const auto rows = drive(flags_for(records),
                          "unlock {\"passphrase\":\"correct horse\"}\n"
                          "statement_rows {\"id\":\"" + id + "\"}\n"
                          "statement_rows {\"id\":\"nope\"}\n"
                          "statement_rows {}\n",
                          dir.path());
  // The four rows agree with the count of 4 in the import's answer. The first description spans
  // two lines in the file, and its line break has to come back as an escape inside the JSON text,
  // or the answer would no longer fit on one line.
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

// January and March each get a statement and February none, so February is the month that can be
// reported as missing and then marked as a known gap. The second call goes on from that state,
// which is why the known gap shows up in its answers too.
TEST(StatementsDriver, MonthsBalancesProfilesAndTags) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  const auto jan = dir.path() / "jan.csv";
  const auto mar = dir.path() / "mar.csv";
  // Both files are sent under the name export.csv. Their contents differ, so neither is refused as
  // a duplicate, and the shared name is what lets the months between them count as missing for one
  // account.
  vault_core::testing::write_text(jan,
                                  "Date,Description,Amount\n2024-01-03,Corner Coffee,-4.50\n"
                                  "2024-01-20,Pay,100.00\n");
  vault_core::testing::write_text(mar, "Date,Description,Amount\n2024-03-05,CORNER COFFEE,-5.00\n");
  const auto first = drive(
      flags_for(records),
      "create_vault {\"passphrase\":\"correct horse\"}\n"
      "import_file {\"name\":\"export.csv\",\"data_b64\":\"@file:" + jan.string() + "\"}\n"
      "import_file {\"name\":\"export.csv\",\"data_b64\":\"@file:" + mar.string() + "\"}\n"
      "months\n"
      "set_known_gap {\"month\":\"2024-02\",\"accounts\":[\"export.csv\"]}\n"
      "set_known_gap {\"month\":\"2024-2\",\"accounts\":[]}\n"
      "set_known_gap {\"month\":\"2024-02\"}\n"
      "months\n",
      dir.path());
  ASSERT_EQ(first.size(), 8u);
  // Ids are handed out at import, so they are read from the answers and spliced into the later
  // requests and expected texts.
  const std::string jan_id = ok(first[1])[0]["id"];
  const std::string mar_id = ok(first[2])[0]["id"];
  // Months run without a break from the first statement to the last, so February appears with 0
  // statements. January and March list their ids as uncheckable because these CSV files bring no
  // balances.
  const std::string month_rows =
      "ok [{\"checked\":false,\"gaps\":[],\"known_gap\":false,\"missing\":[],\"month\":"
      "\"2024-01\",\"statements\":1,\"uncheckable\":[\"" + jan_id + "\"]},"
      "{\"checked\":false,\"gaps\":[],\"known_gap\":false,\"missing\":[\"export.csv\"],"
      "\"month\":\"2024-02\",\"statements\":0,\"uncheckable\":[]},"
      "{\"checked\":false,\"gaps\":[],\"known_gap\":false,\"missing\":[],\"month\":"
      "\"2024-03\",\"statements\":1,\"uncheckable\":[\"" + mar_id + "\"]}]";
  EXPECT_EQ(first[3], month_rows);
  EXPECT_EQ(first[4], "ok null");
  // Neither this request nor the next, which lacks its accounts, may change anything: the final
  // months answer differs from the earlier one by the February mark alone.
  EXPECT_EQ(first[5], "err not a month: 2024-2");
  EXPECT_EQ(first[6], "err invalid type: null, expected a sequence");
  std::string marked = month_rows;
  // The search text includes the missing account, so it matches in February's entry only.
  // Replacing 5 characters, the length of "false", turns that month's known_gap to true and leaves
  // the rest as it was.
  marked.replace(marked.find("false,\"missing\":[\"export.csv\"]"), 5, "true");
  EXPECT_EQ(first[7], marked);

  // The order matters: the profile exists before the account that names it, the account before the
  // statement is assigned to it, and tagged_rows runs before undo_tags takes the tag away again.
  const auto second = drive(
      flags_for(records),
      "unlock {\"passphrase\":\"correct horse\"}\n"
      "set_balances {\"id\":\"" + jan_id + "\",\"opening\":\"$1,000.00\",\"closing\":\"abc\"}\n"
      "set_balances {\"id\":\"" + jan_id + "\",\"opening\":\"$1,000.00\",\"closing\":\"1095.50\"}\n"
      "upsert_profile {\"profile\":{\"id\":\"me\",\"kind\":\"me\",\"label\":\"Me\"}}\n"
      "upsert_account {\"account\":{\"id\":\"chk\",\"name\":\"Everyday\",\"profile\":\"me\"}}\n"
      "assign_statement {\"id\":\"" + jan_id + "\",\"account\":5}\n"
      "assign_statement {\"id\":\"" + jan_id + "\",\"account\":\"chk\"}\n"
      "bulk_tag {\"row_ids\":[],\"text\":\" coffee \",\"set\":{\"ownership\":\"joint\"}}\n"
      "tagged_rows {\"id\":\"" + jan_id + "\"}\n"
      "undo_tags\n"
      "undo_tags\n"
      "bulk_tag {\"text\":\"x\",\"set\":{}}\n",
      dir.path());
  // The opening "$1,000.00" is stored as 1000.00, and 1000.00 + 100.00 - 4.50 gives the expected
  // closing of 1095.50. That equals the closing entered, so the difference is 0.00 and the check
  // reads "reconciles", while the CSV warning from the import stays.
  const std::vector<std::string> expected = {
      "ok null",
      "err \"abc\" isn't an amount like 1234.56",
      "ok {\"account\":\"\",\"balances_entered\":true,\"check\":\"reconciles\",\"closing\":"
      "\"1095.50\",\"difference\":\"0.00\",\"expected_closing\":\"1095.50\",\"file_name\":"
      "\"export.csv\",\"format\":\"csv\",\"id\":\"" + jan_id + "\",\"kind\":\"deposit\","
      "\"money_in\":\"100.00\",\"money_out\":\"-4.50\",\"opening\":\"1000.00\","
      "\"period_end\":\"2024-01-20\",\"period_start\":\"2024-01-03\",\"rows\":2,"
      "\"warnings\":[\"CSV exports carry no statement totals, so this file cannot be reconciled "
      "against its own balances\"]}",
      "ok {\"accounts\":[],\"history\":[],\"known_gaps\":[[\"2024-02\",\"export.csv\"]],"
      "\"overrides\":{},\"profiles\":[{\"id\":\"me\",\"kind\":\"me\",\"label\":\"Me\","
      "\"people\":[]}],\"statement_account\":{},\"version\":1}",
      "ok {\"accounts\":[{\"account_type\":\"\",\"id\":\"chk\",\"name\":\"Everyday\","
      "\"profile\":\"me\"}],\"history\":[],\"known_gaps\":[[\"2024-02\",\"export.csv\"]],"
      "\"overrides\":{},\"profiles\":[{\"id\":\"me\",\"kind\":\"me\",\"label\":\"Me\","
      "\"people\":[]}],\"statement_account\":{},\"version\":1}",
      "err bad argument account: invalid type: integer `5`, expected a string",
      "ok {\"accounts\":[{\"account_type\":\"\",\"id\":\"chk\",\"name\":\"Everyday\","
      "\"profile\":\"me\"}],\"history\":[],\"known_gaps\":[[\"2024-02\",\"export.csv\"]],"
      "\"overrides\":{},\"profiles\":[{\"id\":\"me\",\"kind\":\"me\",\"label\":\"Me\","
      "\"people\":[]}],\"statement_account\":{\"" + jan_id + "\":\"chk\"},\"version\":1}",
      "ok 2",
      "ok [{\"amount\":\"-4.50\",\"date\":\"2024-01-03\",\"description\":\"Corner Coffee\","
      "\"is_check\":false,\"note\":\"\",\"overridden\":true,\"ownership\":\"joint\","
      "\"profile\":\"me\",\"purpose\":\"personal\",\"row_id\":\"" + jan_id + ":0\"},"
      "{\"amount\":\"100.00\",\"date\":\"2024-01-20\",\"description\":\"Pay\",\"is_check\":"
      "false,\"note\":\"\",\"overridden\":false,\"ownership\":\"mine\",\"profile\":\"me\","
      "\"purpose\":\"personal\",\"row_id\":\"" + jan_id + ":1\"}]",
      "ok \"2 rows containing \\\"coffee\\\" \u2192 joint\"",
      "ok null",
      "err bad argument row_ids: invalid type: null, expected a sequence",
  };
  // The tag text " coffee " reaches 2 rows, "Corner Coffee" in January and "CORNER COFFEE" in
  // March, so outer spaces and case don't count, and an empty row_ids list doesn't keep the text
  // from selecting. The first undo answers with the label of the change it reverts; the second
  // finds nothing left and answers null.
  EXPECT_EQ(second, expected);
}

}  // namespace
}  // namespace vault_service
