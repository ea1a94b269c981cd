/*
 * Lowers the extension of the given name, lets it pick one parser and moves that parser's
 * statements into a `ReadFile` tagged with the format. The bytes play no part in the choice, so
 * the name alone decides who parses them. Each refusal is returned as finished text, with the
 * parser's own message worked into it.
 */
#include "readers/read.h"

#include <algorithm>
#include <utility>

#include "base/strings.h"
#include "readers/csv/parse_csv.h"
#include "readers/ofx/parse_ofx.h"
#include "readers/pdf/accounts.h"

namespace vault_core::readers {

namespace {

constexpr std::string_view kUnreadable = "We couldn't read this one: {}";
// The CSV and OFX readers' own texts come without the lead-in the user reads.
constexpr std::string_view kReaderLeadIn = "we couldn't read this one: ";

// "May.2024.PDF" gives "pdf", and a name without a dot gives "". Only A to Z are lowered, by hand,
// so the result does not depend on the locale.
std::string extension(std::string_view name) {
  const auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return ext;
}

}  // namespace

std::expected<ReadFile, std::string> read(std::string_view name, ByteView bytes) {
  const std::string ext = extension(name);
  if (ext == "pdf") {
    auto found = pdf::parse_pdf_accounts(bytes, 1);
    if (!found) return std::unexpected(fill(kUnreadable, {found.error().message}));
    return ReadFile{"pdf", std::move(*found)};
  }
  if (ext == "csv") {
    auto found = csv::read_csv(as_text(bytes));
    if (!found) return std::unexpected(cat(kReaderLeadIn, found.error().text()));
    return ReadFile{"csv", std::move(*found)};
  }
  // Three extensions share one parser, and the format answered is "ofx" for each of them.
  if (ext == "ofx" || ext == "qfx" || ext == "qbo") {
    auto found = ofx::read_ofx(as_text(bytes));
    if (!found) return std::unexpected(cat(kReaderLeadIn, found.error().text()));
    return ReadFile{"ofx", std::move(*found)};
  }
  return std::unexpected(
      fill(kUnreadable, {"only PDF statements and CSV, OFX, QFX or QBO exports can be imported"}));
}

}  // namespace vault_core::readers
