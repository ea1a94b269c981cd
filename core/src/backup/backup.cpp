#include "backup/backup.h"

#include <vector>

#include "backup/reading.h"
#include "base/base64.h"
#include "vault/random.h"
#include "vault/seal.h"

namespace vault_core::backup {
namespace {

using vault::Json;
using vault::Key;
using vault::Vault;
using vault::VaultError;

std::string json_string(std::string_view text) { return json::dump(json::Value(std::string(text))); }

}  // namespace

bool is_set_up(const Vault& vault) { return !vault.items(kBackupKeyKind).empty(); }

std::expected<std::string, BackupError> set_up(Vault& vault) {
  return set_up_with(vault, vault::kDefaultKdf);
}

std::expected<std::string, BackupError> set_up_with(Vault& vault, const vault::KdfParams& params) {
  if (is_set_up(vault)) return std::unexpected(BackupError::already_set_up());
  std::string code = new_recovery_code();
  Bytes salt = vault::random_bytes(16);
  auto key = derive(code, salt, params);
  if (!key) return std::unexpected(key.error());
  // The StoredKey text, members in its declared order, is put together here rather than by
  // the record writer: the writer's temporary values would free copies of the key's Base64
  // without wiping them.
  std::string key_text = base64::encode(key->view());
  std::string bytes;
  vault::append_secret(bytes, "{\"salt\":");
  vault::append_secret(bytes, json_string(base64::encode(salt)));
  vault::append_secret(bytes, ",\"key\":\"");
  vault::append_secret(bytes, key_text);
  vault::append_secret(bytes, "\",\"params\":");
  vault::append_secret(bytes, json::to_text(params));
  vault::append_secret(bytes, "}");
  vault::wipe_text(key_text);
  auto put = vault.put(kBackupKeyKind, kBackupKeyKind, as_bytes(bytes), Json::object());
  vault::wipe_text(bytes);
  if (!put) return std::unexpected(BackupError(put.error()));
  return code;
}

std::expected<Bytes, BackupError> make_backup(const Vault& vault) {
  auto keys = vault.items(kBackupKeyKind);
  if (keys.empty()) return std::unexpected(BackupError::not_set_up());
  auto stored_bytes = vault.get(keys.front().first);
  if (!stored_bytes) return std::unexpected(BackupError(stored_bytes.error()));
  auto stored = json::read_text<StoredKey>(as_text(*stored_bytes));
  vault::wipe(*stored_bytes);
  if (!stored) return std::unexpected(BackupError(VaultError::bad_data(stored.error().text())));
  auto raw_key = base64::decode(stored->key);
  vault::wipe_text(stored->key);
  if (!raw_key) return std::unexpected(BackupError::not_set_up());
  auto key = Key::from(*raw_key);
  vault::wipe(*raw_key);
  if (!key) return std::unexpected(BackupError::not_set_up());

  // The payload is built as text: entries in ascending id order (the order items gives),
  // members data, id, meta. Every buffer that held a record's plaintext or its Base64 is wiped
  // as soon as it is done with, on the failing paths too.
  auto all = vault.items();
  std::string payload;
  struct Wiped {
    std::string& text;
    ~Wiped() { vault::wipe_text(text); }
  } wiped{payload};
  std::size_t expected = 16;
  for (const auto& [id, meta] : all) {
    auto size = meta.is_object() ? meta.find("size") : meta.end();
    if (size != meta.end() && size->is_number_unsigned())
      expected += (size->get<std::uint64_t>() + 2) / 3 * 4 + 160;
  }
  payload.reserve(expected);
  vault::append_secret(payload, "{\"objects\":[");
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto data = vault.get(all[i].first);
    if (!data) return std::unexpected(BackupError(data.error()));
    std::string text = base64::encode(*data);
    vault::wipe(*data);
    if (i > 0) vault::append_secret(payload, ",");
    vault::append_secret(payload, "{\"data\":\"");
    vault::append_secret(payload, text);
    vault::wipe_text(text);
    vault::append_secret(payload, "\",\"id\":");
    vault::append_secret(payload, json_string(all[i].first));
    vault::append_secret(payload, ",\"meta\":");
    vault::append_secret(payload, json::dump(all[i].second));
    vault::append_secret(payload, "}");
  }
  vault::append_secret(payload, "]}");

  BackupHeader header{1, "scrypt", stored->params, stored->salt, all.size()};
  std::string line = json::to_text(header);
  Bytes sealed = vault::seal(*key, as_bytes(payload), as_bytes(line));

  Bytes out;
  out.reserve(kBackupMagic.size() + line.size() + 1 + sealed.size());
  out.insert(out.end(), kBackupMagic.begin(), kBackupMagic.end());
  out.insert(out.end(), line.begin(), line.end());
  out.push_back('\n');
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

std::expected<Vault, BackupError> restore_with(ByteView bytes, std::string_view code,
                                               const std::filesystem::path& folder,
                                               std::string_view passphrase,
                                               const vault::KdfParams& params) {
  auto payload = open_payload(bytes, code);
  if (!payload) return std::unexpected(payload.error());
  // Records already there are refused before anything else is examined or written.
  if (Vault::has_records(folder)) return std::unexpected(BackupError(VaultError::already_exists()));
  // Every entry is checked and decoded before the first byte is written, so a damaged entry
  // can never leave a folder holding part of the records.
  auto entries = read_entries(*payload);
  if (!entries) return std::unexpected(entries.error());
  auto restored = Vault::create_filled(folder, passphrase, params, entries->objects);
  if (!restored) return std::unexpected(BackupError(restored.error()));
  return std::move(*restored);
}

}  // namespace vault_core::backup
