// The report as a PDF file: a title block, a one-page summary, six numbered sections and an
// appendix of statement fingerprints, always in that order and layout, drawn with the
// program's own PDF writer.
//
// It only presents: it reads nothing but the finished Report, computes no figure beyond the
// sums of a month table's columns and rows, and cannot fail. Amounts print through `money`,
// months through `month_label`. A month some account has no statement for shows "missing"
// instead of its figures (they would read as complete when they are not); the summary table
// after each month table still counts every month, as the CSV files do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "pdfwrite/doc.h"
#include "report/report.h"

namespace vault_core::report {

// The whole file.
Bytes to_pdf(const Report& report);

// One month table: its months in chunks of six (each chunk a table of its own with a Total
// row, and a note under it when a month of the chunk is missing), then one summary table of
// every row's total, monthly average and range, drawn even when there are no months.
void month_table_pdf(pdfwrite::Doc& doc, const MonthTable& table, std::string_view first_header);

// How many statements reconcile with their printed balances, as one sentence.
std::string checked_line(const std::vector<ReconRow>& rows);

// Who prepared the report with which version of the program, and when.
std::string prepared_line(std::string_view preparer, std::string_view app_version,
                          std::string_view generated);

}  // namespace vault_core::report
