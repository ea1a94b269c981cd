// The profiles document in the records: reading and saving it, and the changes the page makes
// to it (add or replace a profile or an account, assign a statement to an account).
//
// The document is one vault object of kind "profiles"; should several exist, the one whose id
// sorts last is the document, read and rewritten. Without one the document is the empty one,
// and reading it stores nothing. Every change reads the document afresh, changes a copy,
// validates the whole document and writes it last, so a refused change writes nothing, and a
// stored document that no longer validates blocks every save until it is mended (its problems
// reach the user word for word).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/error.h"
#include "library/reading.h"
#include "model/model.h"
#include "profiles/doc.h"
#include "profiles/tags.h"
#include "vault/vault.h"

namespace vault_core::library {

std::expected<profiles::Doc, LibraryError> profiles(Reading from);

// Refuses a document with problems: "not saved: " and the problems joined with "; ".
std::expected<void, LibraryError> save_profiles(vault::Vault& vault, const profiles::Doc& doc);

// Replaces the record with the same id where it stands, else appends it; answers the saved
// document.
std::expected<profiles::Doc, LibraryError> upsert_profile(vault::Vault& vault,
                                                          const profiles::Profile& profile);
std::expected<profiles::Doc, LibraryError> upsert_account(vault::Vault& vault,
                                                          const profiles::Account& account);

// Sets (or, without an account id, removes) the statement's account. Whether the account
// exists is the save's validation to decide.
std::expected<profiles::Doc, LibraryError> assign_statement(
    vault::Vault& vault, std::string_view statement_id, std::optional<std::string> account_id);

// A refused tagging as the refused kind of library error, with the refusal's own text.
LibraryError tag_err(const profiles::TagError& error);

// Statement number -> the id of the account the statement is assigned to, or else its own
// account text. Numbers outside 1..(stored statements) never index the list of ids.
std::expected<std::map<std::int64_t, std::string>, LibraryError> statement_accounts(
    Reading from, const std::vector<model::Statement>& statements);

}  // namespace vault_core::library
