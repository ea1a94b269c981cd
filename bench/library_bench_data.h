// Shared by the statement-library benchmarks: a records folder filled with many stored
// statements, as a household's years of imports would leave it.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "library/stored_statement.h"
#include "vault/vault.h"

namespace vault_core::bench {

// Object work is what is measured; a cheap derivation keeps folder creation out of the way.
inline constexpr vault::KdfParams kCheapKdf{1024, 1, 1};

struct BenchFolder {
  std::filesystem::path path;
  BenchFolder() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("corvelle-bench-" + std::to_string(rd()) + std::to_string(rd()));
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// `statements` statements with `rows` rows between them: monthly card and deposit statements
// and CSV exports over several years, with realistic descriptions. Returns the statement ids.
inline std::vector<std::string> fill_statements(vault::Vault& v, int statements, int rows) {
  static const char* const kDescriptions[] = {
      "POS PURCHASE WHOLE FOODS MKT #10234 CAMBRIDGE MA", "SQ *CORNER BISTRO SOMERVILLE MA",
      "PAYROLL ACME CORP",  "NETFLIX.COM 866-579-7172 CA", "ONLINE TRANSFER TO SAVINGS",
      "AMAZON MKTPLACE PMTS", "SHELL OIL 57444", "CITY WATER DEPT",
      "Caf\xc3\xa9 M\xc3\xbcller Stra\xc3\x9f" "e 12", "PAYMENT THANK YOU"};
  static const char* const kAmounts[] = {"-45.60", "-12.25", "2450.00", "-15.99", "-200.00",
                                         "-33.10", "-41.07", "-60.00",  "-8.40",  "300.00"};
  std::vector<std::string> ids;
  int made = 0;
  for (int s = 0; s < statements; ++s) {
    library::StoredStatement st;
    const int month = s / 3;  // three accounts a month
    const int year = 2010 + month / 12;
    const unsigned m = static_cast<unsigned>(month % 12 + 1);
    st.file_name = "statement-" + std::to_string(s) + (s % 3 == 2 ? ".csv" : ".pdf");
    st.format = s % 3 == 2 ? "csv" : "pdf";
    st.kind = s % 3 == 1 ? model::Kind::card : model::Kind::deposit;
    // CSV statements name no account. (A move, not an assignment from a literal: GCC 12 draws a
    // false -Wrestrict warning from the latter at -O2.)
    if (s % 3 != 2) st.account = std::string("A");
    st.period_start = Date{std::chrono::year{year}, std::chrono::month{m}, std::chrono::day{1}};
    st.period_end = Date{std::chrono::year{year}, std::chrono::month{m}, std::chrono::day{28}};
    if (s % 3 != 2) {
      st.opening = *Decimal::parse("1000.00");
      st.closing = *Decimal::parse("1234.56");
    }
    st.warnings = {"read from the printed lines"};
    const int count = rows / statements + (s < rows % statements ? 1 : 0);
    for (int r = 0; r < count; ++r, ++made) {
      st.rows.push_back({Date{std::chrono::year{year}, std::chrono::month{m},
                              std::chrono::day{static_cast<unsigned>(r % 28 + 1)}},
                         *Decimal::parse(kAmounts[made % 10]), kDescriptions[made % 10],
                         made % 97 == 0});
    }
    const std::string text = st.to_text();
    // Kept in the index entry as an import keeps it, so listing reads no object.
    const json::Value meta = library::summary_meta(st.summary(""));
    ids.push_back(v.put("statement", st.file_name, as_bytes(text), meta).value());
  }
  return ids;
}

}  // namespace vault_core::bench
