/*
 * Reads a date from a JSON string; text that does not parse is quoted in the error and `out` stays
 * untouched.
 */
#include "budget/json_forms.h"

#include "base/quoted.h"
#include "base/strings.h"

namespace vault_core::budget {

bool DateCodec::read(json::Reader& r, Date& out) {
  std::string text;
  if (!r.read_string(text, kWanted)) return false;
  auto date = parse_date(text);
  if (!date) return r.invalid_value(cat("string ", quoted_form(text)), kWanted);
  out = *date;
  return true;
}

}  // namespace vault_core::budget
