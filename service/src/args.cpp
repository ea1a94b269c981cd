#include "args.h"

#include "base/base64.h"
#include "base/quoted.h"
#include "base/strings.h"
#include "base/wipe.h"

namespace vault_service {

namespace json = vault_core::json;

std::string bad_argument(std::string_view key, std::string_view reason) {
  return vault_core::cat("bad argument ", key, ": ", reason);
}

Read<vault_core::Bytes> bytes(const Json& args, std::string_view key) {
  const Json& value = json::member(args, key);
  if (!value.is_string()) {
    auto text = arg<std::string>(args, key);
    if (!text) return std::unexpected(std::move(text.error()));
  }
  auto decoded = vault_core::base64::decode(value.get_ref<const std::string&>());
  if (!decoded) return std::unexpected(std::string(kBadFile));
  return std::move(*decoded);
}

Read<vault_core::Date> read_date(std::string_view text) {
  auto date = json::parse_date_text(text);
  if (!date) return std::unexpected(vault_core::quoted_form(text) + " isn't a date");
  return *date;
}

Read<std::optional<vault_core::Date>> read_optional_date(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::optional<vault_core::Date>();
  auto date = read_date(*text);
  if (!date) return std::unexpected(std::move(date.error()));
  return std::optional<vault_core::Date>(*date);
}

// A moved-from short text keeps its old bytes in place: the whole buffer is wiped.
Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {
  vault_core::wipe(other.text_);
}

Secret::~Secret() { vault_core::wipe(text_); }

Read<Secret> secret(const Json& args, std::string_view key) {
  const Json& value = json::member(args, key);
  // Copied straight from the arguments, so no reader buffer holds a second copy.
  if (value.is_string()) return Read<Secret>(std::in_place, value.get_ref<const std::string&>());
  auto text = arg<std::string>(args, key);
  if (!text) return std::unexpected(std::move(text.error()));
  return Read<Secret>(std::in_place, *text);  // unreachable for JSON: only strings read as text
}

std::string date_text(vault_core::Date d) { return vault_core::format_date(d); }

}  // namespace vault_service
