// Statement files from the outside world (see realdata/SOURCES.md): each one is read or
// refused with the reader's own error, and what is read adds up.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"

namespace vault_core {
namespace {

// Binary mode hands the parsers the exact bytes, including line ends and encodings that are not
// UTF-8. A file that cannot be opened records a test failure and comes back as an empty string.
std::string read_realdata(const std::string& name) {
  std::ifstream in(std::string(CORE_TEST_DIR) + "/readers/realdata/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One expected statement, or one expected refusal. The defaults let a refusal name just its file
// and error, and let statements without checks or a closing balance leave out the last fields.
struct Outcome {
  std::string_view file;
  std::string_view error;  // empty: read
  std::string_view kind = {};
  std::size_t rows = 0;
  std::string_view sum = {};
  std::string_view closing = {};  // empty: none
  std::size_t checks = 0;
};

// A common shape for the results of both readers, so that one loop can check them against the
// table.
struct Statement {
  std::string kind;
  std::vector<readers::csv::Row> rows;
  std::optional<Decimal> closing;
};

// Holds either an error text and no statements, or an empty error and what was read.
struct Read {
  std::string error;
  std::vector<Statement> statements;
};

Read read(std::string_view file, const std::string& bytes) {
  // The file name's ending picks the reader: .csv goes to the CSV parser, and everything else, be
  // it .qfx, .ofx, .qbo, .xml or .sgml, to the OFX one.
  if (file.ends_with(".csv")) {
    auto r = readers::csv::parse_csv(bytes);
    if (!r) return {std::string(r.error().text()), {}};
    // A CSV file gives exactly one statement, and its closing balance is left empty.
    return {{}, {{std::string(model::kind_name(r->kind)), r->rows, std::nullopt}}};
  }
  auto r = readers::ofx::parse_ofx(bytes);
  if (!r) return {std::string(r.error().text()), {}};
  Read out;
  for (const auto& s : *r)
    out.statements.push_back({std::string(model::kind_name(s.kind)), s.rows, s.closing});
  return out;
}

TEST(RealStatements, ReadOrRefusedWithTheReadersOwnError) {
  // These must equal the readers' messages in full; a change of wording there has to be repeated
  // here.
  const std::string_view no_header =
      "no header row with a date column and an amount, debit or credit column";
  const std::string_view no_rows = "no transactions found";
  const std::string_view no_ofx = "no transactions found in this OFX/QFX file";
  // A file that holds several accounts has one line per statement, in file order.
  const Outcome outcomes[] = {
      {"actual__1252.qfx", "", "deposit", 1, "-20.00", "9999.99"},
      {"actual__utf-8.qfx", "", "deposit", 1, "-20.00", "9999.99"},
      {"beangulp__2013-12-03.bofa.ofx", "", "card", 27, "-989.26", "2093.01"},
      {"beangulp__example.qbo", "", "deposit", 10, "-120.48", "368.62"},
      {"beangulp__example.qbo", "", "deposit", 4, "-437.82", "2468.87"},
      {"beangulp__example.qbo", "", "card", 9, "-133.51", "0.00"},
      {"libofx__failing-ofx-file1.xml", no_ofx},
      {"libofx__ofx-2.1.1-sect-16.5.3.2.ofx", "", "deposit", 1, "-80.00", "2156.56"},
      {"libofx__ofx-2.1.1-sect-16.5.3.2.ofx", "", "card", 2, "327.00", "562.00"},
      {"libofx__ofx160_stmtrs_example.sgml", "", "deposit", 2, "-500.00", "200.29", 1},
      {"libofx__ofx201_stmtrs_example.xml", "", "deposit", 2, "-500.00", "200.29", 1},
      {"libofx__use-after-free.ofx", no_ofx},
      {"ofxparse-failnice__decimal_error.ofx", no_ofx},  // amount "$120", month 20
      {"ofxparse__bank_medium.ofx", "", "deposit", 3, "-345.27", "382.34", 1},
      {"ofxparse__multiple_accounts.ofx", no_ofx},  // statements without transactions
      {"ofxtools__br_nubank_cc.ofx", "", "card", 6, "-1280.91", "1280.91"},
      // One amount reads "56.77invalid"; that block is skipped.
      {"qfxparser__test.qfx", "", "card", 2, "-52.18", "768.33"},
      {"qfxparser__testSpecialChars.qfx", "", "deposit", 2, "-1231.36", "1725.04"},
      {"actual__utf-8-bom.csv", no_header},     // column names in another language
      {"actual__windows-1252.csv", no_rows},    // yyyy.mm.dd dates
      {"beangulp__statement.csv", "", "deposit", 6, "-1490.16"},
      {"csv2ofx__capitalone.csv", "", "card", 2, "0.00"},
      {"csv2ofx__gls.csv", no_header},
      {"csv2ofx__mint_headerless.csv", no_header},  // the description stands second
      {"csv2ofx__outbank.csv", no_rows},             // decimal commas
      {"csv2ofx__schwab-checking.csv", "", "deposit", 4, "-215.27", "", 1},
      {"csv2ofx__ubs-ch-fr_trimmed.csv", no_header},
      {"ledgerautosync__paypal.csv", no_header},  // "Gross" and "Net", no amount column
  };
  // The loop header has no increment because each turn consumes all table lines of one file and
  // moves on by their number at the end.
  for (std::size_t i = 0; i < std::size(outcomes);) {
    const std::string_view file = outcomes[i].file;
    SCOPED_TRACE(std::string(file));
    // Counts the neighbouring lines that name the same file, such as three for
    // beangulp__example.qbo. Lines of one file must therefore stay together in the table: if they
    // were split, each part would expect too few statements.
    std::size_t n = 0;
    while (i + n < std::size(outcomes) && outcomes[i + n].file == file) ++n;
    Read r = read(file, read_realdata(std::string(file)));
    EXPECT_EQ(r.error, outcomes[i].error);
    // A refused file still has one table line, so n is 1 while no statement exists. The count is
    // compared just for files that should be read.
    if (outcomes[i].error.empty()) {
      EXPECT_EQ(r.statements.size(), n);
    }
    // Bounded by both sides, so a wrong number of statements is reported by the check above and
    // does not lead to an access past the end.
    for (std::size_t k = 0; k < n && k < r.statements.size(); ++k) {
      const Outcome& o = outcomes[i + k];
      const Statement& s = r.statements[k];
      SCOPED_TRACE(k);
      EXPECT_EQ(s.kind, o.kind);
      EXPECT_EQ(s.rows.size(), o.rows);
      Decimal sum;
      std::size_t checks = 0;
      for (const auto& row : s.rows) {
        sum += row.amount;
        // is_check adds 0 or 1, which makes this the number of rows marked as checks.
        checks += row.is_check;
      }
      EXPECT_EQ(sum, *Decimal::parse(o.sum));
      EXPECT_EQ(checks, o.checks);
      // Compared as text, so the number of decimals matters too. A statement without a closing
      // balance must match the empty entry in the table.
      EXPECT_EQ(s.closing ? s.closing->to_string() : "", o.closing);
    }
    i += n;
  }
}

TEST(RealStatements, CardExportWithDebitAndCreditColumns) {
  // The table expects a sum of 0.00 for this file, which would hold with both signs reversed as
  // well. The single rows show that the debit is negative and the credit positive.
  auto r = readers::csv::parse_csv(read_realdata("csv2ofx__capitalone.csv"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rows.at(0).amount.to_string(), "-1000.00");
  EXPECT_EQ(r->rows.at(0).bank_category, "Other Travel");
  EXPECT_EQ(r->rows.at(1).amount.to_string(), "1000.00");
  EXPECT_EQ(format_date(r->rows.at(1).date), "2015-12-31");  // the transaction date, first
}

TEST(RealStatements, SingleByteTextIsReplacedNotRefused) {
  auto utf8 = readers::ofx::parse_ofx(read_realdata("actual__utf-8.qfx"));
  auto cp1252 = readers::ofx::parse_ofx(read_realdata("actual__1252.qfx"));
  ASSERT_TRUE(utf8 && cp1252);
  // The literal is split before "bit" because a hex escape takes in every hex digit that follows,
  // and b is one.
  EXPECT_EQ(utf8->at(0).rows.at(0).description,
            "Caf\xC3\xA9 M\xC3\xA9tro \xE2\x82\xACuro Paiement 5\xE2\x82\xAC \xE2\x80\x94 d\xC3\xA9" "bit");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD, written EF BF BD, and
  // the letters around it survive.
  EXPECT_TRUE(cp1252->at(0).rows.at(0).description.starts_with("Caf\xEF\xBF\xBD M\xEF\xBF\xBDtro"));
}

}  // namespace
}  // namespace vault_core
