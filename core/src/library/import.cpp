#include "library/import.h"

#include <openssl/evp.h>

#include <algorithm>

#include "base/strings.h"
#include "csvimport/parse_csv.h"
#include "ofx/parse_ofx.h"
#include "statement/accounts.h"

namespace vault_core::library {

namespace {

constexpr std::string_view kFileKind = "statement-file";
constexpr std::string_view kStatementKind = "statement";
constexpr std::string_view kUnreadable = "We couldn't read this one: {}";
// The CSV and OFX readers' own texts come without the lead-in the user reads.
constexpr std::string_view kReaderLeadIn = "we couldn't read this one: ";

std::string extension(std::string_view name) {
  const auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return ext;
}

model::Transaction transaction_of(const csvimport::Row& row, bool with_category) {
  model::Transaction t;
  t.description = row.description;
  if (with_category) t.bank_category = row.bank_category;
  t.amount = row.amount;
  t.date = row.date;
  t.is_check = row.is_check;
  t.statement_number = 1;
  return t;
}

// One export's statement: rows, warnings and kind as read, no account and no opening balance;
// the period falls back to the rows' own first and last dates.
model::Statement statement_of(const std::vector<csvimport::Row>& rows,
                              std::vector<std::string> warnings, model::Kind kind,
                              bool with_category) {
  model::Statement s;
  s.transactions.reserve(rows.size());
  for (const csvimport::Row& r : rows) {
    s.transactions.push_back(transaction_of(r, with_category));
    const Date d = r.date;
    if (!s.period_start || d < *s.period_start) s.period_start = d;
    if (!s.period_end || d > *s.period_end) s.period_end = d;
  }
  s.warnings = std::move(warnings);
  s.kind = kind;
  s.number = 1;
  return s;
}

}  // namespace

std::string sha256_hex(ByteView bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::expected<ReadFile, std::string> read(std::string_view name, ByteView bytes) {
  const std::string ext = extension(name);
  if (ext == "pdf") {
    auto found = statement::parse_pdf_accounts(bytes, 1);
    if (!found) return std::unexpected(fill(kUnreadable, {found.error().message}));
    return ReadFile{"pdf", std::move(*found)};
  }
  if (ext == "csv") {
    auto found = csvimport::parse_csv(as_text(bytes));
    if (!found) return std::unexpected(cat(kReaderLeadIn, found.error().text()));
    std::vector<model::Statement> out;
    out.push_back(statement_of(found->rows, std::move(found->warnings), found->kind, true));
    return ReadFile{"csv", std::move(out)};
  }
  if (ext == "ofx" || ext == "qfx" || ext == "qbo") {
    auto found = ofx::parse_ofx(as_text(bytes));
    if (!found) return std::unexpected(cat(kReaderLeadIn, found.error().text()));
    // A download may bundle several accounts: each statement response becomes a statement.
    std::vector<model::Statement> out;
    for (auto& block : *found) {
      model::Statement s = statement_of(block.rows, std::move(block.warnings), block.kind, false);
      s.closing = block.closing;
      if (block.period_start) s.period_start = block.period_start;
      if (block.period_end) s.period_end = block.period_end;
      out.push_back(std::move(s));
    }
    return ReadFile{"ofx", std::move(out)};
  }
  return std::unexpected(
      fill(kUnreadable, {"only PDF statements and CSV, OFX, QFX or QBO exports can be imported"}));
}

std::expected<std::vector<Summary>, LibraryError> import(vault::Vault& vault,
                                                         std::string_view name, ByteView bytes) {
  const std::string hash = sha256_hex(bytes);
  for (const auto& [id, entry] : vault.items(kFileKind)) {
    auto sha = entry.find("sha256");
    if (sha == entry.end() || !sha->is_string() || sha->get_ref<const std::string&>() != hash)
      continue;
    auto stored_name = entry.find("name");
    return std::unexpected(LibraryError::already_imported(
        stored_name != entry.end() && stored_name->is_string()
            ? stored_name->get<std::string>()
            : std::string()));
  }

  auto found = read(name, bytes);
  if (!found) return std::unexpected(LibraryError::unreadable(std::move(found.error())));

  return store(vault, name, bytes, hash, std::move(*found));
}

std::expected<std::vector<Summary>, LibraryError> store(vault::Vault& vault, std::string_view name,
                                                        ByteView bytes, std::string_view hash,
                                                        ReadFile found) {
  // One commit for the file and all its statements: a file stored without them could never be
  // imported again (its hash is a duplicate), so either all of it is stored or none.
  vault::Vault::Batch batch(vault);
  auto file_id = batch.put(kFileKind, name, bytes, json::Value{{"sha256", std::string(hash)}});
  if (!file_id) return std::unexpected(LibraryError(file_id.error()));

  std::vector<Summary> out;
  out.reserve(found.statements.size());
  for (model::Statement& s : found.statements) {
    StoredStatement stored;
    stored.file_name = std::string(name);
    stored.format = found.format;
    stored.kind = s.kind;
    stored.account = std::move(s.account);
    stored.period_start = s.period_start;
    stored.period_end = s.period_end;
    stored.opening = s.opening;
    stored.closing = s.closing;
    stored.balances_entered = false;
    stored.warnings = std::move(s.warnings);
    stored.rows = StoredStatement::from_model(s.transactions);
    const std::string text = stored.to_text();
    Summary summary = stored.summary("");
    json::Value meta = summary_meta(summary);
    meta["file"] = *file_id;
    auto id = batch.put(kStatementKind, name, as_bytes(text), meta);
    if (!id) return std::unexpected(LibraryError(id.error()));
    summary.id = std::move(*id);
    out.push_back(std::move(summary));
  }
  if (auto done = batch.commit(); !done) return std::unexpected(LibraryError(done.error()));
  return out;
}

}  // namespace vault_core::library
