// Request arguments and answers: how one named argument is taken out of the arguments value and
// converted, how files travel as Base64 and dates as text, and the texts a bad one is answered
// with. Every reader only looks at the arguments; they run before any lock is taken.
//
// Arguments that are not a JSON object hold no keys: every key reads as null.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/bytes.h"
#include "base/date.h"
#include "base/json.h"
#include "service.h"
#include "vault/key.h"

namespace vault_service {

template <class T>
using Read = std::expected<T, std::string>;

inline constexpr std::string_view kBadFile = "the file couldn't be passed to Corvelle";

// "bad argument {key}: {reason}".
std::string bad_argument(std::string_view key, std::string_view reason);

// One argument converted by the JSON reader's rules for T (records by their own readers).
template <class T>
Read<T> arg(const Json& args, std::string_view key) {
  auto read = vault_core::json::read_value<T>(vault_core::json::member(args, key));
  if (!read) return std::unexpected(bad_argument(key, read.error().message));
  return std::move(*read);
}

// A whole record that the request saves over the stored one. Besides the reader's own rules,
// a value that names none of the record's fields (an empty array, an object of other keys) is
// refused: read leniently it would be the empty record, and saving it would wipe the stored one.
template <class T>
Read<T> record_arg(const Json& args, std::string_view key) {
  const Json& value = vault_core::json::member(args, key);
  const auto desc = json_record(static_cast<const T*>(nullptr));
  const std::string wanted = "struct " + std::string(desc.name);
  if (value.is_array() && value.empty())
    return std::unexpected(bad_argument(key, "invalid length 0, expected " + wanted));
  if (value.is_object()) {
    const bool names_a_field = std::apply(
        [&](const auto&... f) { return (value.contains(std::string(f.name)) || ...); }, desc.fields);
    if (!names_a_field) return std::unexpected(bad_argument(key, "invalid value: map, expected " + wanted));
  }
  return arg<T>(args, key);
}

// A file argument: a text holding padded standard Base64.
Read<vault_core::Bytes> bytes(const Json& args, std::string_view key);

// A "%Y-%m-%d" date; otherwise the text's quoted form followed by " isn't a date".
Read<vault_core::Date> read_date(std::string_view text);
// As read_date, with an absent or empty text meaning no date.
Read<std::optional<vault_core::Date>> read_optional_date(const std::optional<std::string>& text);

// A text argument holding a secret (passphrase, recovery code): the copy is wiped when dropped.
// Moves and the destructor overwrite the whole buffer, short-string storage included.
class Secret {
 public:
  explicit Secret(std::string_view text) : text_(text) {}
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&&) = delete;
  Secret(const Secret&) = delete;
  ~Secret();
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};
Read<Secret> secret(const Json& args, std::string_view key);

// Today's date as "%Y-%m-%d".
std::string date_text(vault_core::Date d);

}  // namespace vault_service
