// Records folders written by earlier builds, and their one rewrite into today's form.
//
// Earlier builds kept a record's later contents under fresh file names: their index held,
// beside "objects", a member "files" that mapped an id to the name of its current file, and a
// member "earlier" with the names of its earlier versions, which lay in the folder "set-aside"
// with the files no index referred to. Today every record is at objects/{id}.enc and the index
// holds "objects" alone.
//
// The rewrite is one change through the journal (journal.h), so a kill at any instant leaves
// the earlier form (opened and rewritten again next time) or today's: each record's current
// file is renamed to {id}.enc, and the index is saved without the other members. A record whose
// file is missing from "objects" but was set aside (an index put back after it was last
// opened) is copied back from "set-aside" when a copy there opens as that record at the length
// the index gives. Nothing in "set-aside" is changed: what is there stays for the user.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "vault/error.h"
#include "vault/key.h"

namespace vault_core::vault {

// True for an index of an earlier build: one that holds "files" or "earlier".
bool is_earlier_form(const json::Value& index);

// With the exclusive lock on "objects" held: rewrites the folder whose index (read, under the
// index id) is `index`, and answers the index in today's form.
std::expected<json::Value, VaultError> rewrite_earlier_form(const std::filesystem::path& folder,
                                                            const Key& key, std::string_view index_id,
                                                            const json::Value& index);

}  // namespace vault_core::vault
