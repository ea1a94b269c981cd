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
#include "vault/bounds.h"
#include "vault/earlier_form.h"
#include "vault/files.h"
#include "vault/journal.h"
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

VaultError in_the_way(const fs::path& path) { return VaultError::in_the_way(decode_lossy(path.native())); }

// A write into `folder` that failed: a folder standing where the file goes, or anything but a
// folder in place of "objects" (the writes in it fail as not a folder, or as missing through a
// link to nothing), is named, so the user knows what to move; anything else is the system's
// error.
VaultError write_error(const fs::path& folder, std::error_code ec) {
  if (ec == std::errc::is_a_directory || ec == std::errc::not_a_directory ||
      ec == std::errc::no_such_file_or_directory)
    if (auto found = entry_in_the_way(folder)) return in_the_way(*found);
  return io_error(ec);
}

// A read or write of `file`, one of the program's own names, that failed: what stands there
// when it is not what the program keeps there is named, so the user knows what to move;
// otherwise the system's error.
VaultError error_at(const fs::path& file, Kept kept, std::error_code ec) {
  if (stands_in_the_way(file, kept)) return in_the_way(file);
  return io_error(ec);
}

// What the program never writes (bounds.h), refused before anything is written.
std::expected<void, VaultError> check_length(std::size_t sealed_length, std::uint64_t longest) {
  if (sealed_length > longest) return std::unexpected(io_error(std::make_error_code(std::errc::file_too_large)));
  return {};
}

Json& objects_of(Json& index) {
  Json& objs = index["objects"];
  if (!objs.is_object()) objs = Json::object();
  return objs;
}

// Sets the index entry of a just-written object: {kind, name, size} and meta's members.
void set_entry(Json& index, std::string_view id, std::string_view kind, std::string_view name,
               std::size_t size, const Json& meta) {
  Json entry = {{"kind", kind}, {"name", name}, {"size", static_cast<std::uint64_t>(size)}};
  if (meta.is_object())
    for (auto it = meta.begin(); it != meta.end(); ++it) entry[it.key()] = it.value();
  objects_of(index)[std::string(id)] = std::move(entry);
}

// How the index is named when it is damaged.
constexpr std::string_view kIndexWords = "the list of your records";

// The longest file that is read as a record the index lists at `size` bytes: a record put back
// by a sync tool beside an older index may differ in length from what that index says, so only
// a file far longer than the record can be (planted, or damaged), or longer than any record, is
// refused by its length before any of it is read.
std::uint64_t longest_sealed(std::uint64_t size) {
  constexpr std::uint64_t kSlack = 16u << 20;
  if (size > kLargestRecord) return kLargestRecord;
  const std::uint64_t sealed = size + kSealOverhead;
  return std::min(sealed + std::max(sealed, kSlack), kLargestRecord);
}

// Whether an index entry is an object of `kind`.
bool of_kind(const Json& entry, std::string_view kind) {
  if (!entry.is_object()) return false;
  const auto k = entry.find("kind");
  return k != entry.end() && k->is_string() && k->get_ref<const std::string&>() == kind;
}

}  // namespace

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
  Bytes bytes;
  if (!read_file_into(folder / kHeaderFile, bytes, kLongestHeader)) return std::unexpected(VaultError::no_records());
  return read_header(as_text(bytes));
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
  // Taken before the index is read, so no other vault can change the folder between this
  // one's finishing a change cut short and its reading the index.
  const fs::path objects = folder / "objects";
  FolderLock lock = FolderLock::take(objects, FolderLock::Mode::exclusive, false);
  // Nothing else has the folder open: a change committed and cut short is finished (its index
  // may be among its renames), and temporary files are removed.
  if (lock.held())
    finish_changes_cut_short(folder, id + ".enc", *key);
  // Said once here, rather than as a failure of every save.
  if (auto found = entry_in_the_way(folder)) return std::unexpected(in_the_way(*found));
  const fs::path index_file = objects / (id + ".enc");
  // Only the index file itself belongs at its name: a folder, a FIFO or a link to nothing cannot
  // be read, and a link even to a file would fail every save, which starts from the index at its
  // very name, never read through a link (journal.h). It is named now instead.
  if (stands_in_the_way(index_file, Kept::file_itself)) return std::unexpected(in_the_way(index_file));
  auto sealed = read_file(index_file, kLongestIndex);
  if (!sealed) {
    // No index this program writes is that long: it is not read.
    if (sealed.error() == std::errc::file_too_large) return std::unexpected(VaultError::damaged(std::string(kIndexWords)));
    return std::unexpected(error_at(index_file, Kept::file_itself, sealed.error()));
  }
  // The key slot opened, so the key is right: an index that is there but does not open is a
  // fault of the records, never to be told as a wrong passphrase.
  auto plain = open(*key, *sealed, as_bytes(kIndexLabel));
  if (!plain) return std::unexpected(VaultError::damaged(std::string(kIndexWords)));
  auto index = json::parse(as_text(*plain));
  wipe(*plain);
  if (!index) return std::unexpected(VaultError::bad_data(index.error().text()));
  if (!index->is_object()) return std::unexpected(VaultError::bad_data("index"));
  if (is_earlier_form(*index)) {
    // Rewritten only by the one that may change every file; another vault open on it in this
    // process would be reading the files it renames.
    if (!lock.held()) return std::unexpected(io_error(std::make_error_code(std::errc::device_or_resource_busy)));
    auto today = rewrite_earlier_form(folder, *key, id, *index);
    wipe(*index);
    if (!today) return std::unexpected(today.error());
    *index = std::move(*today);
  }
  if (lock.held()) lock.share();
  else lock = FolderLock::take(objects, FolderLock::Mode::shared, true);
  // A folder made before its files were kept private is narrowed now (best effort).
  for (const fs::path& f : {folder, objects}) (void)make_folder_private(f);
  remove_abandoned_staging(folder);
  return Vault(folder, std::move(*key), std::move(*index), std::move(lock), std::move(records_lock));
}

fs::path Vault::path(std::string_view id) const {
  return folder_ / "objects" / (std::string(id) + ".enc");
}

std::expected<void, VaultError> Vault::save_index() {
  std::string text = json::dump(*index_);
  Bytes sealed = seal(key_, as_bytes(text), as_bytes(kIndexLabel));
  wipe(text);
  if (auto ok = check_length(sealed.size(), kLongestIndex); !ok) return ok;
  if (auto w = write_atomic(path(index_id_), sealed); !w) return std::unexpected(write_error(folder_, w.error()));
  return {};
}

std::expected<void, VaultError> Vault::write_object(std::string_view id, ByteView bytes,
                                                   bool flush_folder) {
  if (auto ok = check_length(bytes.size() + kSealOverhead, kLargestRecord); !ok) return ok;
  Bytes sealed = seal(key_, bytes, as_bytes(id));
  if (auto w = write_atomic(path(id), sealed, flush_folder); !w)
    return std::unexpected(write_error(folder_, w.error()));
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

Vault::Batch::Batch(Vault& vault) : vault_(vault), next_(*vault.index_) {}

Vault::Batch::~Batch() {
  if (open_) discard();
}

void Vault::Batch::discard() {
  open_ = false;
  // Nothing refers to these files: they go quietly, and whatever stays behind is a temporary
  // file that the next opening removes.
  const fs::path objects = vault_.folder_ / "objects";
  for (const Written& w : written_) ::unlink(temporary_path(objects / (w.id + ".enc")).c_str());
  ::unlink(temporary_path(objects / (vault_.index_id_ + ".enc")).c_str());
  ::unlink((vault_.folder_ / kJournalTemporaryFile).c_str());
  written_.clear();
}

std::expected<void, VaultError> Vault::finish_committed_change() {
  if (unfinished_.empty()) return {};
  if (auto done = carry_out(folder_, unfinished_); !done) {
    // Something put at a name of the change since its files were written: named, and the change
    // is finished by the next save once it is moved out (or by the next opening).
    for (const Move& m : unfinished_) {
      const fs::path to = folder_ / "objects" / m.to;
      if (stands_in_the_way(to, &m == &unfinished_.back() ? Kept::file_itself : Kept::file))
        return std::unexpected(in_the_way(to));
    }
    return std::unexpected(write_error(folder_, done.error()));
  }
  unfinished_.clear();
  return {};
}

std::expected<void, VaultError> Vault::Batch::write(std::string_view id, ByteView bytes) {
  if (!open_) return std::unexpected(VaultError::bad_data("batch already committed"));
  // This batch's temporary files would take the places of the unfinished change's.
  if (auto finished = vault_.finish_committed_change(); !finished) return finished;
  const fs::path file = vault_.folder_ / "objects" / (std::string(id) + ".enc");
  if (auto ok = check_length(bytes.size() + kSealOverhead, kLargestRecord); !ok) return ok;
  // What stands at the record's own name and is not a record's file (a folder, a FIFO, a link
  // to anything but a file) is named before anything is written, rather than met by the commit.
  if (stands_in_the_way(file, Kept::file)) return std::unexpected(in_the_way(file));
  const Bytes sealed = seal(vault_.key_, bytes, as_bytes(id));
  if (auto w = write_temporary(temporary_path(file), sealed); !w) {
    // A temporary file that is not whole may have taken the place of one this batch wrote: the
    // batch can no longer be committed.
    discard();
    return std::unexpected(write_error(vault_.folder_, w.error()));
  }
  // A second content for the same id in one batch replaces the first.
  FileMark mark{digest_of(sealed), sealed.size()};
  auto found = std::find_if(written_.begin(), written_.end(), [&](const Written& w) { return w.id == id; });
  if (found == written_.end()) written_.push_back({std::string(id), std::move(mark)});
  else found->mark = std::move(mark);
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
  if (auto finished = vault_.finish_committed_change(); !finished) {
    discard();
    return finished;
  }
  const fs::path objects = vault_.folder_ / "objects";
  std::vector<Move> moves;
  moves.reserve(written_.size() + 1);
  for (const Written& w : written_) moves.push_back({w.id + ".enc.tmp", w.id + ".enc", w.mark.digest, w.mark.length});
  // The index is renamed last: until it is, every reader of the disk still finds the records
  // the committed index lists, and its temporary file tells an opening the change is unfinished.
  const std::string index_name = vault_.index_id_ + ".enc";
  if (stands_in_the_way(objects / index_name, Kept::file_itself)) {
    discard();
    return std::unexpected(in_the_way(objects / index_name));
  }
  {
    std::string text = json::dump(next_);
    const Bytes sealed = seal(vault_.key_, as_bytes(text), as_bytes(kIndexLabel));
    wipe(text);
    auto w = check_length(sealed.size(), kLongestIndex);
    if (w) {
      if (auto written = write_temporary(objects / (index_name + ".tmp"), sealed); !written)
        w = std::unexpected(write_error(vault_.folder_, written.error()));
    }
    if (!w) {
      discard();
      return w;
    }
    moves.push_back({index_name + ".tmp", index_name, digest_of(sealed), sealed.size()});
  }
  // The index in place, which the change starts from: the next opening finishes the change
  // only while it is still there (no other writer changes it while this vault is open, and a
  // change left unfinished in this session has just been finished).
  auto start = start_of(objects / index_name);
  if (!start) {
    discard();
    return std::unexpected(error_at(objects / index_name, Kept::file_itself, start.error()));
  }
  // The temporary files' names reach the disk before the journal that names them.
  auto committed = sync_folder(objects);
  if (committed) committed = write_journal(vault_.folder_, vault_.key_, *start, moves);
  if (!committed) {
    discard();
    return std::unexpected(write_error(vault_.folder_, committed.error()));
  }
  // Committed: the journal is in place, and the next opening finishes what is not done here.
  open_ = false;
  written_.clear();
  vault_.index_ = std::make_shared<const Json>(std::move(next_));
  vault_.unfinished_ = std::move(moves);
  return vault_.finish_committed_change();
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
  const std::optional<std::uint64_t> size = listed_size(id);
  fs::path file = path(id);
  // A committed change whose renames failed part-way: its contents are read where they are.
  for (const Move& m : unfinished_) {
    if (m.to.size() != id.size() + 4 || !m.to.starts_with(id)) continue;
    std::error_code ec;
    if (fs::symlink_status(folder_ / "objects" / m.from, ec).type() == fs::file_type::regular)
      file = folder_ / "objects" / m.from;
    break;
  }
  auto read = read_file_into(file, room.sealed, size ? longest_sealed(*size) : kLargestRecord);
  if (!read) {
    if (read.error() == std::errc::file_too_large)
      return std::unexpected(VaultError::cannot_open());
    return std::unexpected(error_at(file, Kept::file, read.error()));
  }
  return open_into(key_, room.sealed, as_bytes(id), room.plain);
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
    return std::unexpected(write_error(folder_, w.error()));  // device_key is wiped as it goes
  return device_key;
}

std::expected<void, VaultError> Vault::remove_keychain_slot() {
  auto header = Vault::header(folder_);
  if (!header) return std::unexpected(header.error());
  header->keychain_wrapped_key.reset();
  std::string text = write_header(*header);
  if (auto w = write_atomic(folder_ / kHeaderFile, as_bytes(text)); !w)
    return std::unexpected(write_error(folder_, w.error()));
  return {};
}

}  // namespace vault_core::vault
