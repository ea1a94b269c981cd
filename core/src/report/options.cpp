#include "report/options.h"

#include "base/strings.h"

namespace vault_core::report {

Decimal default_threshold() { return Decimal::from_int(500); }

std::expected<Options, json::Error> read_options(const json::Value& value) {
  auto options = json::read_value<Options>(value);
  // A short array ends before a required field; the reason names how many values were given
  // (the generic reader names the first field it missed, which skips the defaulted ones).
  if (!options && value.is_array() && value.size() < 10 &&
      options.error().message.starts_with("invalid length ")) {
    return std::unexpected(json::Error{
        cat("invalid length ", value.size(), ", expected struct Options with 10 elements")});
  }
  return options;
}

}  // namespace vault_core::report
