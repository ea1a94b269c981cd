// The library's plain reads of the stored statements: every summary in list order, one stored
// statement, and one statement's rows for the page.
//
// A statement is named by its vault object id, and only an object of kind "statement" answers
// to it: the id of any other object (a stored file, a key) is "no such statement", so these
// reads can never hand out the bytes of something else. Summaries come from the index entries,
// which keep them; only an entry without one has its object read and decrypted. Nothing else is
// kept between calls. Statement numbers, where callers need them, are positions in
// statement_ids() counted from 1.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "library/error.h"
#include "library/reading.h"
#include "library/stored_statement.h"
#include "vault/vault.h"

namespace vault_core::library {

using vault::Vault;

// The ids of the "statement" objects in ascending order.
std::vector<std::string> statement_ids(const Vault& vault);

// Every stored statement's summary in id order. The first failing read ends the list with its
// error.
std::expected<std::vector<Summary>, LibraryError> summaries(Reading from);

// Summaries ordered for listing: see list().
void sort_for_list(std::vector<Summary>& summaries);

// Every stored statement's summary, ordered: no period start first, then period start, then
// file name bytes, then account bytes; equal ones keep id order. The first failing read ends
// the list with its error.
std::expected<std::vector<Summary>, LibraryError> list(Reading from);

// One stored statement; "no such statement" for an id no "statement" object has.
std::expected<StoredStatement, LibraryError> load(const Vault& vault, std::string_view id);

// The same read for an id already known to be a stored statement's (taken from
// statement_ids()), without looking it up again.
std::expected<StoredStatement, LibraryError> load_listed(const Vault& vault, std::string_view id);
// The same through `room`, which a read of one statement after another reuses.
std::expected<StoredStatement, LibraryError> load_listed(const Vault& vault, std::string_view id,
                                                         Vault::ReadBuffers& room);

// One statement's rows as run-time JSON objects {amount, date, description, is_check}.
std::expected<json::Value, LibraryError> rows(const Vault& vault, std::string_view id);

}  // namespace vault_core::library
