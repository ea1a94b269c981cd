// The PDF statement reader's entry: one Statement per account section of a file.
//
// `parse_pdf_accounts` refuses files it cannot use (encrypted, unreadable, without pages,
// scanned pictures) with a message meant for the user, tells card statements from deposit
// account statements by their wording, splits lines that carry two records side by side,
// finds the statement period and the account sections, and reads each section's rows with
// `parse_rows`. Every statement carries the warnings a user should see about how it was read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "model/model.h"
#include "readers/pdf/lines.h"
#include "readers/pdf/rows.h"

namespace vault_core::readers::pdf {

// Why a PDF statement could not be read; the text is what the user sees.
struct StatementError {
  std::string message;
  bool operator==(const StatementError&) const = default;
};

// The statements of a PDF file, in file order. With several account sections they are named
// "A", "B", ... and numbered base × 1000 + 1, + 2, ...; a single one takes `base` itself.
std::expected<std::vector<Statement>, StatementError> parse_pdf_accounts(ByteView file,
                                                                         std::int64_t base);

// The statement period printed in the lines, if any.
std::optional<Period> find_period(std::span<const Line> lines);

// The lines of each account section, seen in `lines`; one section holding every line when the
// file shows no account boundaries.
std::vector<std::span<const Line>> split_accounts(std::span<const Line> lines);

// Each line that holds several records side by side (a label and an amount, then another label
// and amount) becomes one line per record.
std::vector<Line> split_side_by_side(std::vector<Line> lines);

}  // namespace vault_core::readers::pdf
