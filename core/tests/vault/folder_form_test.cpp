// The records folder as another program reads and writes it from the format alone: the header,
// the key slot, the index named by the digest of its label and the data key, and each record at
// objects/{id}.enc sealed with its id. After many saves every record is there at its own name
// at the length the index lists, and the index holds "objects" alone; a record that such a
// program replaces (over its file, then a new index) is what Corvelle reads back.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <set>
#include <string>

#include "base/base64.h"
#include "base/json.h"
#include "vault_test_util.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

std::string sha256_hex(ByteView bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// What a reader built from the format alone finds in a folder.
struct ReadByFormat {
  Key key;
  std::string index_id;
  json::Value index;
  std::map<std::string, std::string> records;  // by id, each read from objects/{id}.enc
};

ReadByFormat read_by_format(const fs::path& folder, std::string_view passphrase) {
  ReadByFormat out;
  const json::Value header = json::parse(read_text(folder / "VAULT")).value();
  const KdfParams params{header["kdf_params"]["n"].get<std::uint64_t>(), header["kdf_params"]["r"].get<std::uint32_t>(),
                         header["kdf_params"]["p"].get<std::uint32_t>()};
  const Key kek_key =
      kek(passphrase, base64::decode(header["salt"].get<std::string>()).value(), params).value();
  const Bytes data_key = open(kek_key, base64::decode(header["wrapped_key"].get<std::string>()).value(),
                              as_bytes(kPassphraseSlotLabel))
                             .value();
  out.key = *Key::from(data_key);
  Bytes labelled = to_bytes(kIndexLabel);
  labelled.insert(labelled.end(), data_key.begin(), data_key.end());
  out.index_id = sha256_hex(labelled).substr(0, 32);
  const Bytes index = open(out.key, to_bytes(read_text(folder / "objects" / (out.index_id + ".enc"))),
                           as_bytes(kIndexLabel))
                          .value();
  out.index = json::parse(as_text(index)).value();
  // Compact, members in ascending order: the text is exactly what writing it back gives.
  EXPECT_EQ(json::dump(out.index), as_text(index));
  for (const auto& [id, meta] : out.index["objects"].items()) {
    auto plain = open(out.key, to_bytes(read_text(folder / "objects" / (id + ".enc"))), as_bytes(id));
    EXPECT_TRUE(plain.has_value()) << id;
    if (!plain) continue;
    EXPECT_EQ(plain->size(), meta["size"].get<std::uint64_t>()) << id;
    out.records[id] = as_text(*plain);
  }
  return out;
}

std::set<std::string> folder_entries(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(FolderForm, AfterManySavesEveryRecordIsAtItsIdAndTheIndexHoldsObjectsAlone) {
  TempFolder tmp;
  std::map<std::string, std::string> expected;
  {
    auto v = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
    Vault::Batch batch(v);
    const std::string file = batch.put("statement-file", "card.csv", as_bytes("a,b\n"), nullptr).value();
    const std::string statement = batch.put("statement", "card.csv", as_bytes("rows"), json::Value{{"file", file}}).value();
    ASSERT_TRUE(batch.commit());
    const std::string plan = v.put("budget", "budget", as_bytes("plan 0"), nullptr).value();
    for (int i = 1; i <= 6; ++i)
      ASSERT_TRUE(v.replace(plan, as_bytes("plan " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '!')), nullptr));
    ASSERT_TRUE(v.replace(statement, as_bytes("rows, with balances"), json::Value{{"balances_entered", true}}));
    expected = {{file, "a,b\n"}, {statement, "rows, with balances"}, {plan, "plan 6!!!!!!"}};
  }
  const ReadByFormat read = read_by_format(tmp.path(), "pass");
  EXPECT_EQ(read.records, expected);
  EXPECT_EQ(read.index.size(), 1u);
  std::set<std::string> files{read.index_id + ".enc"};
  for (const auto& [id, text] : expected) files.insert(id + ".enc");
  EXPECT_EQ(folder_entries(tmp / "objects"), files);
  EXPECT_EQ(folder_entries(tmp.path()), (std::set<std::string>{"VAULT", "VAULT.lock", "objects"}));
}

TEST(FolderForm, ARecordReplacedByAnotherProgramReadsBack) {
  TempFolder tmp;
  std::string plan, other;
  {
    auto v = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
    plan = v.put("budget", "budget", as_bytes("plan 0"), nullptr).value();
    other = v.put("profiles", "profiles", as_bytes("profiles"), nullptr).value();
    ASSERT_TRUE(v.replace(plan, as_bytes("plan 1"), nullptr));
  }
  // The other program's replace: the record's file over its temporary file, then a new index.
  ReadByFormat read = read_by_format(tmp.path(), "pass");
  const std::string content = "plan written elsewhere";
  const fs::path file = tmp / "objects" / (plan + ".enc");
  write_text(temporary_path(file), as_text(seal(read.key, as_bytes(content), as_bytes(plan))));
  fs::rename(temporary_path(file), file);
  read.index["objects"][plan]["size"] = content.size();
  const fs::path index_file = tmp / "objects" / (read.index_id + ".enc");
  write_text(temporary_path(index_file),
             as_text(seal(read.key, as_bytes(json::dump(read.index)), as_bytes(kIndexLabel))));
  fs::rename(temporary_path(index_file), index_file);

  auto v = Vault::unlock(tmp.path(), "pass");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(as_text(v->get(plan).value()), content);
  EXPECT_EQ(as_text(v->get(other).value()), "profiles");
  EXPECT_EQ(v->items("budget").at(0).second["size"], content.size());
  EXPECT_EQ(folder_entries(tmp / "objects"),
            (std::set<std::string>{read.index_id + ".enc", plan + ".enc", other + ".enc"}));
  // And Corvelle's next save of it is what the other program reads.
  ASSERT_TRUE(v->replace(plan, as_bytes("plan 2"), nullptr));
  EXPECT_EQ(read_by_format(tmp.path(), "pass").records.at(plan), "plan 2");
}

}  // namespace
}  // namespace vault_core::vault
