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
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/error.h"
#include "backup/seal_check.h"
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
// backup's, or when the header line does not end within them. Answers the length of the magic
// line and the header line, both line feeds included: where the sealed payload begins.
std::expected<std::size_t, BackupError> check_start(ByteView start);

// Whether a backup file opens with a code, from its bytes read a piece at a time: the check a
// restore makes of the sealed payload, in memory that does not grow with the file, so that a
// file too large to hold can be found not to open before it is read whole. Where `open_payload`
// answers WrongCode for a file, opens() is false; where it opens the payload, opens() is true.
class PayloadCheck {
 public:
  // From the file's first bytes (as check_start takes them) and the typed code: fails as a
  // restore does before it opens the payload (NotABackup, BadCode, or a Vault error for
  // parameters the key derivation refuses). The key is derived here, as a restore derives it.
  static std::expected<PayloadCheck, BackupError> begin(ByteView start, std::string_view code);

  // The file's bytes, from its first (the start given to begin included), in order.
  void add(ByteView more);
  // Once the whole file has been given: true when its payload opens with the code.
  bool opens() { return seal_.opens(); }

 private:
  PayloadCheck(std::size_t payload_at, SealCheck seal)
      : skip_(payload_at), seal_(std::move(seal)) {}
  std::uint64_t skip_;  // bytes still to come before the payload
  SealCheck seal_;
};

std::expected<Payload, BackupError> open_payload(ByteView bytes, std::string_view code);

// The entries of the payload's list, in its order.
std::expected<Entries, BackupError> read_entries(Payload& payload);

}  // namespace vault_core::backup
