// The report's CSV bundle: the ten sections of a finished Report as ten CSV files for a
// spreadsheet. It only presents: it reads nothing but the report and cannot fail.
//
// Every cell, header cells included, is quoted, with its double quotes doubled; a cell that
// begins with "+", "=" or "@" gets an apostrophe in front so a spreadsheet shows it as text
// instead of running it as a formula. A leading "-" is left alone so negative amounts stay
// numbers. Rows end with "\n"; files are UTF-8 without a byte-order mark.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "report/report.h"

namespace vault_core::report {

// One CSV row: every cell quoted by the rule above, joined with ",", ending with "\n".
std::string csv(const std::vector<std::string>& cells);

// The amount rounded to two places (half to even) with the places it then carries: 12.345 ->
// "12.34", 12.5 -> "12.5", 0 -> "0".
std::string rounded_amount(const Decimal& amount);

// The ten (file name, file text) pairs, in a fixed order that is not alphabetical.
std::vector<std::pair<std::string, std::string>> to_csvs(const Report& report);

}  // namespace vault_core::report
