// Transcripts of the report requests through the request driver: the options read and
// completed before the records are looked at, the preview built from stored statements, and the
// report handed out as a PDF file and a folder of CSV files.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"
#include "library/import.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

namespace json = vault_core::json;
using testing::drive;
using testing::ok;
using testing::TempDir;

// The rows net 95.50, so the opening 1000 and closing 1095.50 that Records sets do reconcile: 1000
// - 4.50 + 100.00 = 1095.50. The expected fingerprint is a hash of these same bytes.
constexpr std::string_view kJan =
    "Date,Description,Amount\n2024-01-03,Corner Coffee,-4.50\n2024-01-20,Pay,100.00\n";
// One row only, leaving February without a statement and giving the preview its single notable
// item.
constexpr std::string_view kMar = "Date,Description,Amount\n2024-03-05,Hardware Barn,-612.00\n";
constexpr std::string_view kPreparedBy =
    "err Type your name in \"Prepared by\" first: the summary says who prepared it.";

// Text that doesn't decode fails the test without ending it and yields an empty string, so the
// caller never reads an empty optional.
std::string decoded(const Json& b64) {
  auto bytes = vault_core::base64::decode(b64.get<std::string>());
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// Two CSV statements of one account, a month apart, the month between marked as a known gap.
struct Records {
  TempDir dir;
  // Members initialise in declaration order: `folder` is built from `dir`, and `flags` from
  // `folder`, so the three must stay in this order.
  std::filesystem::path folder = dir.path() / "Corvelle";
  // The fixed day reappears in the expected dates, watermark and file names below. The quotes keep
  // the path one word in the shell command that drive() runs.
  std::string flags = "--dir '" + folder.string() + "' --today 2024-04-02";
  std::string jan_id;

  // Takes two driver runs, because the second transcript contains statement ids that only the
  // answers of the first reveal. Each run is a new process, so the second has to unlock the
  // records first.
  Records() {
    const auto jan = dir.path() / "jan.csv";
    const auto mar = dir.path() / "mar.csv";
    vault_core::testing::write_text(jan, std::string(kJan));
    vault_core::testing::write_text(mar, std::string(kMar));
    const auto made = drive(
        flags,
        "create_vault {\"passphrase\":\"correct horse\"}\n"
        "import_file {\"name\":\"jan.csv\",\"data_b64\":\"@file:" + jan.string() + "\"}\n"
        "import_file {\"name\":\"mar.csv\",\"data_b64\":\"@file:" + mar.string() + "\"}\n",
        dir.path());
    // A failed run comes back as one "driver failed" line; returning here keeps made[1] and
    // made[2] from being read past the end. `jan_id` then stays empty.
    EXPECT_EQ(made.size(), 3u);
    if (made.size() != 3u) return;
    jan_id = ok(made[1])[0]["id"];
    const std::string mar_id = ok(made[2])[0]["id"];
    // The profile comes before the account that refers to it, and the account before the
    // assignments to "chk". The known gap names the account by its name, "Everyday", not by its
    // id.
    const auto set = drive(
        flags,
        "unlock {\"passphrase\":\"correct horse\"}\n"
        "set_balances {\"id\":\"" + jan_id + "\",\"opening\":\"1000\",\"closing\":\"1095.50\"}\n"
        "upsert_profile {\"profile\":{\"id\":\"me\",\"kind\":\"me\",\"label\":\"Me\"}}\n"
        "upsert_account {\"account\":{\"id\":\"chk\",\"name\":\"Everyday\",\"profile\":\"me\","
        "\"institution\":\"First Bank\",\"last4\":\"1234\"}}\n"
        "assign_statement {\"id\":\"" + jan_id + "\",\"account\":\"chk\"}\n"
        "assign_statement {\"id\":\"" + mar_id + "\",\"account\":\"chk\"}\n"
        "set_known_gap {\"month\":\"2024-02\",\"accounts\":[\"Everyday\"]}\n",
        dir.path());
    for (const std::string& line : set) EXPECT_TRUE(line.starts_with("ok ")) << line;
  }
};

// Nothing unlocks the records in this run, so any answer other than "Corvelle is locked" shows
// that the options were judged first.
TEST(ReportDriver, OptionsAreReadAndCompletedBeforeTheRecords) {
  Records r;
  const auto lines = drive(
      r.flags,
      "report_pdf {\"options\":{\"preparer\":\" \\u3000\",\"generated\":\"\",\"app_version\":\"\"}}\n"
      "report_csvs {\"options\":{\"preparer\":\"\",\"generated\":\"\",\"app_version\":\"\"}}\n"
      "report_preview {\"options\":{\"preparer\":\"\",\"generated\":\"\",\"app_version\":\"\"}}\n"
      "report_preview {\"options\":{\"preparer\":\"Ann\"}}\n"
      "report_preview {\"options\":[\"Ann\",null,null]}\n"
      "report_preview {\"options\":\"Ann\"}\n"
      "report_preview {\"options\":{\"preparer\":\"Ann\",\"generated\":\"\",\"app_version\":\"\","
      "\"hide_theirs\":null}}\n"
      "report_preview\n",
      r.dir.path());
  // One answer per request, in order. A blank preparer, even one holding an ideographic space,
  // stops the PDF and the CSV files but not the preview, which gets as far as the lock. The last
  // request has no arguments, so its options read as null.
  const std::vector<std::string> expected = {
      std::string(kPreparedBy),
      std::string(kPreparedBy),
      "err Corvelle is locked",
      "err bad argument options: missing field `generated`",
      "err bad argument options: invalid length 3, expected struct Options with 10 elements",
      "err bad argument options: invalid type: string \"Ann\", expected struct Options",
      "err bad argument options: invalid type: null, expected a boolean",
      "err bad argument options: invalid type: null, expected struct Options",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ReportDriver, PreviewAndCsvFilesFromStoredStatements) {
  Records r;
  // The wrong date and version are there to show up in the preview if it merely echoed them.
  const std::string blank = "{\"preparer\":\" \",\"generated\":\"1999-01-01\",\"app_version\":\"9\"}";
  const std::string named = "{\"preparer\":\" Ann Lee \",\"generated\":\"\",\"app_version\":\"\"}";
  const auto lines = drive(r.flags,
                           "unlock {\"passphrase\":\"correct horse\"}\n"
                           "report_preview {\"options\":" + blank + "}\n"
                           "report_csvs {\"options\":" + named + "}\n"
                           "report_pdf {\"options\":" + named + "}\n",
                           r.dir.path());
  ASSERT_EQ(lines.size(), 4u);

  // The preview carries today's date and the program's version whatever the page sent.
  const Json report = ok(lines[1]);
  EXPECT_EQ(report["generated"], "2024-04-02");
  EXPECT_EQ(report["app_version"], "0.1.0");
  // The blank name is trimmed to nothing, and the watermark then leaves out the "by" part that the
  // PDF shows for Ann Lee.
  EXPECT_EQ(report["preparer"], "");
  EXPECT_EQ(report["watermark"], "Shared on 2024-04-02");
  EXPECT_EQ(report["period"], Json::array({"2024-01", "2024-03"}));
  EXPECT_EQ(report["accounts"], json::parse(R"j([{"account_type":"","covered":
      "Jan 2024 \u2013 Mar 2024","gaps":["Feb 2024 (can't be obtained)"],
      "institution":"First Bank","last4":"1234","name":"Everyday","owner":"mine"}])j").value());
  // One flag a month from January to March; only February has no statement.
  EXPECT_EQ(report["spending"]["missing"], Json::array({false, true, false}));
  ASSERT_EQ(report["reconciliation"].size(), 2u);
  // January has the balances set in Records; March was given none, so its closing is null.
  EXPECT_EQ(report["reconciliation"][0]["status"], "checked");
  EXPECT_EQ(report["reconciliation"][0]["opening"], "1000");
  EXPECT_EQ(report["reconciliation"][1]["status"], "no printed balances");
  EXPECT_EQ(report["reconciliation"][1]["closing"], nullptr);
  EXPECT_EQ(report["notable"], json::parse(R"([{"account":"Everyday","amount":"-612.00",
      "date":"2024-03-05","description":"Hardware Barn","what":"large item"}])").value());
  // The fingerprint is the start of the imported file's SHA-256, found through its object.
  const std::string digest = vault_core::library::sha256_hex(vault_core::as_bytes(kJan));
  // Sixteen hex digits are the first 8 bytes of the digest.
  EXPECT_EQ(report["index"][0]["fingerprint"], digest.substr(0, 16));
  EXPECT_EQ(report["index"][0]["file_name"], "jan.csv");

  const Json folder = ok(lines[2]);
  EXPECT_EQ(folder["folder"], "Financial records summary 2024-04-02 (CSV)");
  std::vector<std::string> names;
  for (const Json& file : folder["files"]) names.push_back(file["name"]);
  // The order counts too: "2c-transfer-items.csv" comes after the reconciliation, so sorting the
  // names would fail here.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "1-accounts.csv", "2-income.csv", "2b-transfers.csv", "3-spending.csv",
                       "3b-spending-by-owner.csv", "4-recurring.csv", "5-reconciliation.csv",
                       "2c-transfer-items.csv", "6-notable.csv",
                       "appendix-a-statement-index.csv"}));
  EXPECT_EQ(decoded(folder["files"][0]["b64"]),
            "\"account\",\"type\",\"owner\",\"institution\",\"last4\",\"statements\","
            "\"months_missing\"\n"
            "\"Everyday\",\"\",\"mine\",\"First Bank\",\"1234\",\"Jan 2024 \u2013 Mar 2024\","
            "\"Feb 2024 (can't be obtained)\"\n");

  const Json pdf = ok(lines[3]);
  // Exactly two keys, the name and the data.
  EXPECT_EQ(pdf.size(), 2u);
  EXPECT_EQ(pdf["name"], "Financial records summary 2024-04-02.pdf");
  const std::string bytes = decoded(pdf["b64"]);
  EXPECT_TRUE(bytes.starts_with("%PDF-1.4\n")) << bytes.substr(0, 20);
  // The parentheses delimit a PDF literal string, so this search works only while the page text is
  // stored uncompressed. It also shows that the spaces around " Ann Lee " were trimmed.
  EXPECT_NE(bytes.find("(Shared by Ann Lee on 2024-04-02)"), std::string::npos);
}

}  // namespace
}  // namespace vault_service
