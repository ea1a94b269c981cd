// Row tags: whose each stored row is and what it is for, as the page lists and changes them.
//
// tagged_rows answers one statement's rows with their effective tags; bulk_tag sets tags on
// rows chosen by a search text over every description and by row ids, as one undoable change;
// undo_tags takes back the newest change not yet undone. Each reads the profiles document
// afresh and writes it last, and writes nothing when it refuses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "library/error.h"
#include "library/reading.h"
#include "profiles/doc.h"
#include "vault/vault.h"

namespace vault_core::library {

// One JSON object per stored row, in stored order, keys sorted: amount, date, description,
// is_check, note, overridden, ownership, profile, purpose, row_id. A power-of-attorney
// refusal for any row fails the whole list.
std::expected<json::Value, LibraryError> tagged_rows(Reading from,
                                                     std::string_view statement_id);

// Selects the rows whose description contains the search text (both lower-cased, the text
// trimmed; a blank text selects nothing), then the rows named by id, drops adjacent repeats,
// and tags them as one change. Answers how many rows were selected.
std::expected<std::uint64_t, LibraryError> bulk_tag(vault::Vault& vault,
                                                    const std::vector<std::string>& row_ids,
                                                    const std::optional<std::string>& text,
                                                    const profiles::Override& set);

// The description of the change undone, or nothing when every change is undone already.
std::expected<std::optional<std::string>, LibraryError> undo_tags(vault::Vault& vault);

// "3 rows containing "Coffee" → mine, note": what a bulk tagging is remembered as.
std::string change_description(std::size_t count, std::optional<std::string_view> search,
                               const profiles::Override& set);

}  // namespace vault_core::library
