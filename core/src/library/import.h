// Importing a statement file: the one way statements enter the records.
//
// Order matters and is kept: the file's bytes are hashed and refused if those exact bytes are
// stored already; then the reader chosen by the file name's extension reads the whole file;
// only a file that was read is stored, first its bytes (kind "statement-file", with its
// SHA-256) and then one "statement" object per statement the reader found, each pointing at
// the file's object. A file no reader accepts leaves no trace in the records.
//
// The file and its statements are one commit of the store: a failing write answers the store's
// error and stores nothing, so the same bytes can be imported again.
// The file's bytes are held once, by the caller, and only viewed by every step.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "library/error.h"
#include "library/stored_statement.h"
#include "readers/read.h"
#include "vault/vault.h"

namespace vault_core::library {

// Stores the file and its statements and answers their summaries, in the reader's order.
std::expected<std::vector<Summary>, LibraryError> import(vault::Vault& vault,
                                                         std::string_view name, ByteView bytes);

// The storing steps of import for a file already read: the file's object (with its hash), then
// one statement object per read statement, committed together; answers their summaries.
std::expected<std::vector<Summary>, LibraryError> store(vault::Vault& vault, std::string_view name,
                                                        ByteView bytes, std::string_view hash,
                                                        readers::ReadFile found);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(ByteView bytes);

}  // namespace vault_core::library
