// Vault: an open records folder. Every record the program keeps is an object of a vault,
// sealed under the folder's data key, named by a 32-digit hexadecimal id and listed with its
// metadata in the encrypted index.
//
// The folder on disk:
//   VAULT                  the header (see header.h): KDF parameters, salt, key slots
//   objects/{id}.enc       one sealed object; the id is its associated data
//   objects/{index id}.enc the index, sealed with the index label; its id is derived from the
//                          data key, so it cannot be found without the key
//   *.enc.tmp              temporary files of atomic writes, present only after a failed one
// The folder and "objects" are 0700 and every file 0600: only the owner can copy the sealed
// files and try passphrases against them.
//
// Leftovers of operations cut short (temporary files, object files the index never listed,
// staging folders beside the records folder) are removed when a folder is opened or created,
// and before a restore, once nothing running can still own them (leftovers.h).
//
// Folder states:
//   empty ──create_with──▶ created ──put/replace──▶ in use
//     ▲                    (header + empty index)    (objects and index change atomically)
//     └── a folder without "VAULT" counts as empty, however far an earlier creation got:
//         creation saves the index first and renames the complete header into place last.
//
// Invariants of an open vault:
//   1. Every change goes to the in-memory index first and is then written back whole, so the
//      index on disk only ever lags the in-memory one (after a failed save), never leads it.
//   2. An object file is written before the index lists it: after a crash the index may miss
//      an object that was written, never list one that was not.
//   3. Ids that name files are exactly 32 hexadecimal digits, checked before any file is
//      touched, so no id can reach outside "objects".
//   4. The data key lives in a wiping holder and never changes for the life of the folder.
//
// A Vault is used by one thread at a time; the caller serialises access. It has no close
// operation: every change is on disk when the call returns, and dropping it wipes the key.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/json.h"
#include "vault/error.h"
#include "vault/header.h"
#include "vault/kek.h"
#include "vault/key.h"
#include "vault/leftovers.h"

namespace vault_core::vault {

using Json = json::Value;

// Associated data of the index and of the two key slots. They are part of the file format:
// a folder sealed under one set of labels cannot be opened under another, so they never
// change. The index label is also what is hashed with the data key into the index id.
inline constexpr std::string_view kIndexLabel = "index";
inline constexpr std::string_view kPassphraseSlotLabel = "pass-key";
inline constexpr std::string_view kDeviceSlotLabel = "device-key-slot-1";

// True when id is exactly 32 ASCII hexadecimal digits (either case).
bool is_object_id(std::string_view id);

// One object of a folder made whole at once (Vault::create_filled).
struct NewObject {
  std::string id;
  std::string kind;
  std::string name;
  Bytes bytes;
  Json meta;
};

class Vault {
 public:
  static std::expected<Vault, VaultError> create_with(const std::filesystem::path& folder,
                                                      std::string_view passphrase,
                                                      const KdfParams& params);
  static std::expected<Vault, VaultError> unlock(const std::filesystem::path& folder,
                                                 std::string_view passphrase);
  static std::expected<Vault, VaultError> unlock_with_device_key(const std::filesystem::path& folder,
                                                                 ByteView device_key);
  // A new folder that holds the given objects (ids kept, metadata merged as put_with_id
  // does) from the moment it appears: it is built in a staging folder beside the target,
  // with the index written once, and moved into place only when complete. A failure leaves
  // the target as it was. Refuses a target that has records, and any id that is not 32
  // hexadecimal digits, before anything is written.
  static std::expected<Vault, VaultError> create_filled(const std::filesystem::path& folder,
                                                        std::string_view passphrase,
                                                        const KdfParams& params,
                                                        std::span<const NewObject> objects);
  // True when the folder holds "VAULT" in any form (file, folder, link).
  static bool has_records(const std::filesystem::path& folder);
  // Reads and checks a folder's header; needs no open vault.
  static std::expected<Header, VaultError> header(const std::filesystem::path& folder);

  // Stores bytes under a new random id (32 lower-case hex digits) and returns the id.
  // meta's members, when it is an object, are added to {kind, name, size} and win a clash.
  std::expected<std::string, VaultError> put(std::string_view kind, std::string_view name,
                                             ByteView bytes, const Json& meta);
  // As put, with the caller's id, kept exactly as written.
  std::expected<std::string, VaultError> put_with_id(std::string_view id, std::string_view kind,
                                                     std::string_view name, ByteView bytes,
                                                     const Json& meta);
  // New content for a listed object: size is updated, meta's members set, the rest kept.
  std::expected<void, VaultError> replace(std::string_view id, ByteView bytes, const Json& meta);
  // An object's plaintext, read from its file. A file the index does not list can be read by
  // its id; one whose length differs from the size the index lists is refused as CannotOpen
  // (an earlier copy of the file put back).
  std::expected<Bytes, VaultError> get(std::string_view id) const;
  // Copies of the index entries, optionally only those of one kind, in ascending id order.
  std::vector<std::pair<std::string, Json>> items(
      std::optional<std::string_view> kind = std::nullopt) const;

  // Seals the in-memory index and writes it atomically.
  std::expected<void, VaultError> save_index();
  // records folder / "objects" / "{id}.enc"; the id is not examined.
  std::filesystem::path path(std::string_view id) const;
  const std::string& index_id() const { return index_id_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Seals the data key under a new device key into the header and returns the device key.
  // Any earlier device key stops opening the folder.
  std::expected<Key, VaultError> add_keychain_slot();
  std::expected<void, VaultError> remove_keychain_slot();

 private:
  Vault(std::filesystem::path folder, Key key, Json index, FolderLock lock);
  static std::expected<Vault, VaultError> open_with(const std::filesystem::path& folder,
                                                    ByteView data_key);
  std::expected<void, VaultError> write_object(std::string_view id, ByteView bytes,
                                               bool flush_folder = true);
  // Checks an id that is to name a file; BadData "bad object id" when it cannot.
  std::expected<void, VaultError> check_new_id(std::string_view id) const;
  // Sets the index entry of a just-written object: {kind, name, size} and meta's members.
  void set_entry(std::string_view id, std::string_view kind, std::string_view name,
                 std::size_t size, const Json& meta);
  Json& objects();
  // The index's size of a listed object, when it is an unsigned number.
  std::optional<std::uint64_t> listed_size(std::string_view id) const;

  std::filesystem::path folder_;
  Key key_;
  Json index_;
  std::string index_id_;
  // Shared on "objects" for the vault's life: its files are not leftovers (leftovers.h).
  FolderLock lock_;
};

}  // namespace vault_core::vault
