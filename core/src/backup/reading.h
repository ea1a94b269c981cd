// Reading a backup file: every check a restore makes before it writes anything, split from
// the restore itself so the same code serves the restore and the fuzz target.
//
// open_payload checks the magic line and the header, derives the backup key from the code,
// opens the sealed payload and returns its list of objects. read_entries then examines each
// entry in turn: a string id of 32 hexadecimal digits, ids distinct even when letter case is
// ignored (a case-insensitive file system would give two such ids one file, and a repeated
// id would silently keep only one of two objects), Base64 data. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <expected>
#include <string_view>
#include <vector>

#include "backup/error.h"
#include "base/bytes.h"
#include "base/json.h"
#include "vault/vault.h"

namespace vault_core::backup {

// The decoded objects of a backup. Their plaintext is wiped when the list is dropped.
struct Entries {
  std::vector<vault::NewObject> objects;

  Entries() = default;
  Entries(Entries&&) = default;
  Entries& operator=(Entries&&) = default;
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  ~Entries();
};

// The payload's "objects" list, checked to be a list of the header's length. Every string in
// it (the records' Base64 texts among them) is wiped when it is dropped.
struct Payload {
  vault::Json objects;

  explicit Payload(vault::Json list) : objects(std::move(list)) {}
  Payload(Payload&&) = default;
  Payload& operator=(Payload&&) = default;
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;
  ~Payload();
};

// The most bytes a backup file's magic line and header line take, its line feed included. A
// header line is about 130 bytes; the rest is room for members a later version may add.
inline constexpr std::size_t kMostStartBytes = 64 * 1024;

// Checks the first bytes of a file the way a restore does before it asks for the code (magic
// line, header line, format, kdf, salt), so that a file that is not a backup is refused from
// its start alone, whatever its size. `start` is the file's first bytes, at most
// kMostStartBytes of them (the rest is not looked at): NotABackup when they are not a
// backup's, or when the header line does not end within them.
std::expected<void, BackupError> check_start(ByteView start);

// The whole length of the file whose first bytes are `start` (as check_start takes them), when
// they are a backup's whose header states its payload's length; nothing otherwise. A file of
// any other length is not the file that was written: it opens with no code.
std::optional<std::uint64_t> stated_length(ByteView start);

std::expected<Payload, BackupError> open_payload(ByteView bytes, std::string_view code);

// The entries of the payload's list, in its order.
std::expected<Entries, BackupError> read_entries(Payload& payload);

}  // namespace vault_core::backup
