// The two JSON forms of the profiles document and its records.
//
// One set of field rules, two forms:
//  - the stored form, compact JSON text with every record's fields in declared order: the
//    content of the vault object that holds the document;
//  - the value form, a JSON value built at run time, so its object keys come out sorted: what
//    the command service answers with and reads its arguments from.
// Writers leave out optional fields that are absent and the texts that may be empty where the
// record's rules say so; they cannot fail. Readers fail as a whole on the first problem, with
// the JSON reader's message; fields a record does not have are skipped and not kept.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "profiles/doc.h"

namespace vault_core::profiles {

// Stored form.
std::string to_stored(const Doc& doc);
std::expected<Doc, std::string> from_stored(std::string_view text);

// Value form.
nlohmann::json to_value(const Doc& doc);
nlohmann::json to_value(const Profile& profile);
nlohmann::json to_value(const Account& account);
nlohmann::json to_value(const Override& tags);

// Request arguments: "profile", "account" and "set".
std::expected<Profile, std::string> profile_from_value(const nlohmann::json& value);
std::expected<Account, std::string> account_from_value(const nlohmann::json& value);
std::expected<Override, std::string> override_from_value(const nlohmann::json& value);

}  // namespace vault_core::profiles
