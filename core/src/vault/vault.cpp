#include "vault/vault.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "base/base64.h"
#include "base/strings.h"
#include "base/text.h"
#include "base/wipe.h"
#include "vault/files.h"
#include "vault/random.h"
#include "vault/seal.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;

std::string compute_index_id(const Key& key) {
  // SHA-256 over the label followed by the data key, streamed so no copy of the key is made.
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), kIndexLabel.data(), kIndexLabel.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), key.view().data(), key.view().size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    std::fputs("corvelle: SHA-256 failed\n", stderr);
    std::abort();
  }
  return lower_hex({digest, 16});
}

VaultError io_error(std::error_code ec) { return VaultError::io(ec); }

constexpr std::string_view kFiles = "files";
constexpr std::string_view kEarlier = "earlier";

Json& objects_of(Json& index) {
  Json& objs = index["objects"];
  if (!objs.is_object()) objs = Json::object();
  return objs;
}

// The file name an index gives an id: its "files" entry, or the id itself.
std::string file_of(const Json& index, std::string_view id) {
  auto files = index.find(std::string(kFiles));
  if (files != index.end() && files->is_object()) {
    auto found = files->find(std::string(id));
    if (found != files->end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(id);
}

void set_file(Json& index, std::string_view id, std::string_view file) {
  if (file == id) {
    auto files = index.find(std::string(kFiles));
    if (files == index.end()) return;
    if (files->is_object()) files->erase(std::string(id));
    if (!files->is_object() || files->empty()) index.erase(std::string(kFiles));
    return;
  }
  Json& files = index[std::string(kFiles)];
  if (!files.is_object()) files = Json::object();
  files[std::string(id)] = std::string(file);
}

// Sets the index entry of a just-written object: {kind, name, size} and meta's members.
void set_entry(Json& index, std::string_view id, std::string_view kind, std::string_view name,
               std::size_t size, const Json& meta) {
  Json entry = {{"kind", kind}, {"name", name}, {"size", static_cast<std::uint64_t>(size)}};
  if (meta.is_object())
    for (auto it = meta.begin(); it != meta.end(); ++it) entry[it.key()] = it.value();
  objects_of(index)[std::string(id)] = std::move(entry);
}

bool is_file_name(const Json& name) {
  return name.is_string() && is_object_id(name.get_ref<const std::string&>());
}

// An index read from disk refers only to files of 32 hexadecimal digits, the earlier versions
// it keeps included.
bool files_are_valid(const Json& index) {
  auto files = index.find(std::string(kFiles));
  if (files != index.end()) {
    if (!files->is_object()) return false;
    for (auto it = files->begin(); it != files->end(); ++it)
      if (!is_file_name(it.value())) return false;
  }
  auto earlier = index.find(std::string(kEarlier));
  if (earlier != index.end()) {
    if (!earlier->is_object()) return false;
    for (auto it = earlier->begin(); it != earlier->end(); ++it) {
      if (!it.value().is_array()) return false;
      for (const Json& name : it.value())
        if (!is_file_name(name)) return false;
    }
  }
  return true;
}

// Puts `file`, the file an object's content has just left, first among the object's earlier
// versions; the names beyond what is kept are added to `forgotten`.
void keep_earlier(Json& index, std::string_view id, const std::string& file,
                  std::vector<std::string>& forgotten) {
  Json& earlier = index[std::string(kEarlier)];
  if (!earlier.is_object()) earlier = Json::object();
  Json& names = earlier[std::string(id)];
  Json kept = Json::array({file});
  if (names.is_array())
    for (const Json& name : names) {
      if (!is_file_name(name) || name.get_ref<const std::string&>() == file) continue;
      if (kept.size() < kEarlierVersionsKept) kept.push_back(name);
      else forgotten.push_back(name.get<std::string>());
    }
  names = std::move(kept);
}

bool contains_sorted(const std::vector<std::string>& names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name);
}

// How the index is named when it is damaged.
constexpr std::string_view kIndexWords = "the list of your records";

// The files an index refers to, each with the length of its sealed file where the index gives
// the object's size (the index's own size is not known).
std::vector<ReferencedFile> referenced_with_sizes(const Json& index, std::string_view index_id) {
  std::vector<ReferencedFile> out{{std::string(index_id), std::string(), std::nullopt}};
  auto objs = index.find("objects");
  if (objs != index.end() && objs->is_object())
    for (auto it = objs->begin(); it != objs->end(); ++it) {
      std::optional<std::uint64_t> sealed;
      if (it.value().is_object()) {
        auto size = it.value().find("size");
        if (size != it.value().end() && size->is_number_unsigned() &&
            size->get<std::uint64_t>() <= UINT64_MAX - kSealOverhead)
          sealed = size->get<std::uint64_t>() + kSealOverhead;
      }
      out.push_back({file_of(index, it.key()), it.key(), sealed});
    }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

// Whether an index entry is an object of `kind`.
bool of_kind(const Json& entry, std::string_view kind) {
  if (!entry.is_object()) return false;
  const auto k = entry.find("kind");
  return k != entry.end() && k->is_string() && k->get_ref<const std::string&>() == kind;
}

}  // namespace

std::vector<std::string> referenced_files(const Json& index, std::string_view index_id) {
  std::vector<std::string> out{std::string(index_id)};
  auto objs = index.find("objects");
  if (objs != index.end() && objs->is_object())
    for (auto it = objs->begin(); it != objs->end(); ++it) out.push_back(file_of(index, it.key()));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Vault::Vault(fs::path folder, Key key, Json index, FolderLock lock, RecordsLock records_lock)
    : folder_(std::move(folder)), key_(std::move(key)),
      index_(std::make_shared<const Json>(std::move(index))), index_id_(compute_index_id(key_)),
      lock_(std::move(lock)), records_lock_(std::move(records_lock)) {}

std::expected<Vault, VaultError> Vault::create_with(const fs::path& folder,
                                                    std::string_view passphrase,
                                                    const KdfParams& params) {
  std::error_code ec;
  if (has_records(folder)) return std::unexpected(VaultError::already_exists());
  bool made_folder = !fs::exists(folder, ec);
  if (auto made = make_private_folders(folder); !made) return std::unexpected(io_error(made.error()));
  if (made_folder) {
    fs::path parent = fs::absolute(folder, ec).parent_path();
    if (!ec && !parent.empty()) sync_folder(parent);  // best effort: the header sync follows
  }
  auto records_lock = RecordsLock::take(folder);
  if (!records_lock) return std::unexpected(records_lock.error());
  // Another program may have created records here before the lock was ours.
  if (has_records(folder)) return std::unexpected(VaultError::already_exists());
  return create_locked(folder, passphrase, params, std::move(*records_lock));
}

std::expected<Vault, VaultError> Vault::create_locked(const fs::path& folder,
                                                      std::string_view passphrase,
                                                      const KdfParams& params,
                                                      RecordsLock records_lock) {
  tidy_folder_without_records(folder);
  remove_abandoned_staging(folder);

  if (auto made = make_private_folders(folder / "objects"); !made)
    return std::unexpected(io_error(made.error()));
  for (const fs::path& f : {folder, folder / "objects"})
    if (auto narrowed = make_folder_private(f); !narrowed) return std::unexpected(io_error(narrowed.error()));

  Bytes salt = random_bytes(16);
  Key data_key = Key::random();
  Bytes wrapped;
  {
    auto kek_key = kek(passphrase, salt, params);
    if (!kek_key) return std::unexpected(kek_key.error());
    wrapped = seal(*kek_key, data_key.view(), as_bytes(kPassphraseSlotLabel));
  }  // the key-encryption key is wiped here

  Header header;
  header.kdf_params = params;
  header.salt = base64::encode(salt);
  header.wrapped_key = base64::encode(wrapped);

  // The index goes first and the header last, atomically: until "VAULT" exists the folder
  // counts as empty, so a creation cut short can simply run again.
  Vault vault(folder, std::move(data_key), Json{{"objects", Json::object()}},
              FolderLock::take(folder / "objects", FolderLock::Mode::shared, true),
              std::move(records_lock));
  if (auto saved = vault.save_index(); !saved) return std::unexpected(saved.error());
  std::string text = write_header(header);
  if (auto w = write_atomic(folder / kHeaderFile, as_bytes(text)); !w)
    return std::unexpected(io_error(w.error()));
  return vault;
}

bool Vault::has_records(const fs::path& folder) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(folder / kHeaderFile, ec);
  return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

std::expected<void, VaultError> move_into_place(const fs::path& staging, const fs::path& target,
                                                FolderLock& objects_lock) {
  if (auto made = make_private_folders(target / "objects"); !made)
    return std::unexpected(VaultError::io(made.error()));
  for (const fs::path& f : {target, target / "objects"})
    if (auto narrowed = make_folder_private(f); !narrowed) return std::unexpected(VaultError::io(narrowed.error()));
  // Held from before the first object arrives until the caller's vault is open, so nobody
  // takes the moved objects for leftovers while "VAULT" is not there yet.
  objects_lock = FolderLock::take(target / "objects", FolderLock::Mode::shared, true);
  std::error_code ec;
  auto move = [](const fs::path& from, const fs::path& to) -> std::expected<void, VaultError> {
    if (::rename(from.c_str(), to.c_str()) != 0)
      return std::unexpected(VaultError::io({errno, std::system_category()}));
    return {};
  };
  for (const auto& entry : fs::directory_iterator(staging, ec)) {
    const fs::path name = entry.path().filename();
    // The header goes last; the staging folder's own lock file is not part of the records.
    if (name == kHeaderFile || name == kLockFile) continue;
    std::error_code type_ec;
    if (name == "objects" && entry.symlink_status(type_ec).type() == fs::file_type::directory) {
      for (const auto& object : fs::directory_iterator(entry.path(), ec))
        if (auto moved = move(object.path(), target / "objects" / object.path().filename()); !moved)
          return moved;
      if (ec) return std::unexpected(VaultError::io(ec));
      continue;
    }
    if (auto moved = move(entry.path(), target / name); !moved) return moved;
  }
  if (ec) return std::unexpected(VaultError::io(ec));
  if (auto s = sync_folder(target / "objects"); !s) return std::unexpected(VaultError::io(s.error()));
  fs::path header = target / kHeaderFile;
  // Linked, never renamed, so records that appeared there meanwhile are never replaced.
  if (::link((staging / kHeaderFile).c_str(), header.c_str()) != 0) {
    if (errno == EEXIST) return std::unexpected(VaultError::already_exists());
    return std::unexpected(VaultError::io({errno, std::system_category()}));
  }
  if (auto s = sync_folder(target); !s) return std::unexpected(VaultError::io(s.error()));
  fs::remove_all(staging, ec);  // only the moved-from shell is left
  return {};
}

std::expected<Vault, VaultError> Vault::create_filled(const fs::path& folder,
                                                      std::string_view passphrase,
                                                      const KdfParams& params,
                                                      std::span<const NewObject> objects) {
  fs::path target = records_path(folder);
  if (has_records(target)) return std::unexpected(VaultError::already_exists());
  // Ids that differ only in letter case would share one file where names ignore case, and a
  // repeated id would keep one of two objects: both are refused, as an id that cannot be kept.
  std::unordered_set<std::string> seen;
  for (const auto& obj : objects) {
    if (!is_object_id(obj.id) || !seen.insert(to_lower(obj.id)).second)
      return std::unexpected(VaultError::bad_data("bad object id"));
  }

  std::error_code ec;
  if (auto made = make_private_folders(target); !made) return std::unexpected(VaultError::io(made.error()));
  // The target is claimed before anything is built, so no other program opens or fills it
  // meanwhile.
  auto records_lock = RecordsLock::take(target);
  if (!records_lock) return std::unexpected(records_lock.error());
  if (has_records(target)) return std::unexpected(VaultError::already_exists());
  tidy_folder_without_records(target);
  remove_abandoned_staging(target);
  // A hidden name of our own beside the target, so the final move is a rename on one disk;
  // its lock keeps others from taking it for a leftover while it is built.
  fs::path staging = restore_staging_folder(target);
  auto claim = claim_new_folder(staging);
  if (!claim) return std::unexpected(VaultError::io(claim.error()));

  auto built = [&]() -> std::expected<Vault, VaultError> {
    auto vault = create_locked(staging, passphrase, params, RecordsLock());
    if (!vault) return vault;
    Json index = *vault->index_;
    for (const auto& obj : objects) {
      if (auto ok = vault->check_new_id(obj.id); !ok) return std::unexpected(ok.error());
      if (auto w = vault->write_object(obj.id, obj.bytes, false); !w) return std::unexpected(w.error());
      set_entry(index, obj.id, obj.kind, obj.name, obj.bytes.size(), obj.meta);
    }
    vault->index_ = std::make_shared<const Json>(std::move(index));
    // Each object file was flushed; their names in the folder are flushed once, here.
    if (auto s = sync_folder(staging / "objects"); !s) return std::unexpected(io_error(s.error()));
    if (auto saved = vault->save_index(); !saved) return std::unexpected(saved.error());
    FolderLock target_lock;
    if (auto moved = move_into_place(staging, target, target_lock); !moved)
      return std::unexpected(moved.error());
    vault->folder_ = target;
    // The vault's locks are the target's now, not the staging folder's.
    vault->lock_ = std::move(target_lock);
    vault->records_lock_ = std::move(*records_lock);
    return vault;
  }();
  if (!built) fs::remove_all(staging, ec);
  return built;
}

std::expected<Header, VaultError> Vault::header(const fs::path& folder) {
  auto bytes = read_file(folder / kHeaderFile);
  if (!bytes) return std::unexpected(VaultError::no_records());
  return read_header(as_text(*bytes));
}

std::expected<Vault, VaultError> Vault::unlock(const fs::path& folder, std::string_view passphrase) {
  auto header = Vault::header(folder);
  if (!header) return std::unexpected(header.error());
  // Before the slow key derivation: a folder open elsewhere is refused at once.
  auto records_lock = RecordsLock::take(folder);
  if (!records_lock) return std::unexpected(records_lock.error());
  auto salt = base64::decode(header->salt);
  if (!salt) return std::unexpected(VaultError::bad_data(salt.error()));
  auto kek_key = kek(passphrase, *salt, header->kdf_params);
  if (!kek_key) return std::unexpected(kek_key.error());
  auto wrapped = base64::decode(header->wrapped_key);
  if (!wrapped) return std::unexpected(VaultError::bad_data(wrapped.error()));
  auto data_key = open(*kek_key, *wrapped, as_bytes(kPassphraseSlotLabel));
  if (!data_key) return std::unexpected(data_key.error());
  auto vault = open_with(folder, *data_key, std::move(*records_lock));
  wipe(*data_key);
  return vault;
}

std::expected<Vault, VaultError> Vault::unlock_with_device_key(const fs::path& folder,
                                                               ByteView device_key) {
  auto header = Vault::header(folder);
  if (!header) return std::unexpected(header.error());
  auto records_lock = RecordsLock::take(folder);
  if (!records_lock) return std::unexpected(records_lock.error());
  if (!header->keychain_wrapped_key) return std::unexpected(VaultError::cannot_open());
  auto wrapped = base64::decode(*header->keychain_wrapped_key);
  if (!wrapped) return std::unexpected(VaultError::bad_data(wrapped.error()));
  // A device key of the wrong length cannot be the one that sealed the slot.
  auto key = Key::from(device_key);
  if (!key) return std::unexpected(VaultError::cannot_open());
  auto data_key = open(*key, *wrapped, as_bytes(kDeviceSlotLabel));
  if (!data_key) return std::unexpected(data_key.error());
  auto vault = open_with(folder, *data_key, std::move(*records_lock));
  wipe(*data_key);
  return vault;
}

std::expected<Vault, VaultError> Vault::open_with(const fs::path& folder, ByteView data_key,
                                                  RecordsLock records_lock) {
  auto key = Key::from(data_key);
  if (!key) return std::unexpected(VaultError::unsupported_format());
  std::string id = compute_index_id(*key);
  // Taken before the index is read, so no other vault can list an object after this one
  // read the index and before it tidies.
  const fs::path objects = folder / "objects";
  FolderLock lock = FolderLock::take(objects, FolderLock::Mode::exclusive, false);
  auto sealed = read_file(objects / (id + ".enc"));
  if (!sealed) return std::unexpected(io_error(sealed.error()));
  // The key slot opened, so the key is right: an index that is there but does not open is a
  // fault of the records, never to be told as a wrong passphrase.
  auto plain = open(*key, *sealed, as_bytes(kIndexLabel));
  if (!plain) return std::unexpected(VaultError::damaged(std::string(kIndexWords)));
  auto index = json::parse(as_text(*plain));
  wipe(*plain);
  if (!index) return std::unexpected(VaultError::bad_data(index.error().text()));
  if (!index->is_object() || !files_are_valid(*index))
    return std::unexpected(VaultError::bad_data("index"));
  if (lock.held()) {
    // Nothing else has the folder open: temporary files are left over, and files the index
    // does not refer to are set aside, or taken back when it refers to them (leftovers.h).
    // A set-aside copy comes back only as the record the index names: a file dropped in under
    // its name, or another version of it, stays where it is.
    const OpensAs opens = [&key](ByteView sealed_copy, const ReferencedFile& file) {
      Bytes plain_copy;
      const bool opened = open_into(*key, sealed_copy, as_bytes(file.id), plain_copy).has_value() &&
                          (!file.sealed_size || plain_copy.size() + kSealOverhead == *file.sealed_size);
      wipe(plain_copy);
      return opened;
    };
    tidy_records(folder, referenced_with_sizes(*index, id), opens);
    lock.share();
  } else {
    lock = FolderLock::take(objects, FolderLock::Mode::shared, true);
  }
  // A folder made before its files were kept private is narrowed now (best effort).
  for (const fs::path& f : {folder, objects}) (void)make_folder_private(f);
  remove_abandoned_staging(folder);
  return Vault(folder, std::move(*key), std::move(*index), std::move(lock), std::move(records_lock));
}

fs::path Vault::path(std::string_view id) const {
  return folder_ / "objects" / (file_of(*index_, id) + ".enc");
}

std::expected<void, VaultError> Vault::save_index() {
  std::string text = json::dump(*index_);
  Bytes sealed = seal(key_, as_bytes(text), as_bytes(kIndexLabel));
  wipe(text);
  if (auto w = write_atomic(path(index_id_), sealed); !w) return std::unexpected(io_error(w.error()));
  return {};
}

std::expected<void, VaultError> Vault::write_object(std::string_view id, ByteView bytes,
                                                   bool flush_folder) {
  Bytes sealed = seal(key_, bytes, as_bytes(id));
  if (auto w = write_atomic(path(id), sealed, flush_folder); !w)
    return std::unexpected(io_error(w.error()));
  return {};
}

std::expected<void, VaultError> Vault::check_new_id(std::string_view id) const {
  // Case is ignored against the index id: on a file system that folds case the two would
  // name the same file, and the index must never be overwritten by an object.
  if (!is_object_id(id) || equal_ascii_nocase(id, index_id_))
    return std::unexpected(VaultError::bad_data("bad object id"));
  return {};
}

// ---- Batches: every change of an open vault is one. ----

Vault::Batch::Batch(Vault& vault)
    : vault_(vault), next_(*vault.index_), committed_(referenced_files(*vault.index_, vault.index_id_)) {}

Vault::Batch::~Batch() {
  if (open_) discard();
}

void Vault::Batch::discard() {
  open_ = false;
  // Nothing committed refers to these files: they go quietly, and whatever stays behind is a
  // leftover that the next opening removes.
  for (const std::string& name : written_) {
    const fs::path file = vault_.folder_ / "objects" / (name + ".enc");
    ::unlink(file.c_str());
    ::unlink(temporary_path(file).c_str());
  }
  if (!written_.empty()) remove_new_files_note(vault_.folder_);
  written_.clear();
}

std::expected<void, VaultError> Vault::Batch::write(std::string_view id, ByteView bytes) {
  if (!open_) return std::unexpected(VaultError::bad_data("batch already committed"));
  // A new object's first content takes the object's own name; any later content a fresh one,
  // so no committed file is ever overwritten and no two versions of a record share a name.
  const bool listed = vault_.listed_entry(id) != nullptr;
  std::string name = listed ? lower_hex(random_bytes(16)) : std::string(id);
  while (contains_sorted(committed_, name) || equal_ascii_nocase(name, vault_.index_id_))
    name = lower_hex(random_bytes(16));
  // Noted before it is written: should the change stop before its index is in place, the next
  // opening knows the file for one no index ever named.
  if (auto noted = note_new_file(vault_.folder_, name, written_.empty()); !noted)
    return std::unexpected(io_error(noted.error()));
  written_.push_back(name);
  if (listed) replaced_.emplace_back(id);
  const fs::path file = vault_.folder_ / "objects" / (name + ".enc");
  Bytes sealed = seal(vault_.key_, bytes, as_bytes(id));
  if (auto w = write_temporary(temporary_path(file), sealed); !w)
    return std::unexpected(io_error(w.error()));
  if (auto r = rename_file(temporary_path(file), file); !r) return std::unexpected(io_error(r.error()));
  set_file(next_, id, name);
  return {};
}

std::expected<std::string, VaultError> Vault::Batch::put(std::string_view kind, std::string_view name,
                                                         ByteView bytes, const Json& meta) {
  return put_with_id(lower_hex(random_bytes(16)), kind, name, bytes, meta);
}

std::expected<std::string, VaultError> Vault::Batch::put_with_id(std::string_view id,
                                                                 std::string_view kind,
                                                                 std::string_view name,
                                                                 ByteView bytes, const Json& meta) {
  if (auto ok = vault_.check_new_id(id); !ok) return std::unexpected(ok.error());
  if (auto w = write(id, bytes); !w) return std::unexpected(w.error());
  set_entry(next_, id, kind, name, bytes.size(), meta);
  return std::string(id);
}

std::expected<void, VaultError> Vault::Batch::replace(std::string_view id, ByteView bytes,
                                                      const Json& meta) {
  Json& objs = objects_of(next_);
  if (objs.find(std::string(id)) == objs.end() || !is_object_id(id))
    return std::unexpected(VaultError::bad_data("no such object"));
  if (auto w = write(id, bytes); !w) return std::unexpected(w.error());
  Json& entry = objects_of(next_)[std::string(id)];
  if (!entry.is_object()) entry = Json::object();
  entry["size"] = static_cast<std::uint64_t>(bytes.size());
  if (meta.is_object())
    for (auto it = meta.begin(); it != meta.end(); ++it) entry[it.key()] = it.value();
  return {};
}

std::expected<void, VaultError> Vault::Batch::commit() {
  if (!open_) return std::unexpected(VaultError::bad_data("batch already committed"));
  const fs::path objects = vault_.folder_ / "objects";
  // The objects' names reach the disk before the index that lists them.
  if (!written_.empty()) {
    if (auto s = sync_folder(objects); !s) {
      discard();
      return std::unexpected(io_error(s.error()));
    }
  }
  // Each replaced object's earlier file joins its kept versions; those beyond the bound are
  // noted, so they go once this index is in place, even if the change stops right after.
  std::vector<std::string> forgotten;
  std::sort(replaced_.begin(), replaced_.end());
  replaced_.erase(std::unique(replaced_.begin(), replaced_.end()), replaced_.end());
  for (const std::string& id : replaced_) {
    const std::string before = file_of(*vault_.index_, id);
    if (before != file_of(next_, id)) keep_earlier(next_, id, before, forgotten);
  }
  if (auto noted = note_forgotten_files(vault_.folder_, forgotten); !noted) {
    discard();
    return std::unexpected(io_error(noted.error()));
  }
  const fs::path index_file = objects / (vault_.index_id_ + ".enc");
  {
    std::string text = json::dump(next_);
    Bytes sealed = seal(vault_.key_, as_bytes(text), as_bytes(kIndexLabel));
    wipe(text);
    auto w = write_temporary(temporary_path(index_file), sealed);
    if (w) w = rename_file(temporary_path(index_file), index_file);
    if (!w) {
      discard();
      ::unlink(temporary_path(index_file).c_str());
      return std::unexpected(io_error(w.error()));
    }
  }
  // Committed: the new index is in place.
  open_ = false;
  vault_.index_ = std::make_shared<const Json>(std::move(next_));
  if (auto s = sync_folder(objects); !s) {
    // The earlier files stay: should the rename not survive a power cut, the earlier index
    // still finds its objects. The next opening sets aside whichever set is not referred to.
    return std::unexpected(io_error(s.error()));
  }
  // The files the new index no longer refers to: earlier versions, which an older index put back
  // may name, are set aside; what this batch wrote and then wrote again was never committed.
  const std::vector<std::string> now = referenced_files(*vault_.index_, vault_.index_id_);
  std::vector<std::string> superseded;
  for (const std::string& name : committed_)
    if (!contains_sorted(now, name)) superseded.push_back(name);
  set_aside_files(vault_.folder_, superseded);
  for (const std::string& name : written_)
    if (!contains_sorted(now, name)) (void)remove_file(objects / (name + ".enc"));
  std::erase_if(forgotten, [&](const std::string& name) { return contains_sorted(now, name); });
  forget_files(vault_.folder_, forgotten);
  if (!written_.empty()) remove_new_files_note(vault_.folder_);
  return {};
}

std::expected<std::string, VaultError> Vault::put(std::string_view kind, std::string_view name,
                                                  ByteView bytes, const Json& meta) {
  return put_with_id(lower_hex(random_bytes(16)), kind, name, bytes, meta);
}

std::expected<std::string, VaultError> Vault::put_with_id(std::string_view id, std::string_view kind,
                                                          std::string_view name, ByteView bytes,
                                                          const Json& meta) {
  Batch batch(*this);
  auto put = batch.put_with_id(id, kind, name, bytes, meta);
  if (!put) return put;
  if (auto done = batch.commit(); !done) return std::unexpected(done.error());
  return put;
}

std::expected<void, VaultError> Vault::replace(std::string_view id, ByteView bytes, const Json& meta) {
  Batch batch(*this);
  if (auto done = batch.replace(id, bytes, meta); !done) return done;
  return batch.commit();
}

std::expected<Bytes, VaultError> Vault::get(std::string_view id) const {
  ReadBuffers room;
  auto got = get_into(id, room);
  if (!got) return std::unexpected(got.error());
  return std::move(room.plain);
}

std::expected<void, VaultError> Vault::get_into(std::string_view id, ReadBuffers& room) const {
  wipe(room.plain);
  if (!is_object_id(id)) return std::unexpected(VaultError::bad_data("bad object id"));
  if (stopped_ && stopped_()) return std::unexpected(VaultError::cannot_open());
  // A file longer than its record can be is refused by its length, before any of it is read.
  const std::optional<std::uint64_t> size = listed_size(id);
  const std::uint64_t longest =
      size && *size <= UINT64_MAX - kSealOverhead ? *size + kSealOverhead : UINT64_MAX;
  auto read = read_file_into(path(id), room.sealed, longest);
  if (!read) {
    if (size && read.error() == std::errc::file_too_large)
      return std::unexpected(VaultError::cannot_open());
    return std::unexpected(io_error(read.error()));
  }
  auto opened = open_into(key_, room.sealed, as_bytes(id), room.plain);
  if (!opened) return opened;
  // An earlier copy of an object's file still opens under its id; when its length differs
  // from the one the index recorded at the last write, it is not the object the index lists.
  if (size && *size != room.plain.size()) {
    wipe(room.plain);
    return std::unexpected(VaultError::cannot_open());
  }
  return {};
}

const Json* Vault::listed_entry(std::string_view id) const {
  auto objs = index_->find("objects");
  if (objs == index_->end() || !objs->is_object()) return nullptr;
  auto entry = objs->find(std::string(id));
  return entry == objs->end() ? nullptr : &*entry;
}

std::optional<std::uint64_t> Vault::listed_size(std::string_view id) const {
  const Json* entry = listed_entry(id);
  if (entry == nullptr || !entry->is_object()) return std::nullopt;
  auto size = entry->find("size");
  if (size == entry->end() || !size->is_number_unsigned()) return std::nullopt;
  return size->get<std::uint64_t>();
}

bool Vault::lists(std::string_view id, std::string_view kind) const {
  const Json* entry = listed_entry(id);
  return entry != nullptr && of_kind(*entry, kind);
}

std::vector<std::pair<std::string, Json>> Vault::items(std::optional<std::string_view> kind) const {
  std::vector<std::pair<std::string, Json>> out;
  auto objs = index_->find("objects");
  if (objs == index_->end() || !objs->is_object()) return out;
  // The index object keeps its members in ascending byte order of the ids.
  for (auto it = objs->begin(); it != objs->end(); ++it) {
    if (kind && !of_kind(it.value(), *kind)) continue;
    out.emplace_back(it.key(), it.value());
  }
  return out;
}

std::vector<std::string> Vault::ids(std::string_view kind) const {
  std::vector<std::string> out;
  auto objs = index_->find("objects");
  if (objs == index_->end() || !objs->is_object()) return out;
  for (auto it = objs->begin(); it != objs->end(); ++it)
    if (of_kind(it.value(), kind)) out.push_back(it.key());
  return out;
}

Vault Vault::reader(std::function<bool()> stopped) const {
  Vault copy(folder_, *Key::from(key_.view()), Json(), FolderLock(), RecordsLock());
  copy.index_ = index_;
  copy.stopped_ = std::move(stopped);
  return copy;
}

std::expected<Key, VaultError> Vault::add_keychain_slot() {
  auto header = Vault::header(folder_);
  if (!header) return std::unexpected(header.error());
  Key device_key = Key::random();
  header->keychain_wrapped_key =
      base64::encode(seal(device_key, key_.view(), as_bytes(kDeviceSlotLabel)));
  std::string text = write_header(*header);
  if (auto w = write_atomic(folder_ / kHeaderFile, as_bytes(text)); !w)
    return std::unexpected(io_error(w.error()));  // device_key is wiped as it goes
  return device_key;
}

std::expected<void, VaultError> Vault::remove_keychain_slot() {
  auto header = Vault::header(folder_);
  if (!header) return std::unexpected(header.error());
  header->keychain_wrapped_key.reset();
  std::string text = write_header(*header);
  if (auto w = write_atomic(folder_ / kHeaderFile, as_bytes(text)); !w)
    return std::unexpected(io_error(w.error()));
  return {};
}

}  // namespace vault_core::vault
