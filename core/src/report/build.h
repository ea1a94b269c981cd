// Building the financial-records report from the records: which accounts and statements it
// covers, its period, the month tables, recurring commitments, reconciliation, notable items,
// the statement index and the summary lines.
//
// `build_from` is the whole computation over values already read (the profiles document, the
// classified lines, the statement summaries and the file fingerprints), so it can be checked
// on small in-memory records; `build` reads those from an open vault and calls it. Neither
// writes anything nor keeps anything between calls.
//
// The period never holds more than 24 months (the latest ones); statements and lines outside it
// still count for the accounts' coverage and the reconciliation, but add no amounts.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "library/error.h"
#include "library/line.h"
#include "library/reading.h"
#include "library/stored_statement.h"
#include "profiles/doc.h"
#include "report/options.h"
#include "report/report.h"

namespace vault_core::report {

inline constexpr std::size_t kMaxPeriodMonths = 24;

// Everything the report is computed from.
struct Sources {
  const profiles::Doc& doc;
  const std::vector<library::Line>& lines;
  const std::vector<library::Summary>& summaries;
  // Statement id -> the first 16 hex digits of its imported file's SHA-256.
  const std::map<std::string, std::string>& fingerprints;
};

// Statement id -> fingerprint, from the index entries of the "statement" objects (whose "file"
// names the "statement-file" object) and of the "statement-file" objects (whose "sha256" is the
// imported file's digest). A statement whose chain is broken anywhere has none.
std::map<std::string, std::string> fingerprints(
    const std::vector<std::pair<std::string, json::Value>>& statements,
    const std::vector<std::pair<std::string, json::Value>>& files);

// The report, or a refusal when `from`, `to` or (when it decides the period) `generated` is
// too short to hold a month.
std::expected<Report, library::LibraryError> build_from(const Sources& sources,
                                                        const Options& options);

// The report from the open records: the profiles document, then the classified lines, then the
// statement summaries (the first failing read ends it with its error), and the fingerprints
// from the index entries of the "statement" and "statement-file" objects. Reads only.
std::expected<Report, library::LibraryError> build(library::Reading from,
                                                   const Options& options);

// The eight (label, text) summary lines of a report whose other sections are complete.
std::vector<std::pair<std::string, std::string>> summary_lines(const Report& report);

}  // namespace vault_core::report
