/*
 * Turns the bytes of one file into stored statement objects and their summaries. The import
 * function compares the hash with the "sha256" of each stored file, has the bytes parsed and hands
 * the result to store, which puts every object into one batch and commits last. A failure at any
 * stage comes back as a LibraryError. store looks for no duplicates itself, so whoever calls it
 * directly must do so first.
 */
#include "library/import.h"

#include <openssl/evp.h>

#include "vault/object_kind.h"

namespace vault_core::library {

std::string sha256_hex(ByteView bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, so the byte 0xa5 gives "a" (10) and then "5".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::expected<std::vector<Summary>, LibraryError> import(vault::Vault& vault,
                                                         std::string_view name, ByteView bytes) {
  const std::string hash = sha256_hex(bytes);
  for (const auto& [id, entry] : vault.items(name_of(vault::ObjectKind::statement_file))) {
    auto sha = entry.find("sha256");
    // The type is tested before get_ref, which throws on a value that is not a string; entries
    // without a usable hash are passed over.
    if (sha == entry.end() || !sha->is_string() || sha->get_ref<const std::string&>() != hash)
      continue;
    auto stored_name = entry.find("name");
    return std::unexpected(LibraryError::already_imported(
        stored_name != entry.end() && stored_name->is_string()
            ? stored_name->get<std::string>()
            : std::string()));
  }

  auto found = readers::read(name, bytes);
  if (!found) return std::unexpected(LibraryError::unreadable(std::move(found.error())));

  return store(vault, name, bytes, hash, std::move(*found));
}

std::expected<std::vector<Summary>, LibraryError> store(vault::Vault& vault, std::string_view name,
                                                        ByteView bytes, std::string_view hash,
                                                        readers::ReadFile found) {
  // One commit for the file and all its statements: a file stored without them could never be
  // imported again (its hash is a duplicate), so either all of it is stored or none.
  vault::Vault::Batch batch(vault);
  // Put first because each statement's metadata below needs this id.
  auto file_id = batch.put(name_of(vault::ObjectKind::statement_file), name, bytes,
                           json::Value{{"sha256", std::string(hash)}});
  if (!file_id) return std::unexpected(LibraryError(file_id.error()));

  std::vector<Summary> out;
  out.reserve(found.statements.size());
  for (model::Statement& s : found.statements) {
    StoredStatement stored;
    stored.file_name = std::string(name);
    stored.format = found.format;
    stored.kind = s.kind;
    // found was passed by value, so its texts can be moved out instead of copied.
    stored.account = std::move(s.account);
    stored.period_start = s.period_start;
    stored.period_end = s.period_end;
    stored.opening = s.opening;
    stored.closing = s.closing;
    stored.balances_entered = false;
    stored.warnings = std::move(s.warnings);
    stored.rows = StoredStatement::from_model(s.transactions);
    const std::string text = stored.to_text();
    // The statement's id exists only once put has answered, so the summary and the metadata are
    // built without it and the summary gets it afterwards.
    Summary summary = stored.summary("");
    json::Value meta = summary_meta(summary);
    meta["file"] = *file_id;
    auto id = batch.put(name_of(vault::ObjectKind::statement), name, as_bytes(text), meta);
    if (!id) return std::unexpected(LibraryError(id.error()));
    summary.id = std::move(*id);
    out.push_back(std::move(summary));
  }
  // The summaries are handed out only after the commit succeeded.
  if (auto done = batch.commit(); !done) return std::unexpected(LibraryError(done.error()));
  return out;
}

}  // namespace vault_core::library
