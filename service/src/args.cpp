#include "args.h"

#include <openssl/crypto.h>

#include "base/base64.h"
#include "base/quoted.h"
#include "base/strings.h"

namespace vault_service {

namespace json = vault_core::json;

namespace {
// The whole buffer, not just the characters in use: a moved-from short string keeps its old
// bytes in place.
void cleanse(std::string& text) { OPENSSL_cleanse(text.data(), text.capacity()); }
}  // namespace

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

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { cleanse(other.text_); }

Secret::~Secret() { cleanse(text_); }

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
