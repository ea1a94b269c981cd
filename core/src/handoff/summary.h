// The hand-off summary: a short plain-text account of the household's money (income and
// spending month by month, spending by owner, recurring monthly charges) that the user can
// give to someone else, for example an AI assistant, without saying who they are.
//
// The text carries no names, descriptions, account numbers or dates finer than a month, and
// before it is handed out every line goes through the privacy checks with a deny-list made of
// the household's own names and the user's extra terms. When anything is found the text is
// withheld whole: the result then holds only the findings. Nothing here keeps state.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json.h"
#include "library/error.h"
#include "library/line.h"
#include "library/reading.h"
#include "profiles/doc.h"
#include "redact/privacy_checks.h"

namespace vault_core::handoff {

struct HandOff {
  std::string text;  // empty when anything was blocked
  std::vector<redact::Finding> blocked;

  bool operator==(const HandOff&) const = default;
};

constexpr auto json_record(const HandOff*) {
  using namespace json;
  return record<HandOff>("HandOff", field("text", &HandOff::text),
                         field("blocked", &HandOff::blocked));
}

// The summary's amount text: two decimals (half to even), grouped by commas, "-" only for a
// value that stays negative once rounded.
std::string m(const Decimal& amount);

// The summary text of the lines dated from `from` to `to` (both included; none: no limit),
// before the privacy checks. Lines that a PDF statement also carries are left out.
std::string summary_text(const std::vector<library::Line>& lines, std::optional<Date> from,
                         std::optional<Date> to);

// The deny-list: `extra` first, then each profile's people, principal, agent and label, then
// each account's name, institution and last four digits; only terms of two characters or more
// once trimmed are kept (untrimmed).
std::vector<std::string> deny_list(const profiles::Doc& doc, const std::vector<std::string>& extra);

// The text as it may be handed out: itself when the checks find nothing, else empty with the
// findings.
HandOff checked(std::string text, const std::vector<std::string>& deny);

// The deny-list of the records' profiles document and the user's extra terms.
std::expected<std::vector<std::string>, library::LibraryError> deny_list(
    library::Reading from, const std::vector<std::string>& extra);

// The hand-off summary of the records: the text of every classified line dated from `from` to
// `to`, checked with the records' deny-list and the user's extra terms. A failing read (the
// lines, then the profiles document) is passed on.
std::expected<HandOff, library::LibraryError> summary(library::Reading records,
                                                      std::optional<Date> from,
                                                      std::optional<Date> to,
                                                      const std::vector<std::string>& extra);

}  // namespace vault_core::handoff
