// What every request arm shares: the arm's shape and the answer of a library result.
//
// An arm is a free function `Answer name(Service&, <its arguments, already read>)` in the file
// of its area (requests_lock, requests_keychain, requests_statements, requests_budget,
// requests_files, requests_adopt), named with its arguments in the request table
// (request_table.h). The table reads and checks every argument in the request's own order
// before it calls the arm, so an arm starts with valid values and decides itself when to take
// the mutex: through `Service::with_vault` for work on the open records, through
// `Service::opened` after opening a vault outside it.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "base/json.h"
#include "library/error.h"
#include "profiles/forms.h"
#include "service.h"

namespace vault_service {

// A library result as the request's answer: the value in its JSON form (an absent optional as
// null, nothing as null), or the error's text.
template <class T>
Answer answer(std::expected<T, vault_core::library::LibraryError> result) {
  if (!result) return std::unexpected(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, Json>) {
    return std::move(*result);
  } else if constexpr (std::is_same_v<T, vault_core::profiles::Doc>) {
    return vault_core::profiles::to_value(*result);
  } else {
    return vault_core::json::to_value(*result);
  }
}

}  // namespace vault_service
