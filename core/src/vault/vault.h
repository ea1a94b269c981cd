// Vault: an open records folder. Every record the program keeps is an object of a vault,
// sealed under the folder's data key, named by a 32-digit hexadecimal id and listed with its
// metadata in the encrypted index.
//
// The folder on disk:
//   VAULT                  the header (see header.h): KDF parameters, salt, key slots
//   VAULT.lock             held by the program that has the folder open (records_lock.h)
//   objects/{id}.enc       one record, always under its own id; the id is its associated data
//   objects/{index id}.enc the index, sealed with the index label; its id is derived from the
//                          data key, so it cannot be found without the key. Its plaintext is
//                          compact JSON of one object with one member, "objects", which maps
//                          each id to its metadata
//   *.enc.tmp              temporary files of writes under way, or of writes cut short
//   VAULT.journal          the renames of a change committed and not yet wholly in place,
//                          sealed with the journal label (journal.h)
// The folder and "objects" are at most 0700 (opening removes group and other bits, and never
// gives the owner a permission they took away) and every file 0600: only the owner can copy
// the sealed files and try passphrases against them. A file in "objects" that the index does
// not list stays where it is, and is read only when a caller asks for its id.
//
// Folder states:
//   empty ──create_with──▶ created ──commits──▶ in use
//     ▲                    (header + empty index)
//     └── a folder without "VAULT" counts as empty, however far an earlier creation got:
//         creation saves the index first and renames the complete header into place last.
//   A folder an earlier build wrote (earlier_form.h) is rewritten into this form when it is
//   first opened.
//
// Commits. Every change, of one object or of several (Batch), is one commit through the journal
// (journal.h): the new contents and the new index are written to their temporary files, the
// journal of their renames is put in place (the commit point), and the renames follow. So a
// process killed at any instant leaves every record readable as its last committed content,
// and a batch either wholly there or wholly absent. Opening carries a committed change forward
// and removes the temporary files of one that never committed; it never removes, moves or
// renames an object file otherwise.
//
// Invariants of an open vault:
//   1. The in-memory index is the committed one: a change reaches it once its journal is in
//      place, and a commit that fails before that leaves it, and the records, as they were.
//   2. Ids are exactly 32 hexadecimal digits, checked before any file is touched, so no id can
//      reach outside "objects".
//   3. The data key lives in a wiping holder and never changes for the life of the folder.
//   4. The vault holds its folder's RecordsLock (records_lock.h): no other program has the
//      folder open.
//
// A Vault is used by one thread at a time; the caller serialises access. It has no close
// operation: every change is on disk when the call returns, and dropping it wipes the key.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "vault/journal.h"
#include "vault/kek.h"
#include "vault/key.h"
#include "vault/leftovers.h"
#include "vault/object_id.h"
#include "vault/records_lock.h"

namespace vault_core::vault {

using Json = json::Value;

// Associated data of the index and of the two key slots. They are part of the file format:
// a folder sealed under one set of labels cannot be opened under another, so they never
// change. The index label is also what is hashed with the data key into the index id.
inline constexpr std::string_view kIndexLabel = "index";
inline constexpr std::string_view kPassphraseSlotLabel = "pass-key";
inline constexpr std::string_view kDeviceSlotLabel = "device-key-slot-1";

// Moves a complete records folder built in `staging` into the existing, locked `target` that
// holds no records: every other entry first, the header "VAULT" last (never replacing one that
// is there), so `target` holds no records until it holds all of them. `objects_lock` receives
// a shared lock on target/objects, which keeps the moved objects from being taken for
// leftovers until a vault opened there holds its own. The staging folder's shell is removed.
std::expected<void, VaultError> move_into_place(const std::filesystem::path& staging,
                                                const std::filesystem::path& target,
                                                FolderLock& objects_lock);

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

  // Changes committed together. Each object is written to its temporary file when it is added;
  // nothing is visible (items, get) until commit. A batch dropped without a successful commit
  // removes what it wrote and leaves the vault as it was. One batch at a time per vault.
  class Batch {
   public:
    explicit Batch(Vault& vault);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // As Vault::put, put_with_id and replace, on the batch's view of the index (so an object
    // put earlier in the batch can be replaced).
    std::expected<std::string, VaultError> put(std::string_view kind, std::string_view name,
                                               ByteView bytes, const Json& meta);
    std::expected<std::string, VaultError> put_with_id(std::string_view id, std::string_view kind,
                                                       std::string_view name, ByteView bytes,
                                                       const Json& meta);
    std::expected<void, VaultError> replace(std::string_view id, ByteView bytes, const Json& meta);
    // Writes the new index and the journal, then puts every file in place. A failure before
    // the journal is in place leaves the vault and the disk as before; a failure after it
    // leaves the change made (the next opening finishes it) and is still reported.
    std::expected<void, VaultError> commit();

   private:
    std::expected<void, VaultError> write(std::string_view id, ByteView bytes);
    void discard();

    Vault& vault_;
    Json next_;
    // The ids this batch wrote, each with the SHA-256 and length of its temporary file's
    // bytes, in the order first written.
    struct Written {
      std::string id;
      FileMark mark;
    };
    std::vector<Written> written_;
    bool open_ = true;
  };

  // Stores bytes under a new random id (32 lower-case hex digits) and returns the id.
  // meta's members, when it is an object, are added to {kind, name, size} and win a clash.
  std::expected<std::string, VaultError> put(std::string_view kind, std::string_view name,
                                             ByteView bytes, const Json& meta);
  // As put, with the caller's id, kept exactly as written.
  std::expected<std::string, VaultError> put_with_id(std::string_view id, std::string_view kind,
                                                     std::string_view name, ByteView bytes,
                                                     const Json& meta);
  // New content for a listed object, written over its file: size is updated, meta's members
  // set, the rest kept.
  std::expected<void, VaultError> replace(std::string_view id, ByteView bytes, const Json& meta);
  // An object's plaintext, read from objects/{id}.enc; a file the index does not list can be
  // read by its id. A file that cannot be read (also one that is gone) is Io; one that does not
  // open is CannotOpen. A file far longer than the size the index lists (longest_sealed) is
  // refused as CannotOpen by its length, before any of it is read.
  std::expected<Bytes, VaultError> get(std::string_view id) const;
  // get for objects read one after another into the same room, which each read reuses (no
  // buffer made and freed per object): `plain` holds the plaintext after a read that succeeds,
  // and is wiped at the next read; the caller wipes it once done with it.
  struct ReadBuffers {
    Bytes sealed;
    Bytes plain;
  };
  std::expected<void, VaultError> get_into(std::string_view id, ReadBuffers& room) const;
  // Whether the index lists an object of `kind` under `id`; nothing is copied.
  bool lists(std::string_view id, std::string_view kind) const;
  // Copies of the index entries, optionally only those of one kind, in ascending id order.
  std::vector<std::pair<std::string, Json>> items(
      std::optional<std::string_view> kind = std::nullopt) const;
  // The ids of the index entries of one kind, in ascending id order; the entries are not copied.
  std::vector<std::string> ids(std::string_view kind) const;

  // A second vault over the same records, for reading on another thread while this one goes on
  // being used: its own copy of the key, the index as it is now (shared), and no locks. It
  // must not be written to. Once `stopped` answers true its reads fail, so a long read can be
  // cut short. After this vault's next commit its reads may fail or give newer content (a file
  // its index lists may be gone or written again): whoever reads through it throws away what
  // it read once the records changed.
  Vault reader(std::function<bool()> stopped) const;
  // As reader, cut short when this one is: a second reader of what this one reads, for another
  // thread to share a long read with.
  Vault reader() const { return reader(stopped_); }

  // Seals the in-memory index and writes it atomically.
  std::expected<void, VaultError> save_index();
  // The file of an object: records folder / "objects" / "{id}.enc"; the id is not examined.
  std::filesystem::path path(std::string_view id) const;
  const std::string& index_id() const { return index_id_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Seals the data key under a new device key into the header and returns the device key.
  // Any earlier device key stops opening the folder.
  std::expected<Key, VaultError> add_keychain_slot();
  std::expected<void, VaultError> remove_keychain_slot();

 private:
  Vault(std::filesystem::path folder, Key key, Json index, FolderLock lock, RecordsLock records_lock);
  static std::expected<Vault, VaultError> create_locked(const std::filesystem::path& folder,
                                                        std::string_view passphrase,
                                                        const KdfParams& params,
                                                        RecordsLock records_lock);
  static std::expected<Vault, VaultError> open_with(const std::filesystem::path& folder,
                                                    ByteView data_key, RecordsLock records_lock);
  // Writes a new folder's object under its id (a folder being built that nobody reads yet).
  std::expected<void, VaultError> write_object(std::string_view id, ByteView bytes,
                                               bool flush_folder = true);
  // Puts in place the files of a committed change whose renames failed part-way, before the
  // next change writes any file of its own; the error when that fails again.
  std::expected<void, VaultError> finish_committed_change();
  // Checks an id that is to name a file; BadData "bad object id" when it cannot.
  std::expected<void, VaultError> check_new_id(std::string_view id) const;
  // The index entry of a listed object (exact id), or nullptr.
  const Json* listed_entry(std::string_view id) const;
  // The index's size of a listed object, when it is an unsigned number.
  std::optional<std::uint64_t> listed_size(std::string_view id) const;

  std::filesystem::path folder_;
  Key key_;
  // Never changed in place: a commit puts a new one, so a reader may share it.
  std::shared_ptr<const Json> index_;
  std::string index_id_;
  // Shared on "objects" for the vault's life: its files are not leftovers (leftovers.h).
  FolderLock lock_;
  RecordsLock records_lock_;
  std::function<bool()> stopped_;  // a reader's (see reader); empty otherwise
  // The renames of a committed change not yet wholly made (its journal is still in place).
  std::vector<Move> unfinished_;
};

}  // namespace vault_core::vault
