/*
 * Reads two typed amounts and stores them in an existing statement, as one sequence of load,
 * check, change and replace.
 */
#include "library/balances.h"

#include "base/strings.h"
#include "base/text.h"
#include "library/statements.h"

namespace vault_core::library {

std::optional<Decimal> typed_amount(std::string_view text) {
  // "$1,234.56" becomes "1234.56". Commas are dropped wherever they stand, so their grouping isn't
  // checked.
  std::string kept;
  for (char c : trim_white_space(text)) {
    if (c != '$' && c != ',') kept.push_back(c);
  }
  return Decimal::parse_scientific(kept);
}

std::expected<Summary, LibraryError> set_balances(vault::Vault& vault, std::string_view id,
                                                  std::string_view opening,
                                                  std::string_view closing) {
  auto stored = load(vault, id);
  if (!stored) return std::unexpected(stored.error());
  if (stored->format == "pdf")
    return std::unexpected(LibraryError::refused("this statement's balances come from the PDF itself"));
  std::optional<Decimal> values[2];
  const std::string_view texts[2] = {opening, closing};
  // Both texts are parsed before the statement is changed, so an unreadable closing balance
  // doesn't leave a new opening one behind.
  for (int k = 0; k < 2; ++k) {
    values[k] = typed_amount(texts[k]);
    if (!values[k])
      return std::unexpected(
          LibraryError::refused(cat("\"", texts[k], "\" isn't an amount like 1234.56")));
  }
  stored->opening = values[0];
  stored->closing = values[1];
  stored->balances_entered = true;
  const std::string text = stored->to_text();
  // Made after the fields are set, because the same replace stores the new text together with
  // metadata drawn from this summary.
  Summary summary = stored->summary(id);
  if (auto done = vault.replace(id, as_bytes(text), summary_meta(summary)); !done)
    return std::unexpected(LibraryError(done.error()));
  return summary;
}

}  // namespace vault_core::library
