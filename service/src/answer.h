// What a request answers.
#pragma once

#include <expected>
#include <string>

#include "base/json.h"

namespace vault_service {

using Json = vault_core::json::Value;
// Either the request's own JSON answer or one text for the user.
using Answer = std::expected<Json, std::string>;
// The same answer as compact JSON text (json::dump of the value), or the text for the user.
using TextAnswer = std::expected<std::string, std::string>;

}  // namespace vault_service
