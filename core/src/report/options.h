// Options: what the page asks the financial-records report to cover (the period, the
// accounts, who prepared it and a few choices), read from the request argument "options".
//
// The reader takes an object, or an array of the ten values in field order. `preparer`,
// `generated` and `app_version` are required (the service overwrites the last two with today's
// date and the program's version); null for `from`, `to` or `accounts` means absent; every
// other field refuses null or a value of the wrong type rather than falling back to its
// default. `from` and `to` are not checked here: building the report does that.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/json.h"

namespace vault_core::report {

// The smallest amount (without its sign) that makes a line notable when the page sends none.
Decimal default_threshold();

struct Options {
  std::string preparer;
  std::optional<std::string> from;  // "YYYY-MM"; absent: the statements' earliest month
  std::optional<std::string> to;    // "YYYY-MM"; absent: the statements' latest month
  // Account ids to report; absent: every account; empty: none.
  std::optional<std::vector<std::string>> accounts;
  bool hide_theirs = false;
  bool show_institution = true;
  Decimal notable_threshold = default_threshold();
  bool payee_names = false;
  std::string generated;  // "%Y-%m-%d"
  std::string app_version;

  bool operator==(const Options&) const = default;
};

constexpr auto json_record(const Options*) {
  using namespace json;
  using O = Options;
  return record<O>("Options", field("preparer", &O::preparer), field("from", &O::from, defaulted),
                   field("to", &O::to, defaulted), field("accounts", &O::accounts, defaulted),
                   field("hide_theirs", &O::hide_theirs, defaulted),
                   field("show_institution", &O::show_institution, defaulted),
                   field("notable_threshold", &O::notable_threshold, defaulted),
                   field("payee_names", &O::payee_names, defaulted),
                   field("generated", &O::generated), field("app_version", &O::app_version));
}

// The options from a request argument, or the JSON reader's reason.
std::expected<Options, json::Error> read_options(const json::Value& value);

}  // namespace vault_core::report
