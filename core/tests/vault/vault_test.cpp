#include "vault/vault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "base/base64.h"
#include "vault/files.h"
#include "vault/seal.h"
#include "vault_test_util.h"
#include "write_faults.h"

namespace vault_core::vault {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

std::string error_text(const auto& result) {
  return result.has_value() ? std::string("(no error)") : result.error().text();
}

// ---- the header file ----------------------------------------------------------------------

std::string expected_header(const Header& h, bool with_slot) {
  std::string out = "{\n  \"format\": 1,\n  \"kdf\": \"scrypt\",\n  \"kdf_params\": {\n    \"n\": 1024,\n"
                    "    \"r\": 1,\n    \"p\": 1\n  },\n  \"salt\": \"" + h.salt +
                    "\",\n  \"wrapped_key\": \"" + h.wrapped_key + "\",\n  \"cipher\": \"AES-256-GCM\"";
  if (with_slot) out += ",\n  \"keychain_wrapped_key\": \"" + *h.keychain_wrapped_key + "\"";
  return out + "\n}";
}

TEST(Header, ExactFormAfterCreateAddAndRemoveSlot) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value()) << error_text(v);
  auto h = Vault::header(tmp.path()).value();
  EXPECT_EQ(h.salt.size(), 24u);
  EXPECT_EQ(h.wrapped_key.size(), 88u);
  EXPECT_FALSE(h.keychain_wrapped_key.has_value());
  EXPECT_EQ(read_text(tmp / "VAULT"), expected_header(h, false));

  ASSERT_TRUE(v->add_keychain_slot().has_value());
  auto with = Vault::header(tmp.path()).value();
  ASSERT_TRUE(with.keychain_wrapped_key.has_value());
  EXPECT_EQ(with.keychain_wrapped_key->size(), 88u);
  EXPECT_EQ(with.salt, h.salt);
  EXPECT_EQ(read_text(tmp / "VAULT"), expected_header(with, true));

  ASSERT_TRUE(v->remove_keychain_slot().has_value());
  EXPECT_EQ(read_text(tmp / "VAULT"), expected_header(h, false));
  EXPECT_FALSE(fs::exists(tmp / "VAULT.enc.tmp"));
}

TEST(Header, ReadingChecksAndTolerates) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  const std::string good = read_text(tmp / "VAULT");
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    std::string error;  // empty: reads; ends with '*': a prefix
  };
  const Case cases[] = {
      {with("\"cipher\": \"AES-256-GCM\"", "\"cipher\": \"ChaCha\""), ""},
      {with("\"format\": 1,", "\"format\": 1, \"zeta\": [1, {\"x\": 2}],"), ""},
      {with("\"cipher\": \"AES-256-GCM\"", "\"cipher\": \"AES-256-GCM\", \"keychain_wrapped_key\": null"), ""},
      {with("\"format\": 1,", "\"format\": 2,"), "unknown records format"},
      {with("\"kdf\": \"scrypt\"", "\"kdf\": \"Scrypt\""), "unknown records format"},
      {with("\"n\": 1024", "\"n\": 3"), ""},  // read; refused only when a key is derived
      {with("\"format\": 1,", ""), "bad data: missing field `format` at line *"},
      {with("  \"salt\"", "  \"zalt\""), "bad data: missing field `salt` at line *"},
      {with("\"format\": 1,", "\"format\": 1, \"format\": 1,"), "bad data: duplicate field `format`*"},
      {with("\"format\": 1,", "\"format\": \"1\","), "bad data: invalid type: string \"1\", expected u64*"},
      {with("\"r\": 1,", "\"r\": 4294967296,"), "bad data: invalid value: *"},
      {with("\"salt\": ", "\"salt\": 5, \"x\": "), "bad data: invalid type: integer `5`*"},
      {good.substr(0, good.size() - 1), "bad data: *"},
      {"[1, \"scrypt\"]", "bad data: invalid length 2, expected struct Header with 7 elements*"},
      {"5", "bad data: invalid type: integer `5`, expected struct Header at line 1 column 1"},
      {"", "bad data: *"},
  };
  for (const auto& c : cases) {
    write_text(tmp / "VAULT", c.text);
    auto h = Vault::header(tmp.path());
    if (c.error.empty()) {
      EXPECT_TRUE(h.has_value()) << c.text << "\n" << error_text(h);
    } else if (c.error.back() == '*') {
      EXPECT_EQ(error_text(h).substr(0, c.error.size() - 1), c.error.substr(0, c.error.size() - 1))
          << c.text;
    } else {
      EXPECT_EQ(error_text(h), c.error) << c.text;
    }
  }
}

TEST(Header, UnknownMemberIsDroppedAtTheNextSlotChange) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  std::string text = read_text(tmp / "VAULT");
  write_text(tmp / "VAULT", text.substr(0, text.size() - 2) + ",\n  \"note\": \"kept?\"\n}");
  ASSERT_TRUE(v->remove_keychain_slot().has_value());
  EXPECT_EQ(read_text(tmp / "VAULT"), text);
}

TEST(Header, MissingOrNotAFileIsNoRecords) {
  TempFolder tmp;
  EXPECT_EQ(error_text(Vault::header(tmp.path())), "no records here");
  EXPECT_EQ(error_text(Vault::unlock(tmp / "absent", "pass")), "no records here");
  fs::create_directory(tmp / "VAULT");
  EXPECT_EQ(error_text(Vault::header(tmp.path())), "no records here");
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "no records here");
}

// ---- creating and unlocking -----------------------------------------------------------------

TEST(Vault, CreateMakesMissingFoldersAndRefusesExistingRecords) {
  TempFolder tmp;
  fs::path folder = tmp / "a/b/records";
  auto v = Vault::create_with(folder, "pass", kTestKdf);
  ASSERT_TRUE(v.has_value()) << error_text(v);
  EXPECT_TRUE(v->items().empty());
  EXPECT_TRUE(fs::is_regular_file(folder / "VAULT"));
  EXPECT_TRUE(fs::is_regular_file(v->path(v->index_id())));

  std::string before = read_text(folder / "VAULT");
  auto again = Vault::create_with(folder, "other", kTestKdf);
  EXPECT_EQ(error_text(again), "records already exist here");
  EXPECT_EQ(read_text(folder / "VAULT"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "objects"), {}), 1);

  // "VAULT" as anything at all counts as existing records.
  fs::create_directory(tmp / "dir-vault");
  fs::create_directory(tmp / "dir-vault/VAULT");
  EXPECT_EQ(error_text(Vault::create_with(tmp / "dir-vault", "p", kTestKdf)),
            "records already exist here");
}

TEST(Vault, CreateRefusesUnusableParameters) {
  TempFolder tmp;
  EXPECT_EQ(error_text(Vault::create_with(tmp / "r", "pass", {1024, 1, 5})), "unknown records format");
  EXPECT_FALSE(fs::exists(tmp / "r/VAULT"));
}

TEST(Vault, InterruptedCreationCanRunAgain) {
  // What a creation cut short leaves before its header is renamed into place: the folders, an
  // index under a key that is now lost, and perhaps a partial temporary header.
  TempFolder tmp;
  fs::create_directories(tmp / "objects");
  write_text(tmp / "objects/00112233445566778899aabbccddeeff.enc", "KDQ1 index of a lost key");
  write_text(tmp / "VAULT.enc.tmp", "{\n  \"format\": 1,\n  \"kd");
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "no records here");
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value()) << error_text(v);
  auto id = v->put("statement", "s", as_bytes("rows"), nullptr).value();
  auto back = Vault::unlock(tmp.path(), "pass");
  ASSERT_TRUE(back.has_value()) << error_text(back);
  EXPECT_EQ(as_text(back->get(id).value()), "rows");
  EXPECT_FALSE(fs::exists(tmp / "VAULT.enc.tmp"));
}

TEST(Vault, UnlockWithPassphraseAndDeviceKey) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "correct horse", kTestKdf);
  ASSERT_TRUE(v.has_value());
  auto id = v->put("statement", "march.pdf", as_bytes("%PDF"), nullptr).value();

  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "wrong horse")), kCannotOpen);
  EXPECT_EQ(error_text(Vault::unlock_with_device_key(tmp.path(), Bytes(32, 1))), kCannotOpen);

  Key first = v->add_keychain_slot().value();
  std::string index_id = v->index_id();
  auto by_device = Vault::unlock_with_device_key(tmp.path(), first.view());
  ASSERT_TRUE(by_device.has_value()) << error_text(by_device);
  EXPECT_EQ(by_device->index_id(), index_id);
  EXPECT_EQ(as_text(by_device->get(id).value()), "%PDF");

  Key second = v->add_keychain_slot().value();
  EXPECT_EQ(error_text(Vault::unlock_with_device_key(tmp.path(), first.view())), kCannotOpen);
  EXPECT_TRUE(Vault::unlock_with_device_key(tmp.path(), second.view()).has_value());
  EXPECT_EQ(error_text(Vault::unlock_with_device_key(tmp.path(), Bytes(31, 0))), kCannotOpen);

  ASSERT_TRUE(v->remove_keychain_slot().has_value());
  EXPECT_EQ(error_text(Vault::unlock_with_device_key(tmp.path(), second.view())), kCannotOpen);
  auto by_pass = Vault::unlock(tmp.path(), "correct horse");
  ASSERT_TRUE(by_pass.has_value());
  EXPECT_EQ(by_pass->index_id(), index_id);
}

TEST(Vault, BadBase64InTheHeaderIsReportedBeforeAnyDerivation) {
  TempFolder tmp;
  ASSERT_TRUE(Vault::create_with(tmp.path(), "pass", kTestKdf).has_value());
  std::string text = read_text(tmp / "VAULT");
  // Unusable parameters too: the salt's fault must come first.
  text.replace(text.find("\"n\": 1024"), 9, "\"n\": 3");
  std::string bad_salt = text;
  bad_salt.replace(bad_salt.find("\"salt\": \"") + 9, 1, "!");
  write_text(tmp / "VAULT", bad_salt);
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "bad data: Invalid symbol 33, offset 0.");
  write_text(tmp / "VAULT", text);
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "unknown records format");
}

// A record that does not open is told as a changed object, one whose file is gone as the
// system's error. Only the index is told apart once the passphrase has opened the header: one
// that does not open is damage, never a wrong passphrase.
TEST(Vault, DamagedFilesFailToOpen) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  auto a = v->put("statement", "a", as_bytes("first"), nullptr).value();
  auto b = v->put("statement", "b", as_bytes("second"), nullptr).value();

  // An object file moved to another id's name.
  fs::copy_file(v->path(a), v->path(b), fs::copy_options::overwrite_existing);
  EXPECT_EQ(error_text(v->get(b)), kCannotOpen);
  EXPECT_EQ(as_text(v->get(a).value()), "first");

  // One changed byte in an object.
  std::string sealed = read_text(v->path(a));
  sealed[20] ^= 0x40;
  write_text(v->path(a), sealed);
  EXPECT_EQ(error_text(v->get(a)), kCannotOpen);
  // A file the index does not list answers the same.
  const std::string unlisted(32, 'f');
  fs::copy_file(v->path(a), tmp / "objects" / (unlisted + ".enc"));
  EXPECT_EQ(error_text(v->get(unlisted)), kCannotOpen);
  // A listed object whose file is gone.
  fs::remove(v->path(b));
  EXPECT_EQ(error_text(v->get(b)), "i/o: No such file or directory");

  // Each changed bit of the index, with the right passphrase and with a wrong one.
  const fs::path index_file = v->path(v->index_id());
  const std::string index = read_text(index_file);
  v = Vault::create_with(tmp / "other", "pass", kTestKdf);  // closes the records
  for (std::size_t bit = 0; bit < index.size() * 8; bit += 7) {
    std::string flipped = index;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    write_text(index_file, flipped);
    ASSERT_EQ(error_text(Vault::unlock(tmp.path(), "pass")),
              "part of these records is damaged: the list of your records — restore from a backup")
        << "bit " << bit;
    ASSERT_EQ(error_text(Vault::unlock(tmp.path(), "wrong")), kCannotOpen) << "bit " << bit;
  }

  // No index at all: the system's error, not a wrong passphrase nor damage.
  fs::remove(index_file);
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "i/o: No such file or directory");
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "wrong")), kCannotOpen);
}

TEST(Vault, IndexThatIsNotAnObject) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  Key key = testing::data_key(tmp.path(), "pass");
  auto reseal = [&](std::string_view plain) {
    write_text(v->path(v->index_id()), as_text(seal(key, as_bytes(plain), as_bytes(kIndexLabel))));
  };
  reseal("[1, 2]");
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")), "bad data: index");
  reseal("{\"objects\": ");
  EXPECT_EQ(error_text(Vault::unlock(tmp.path(), "pass")).substr(0, 10), "bad data: ");
  // An object without an "objects" member lists nothing and takes new objects.
  reseal("{\"other\": 1}");
  auto odd = Vault::unlock(tmp.path(), "pass");
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE(odd->items().empty());
  auto id = odd->put("statement", "s", as_bytes("x"), nullptr);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(odd->items().size(), 1u);
}

// ---- objects --------------------------------------------------------------------------------

TEST(Vault, PutGetAndItems) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  auto s = v->put("statement", "march.csv", as_bytes("a,b"), nullptr);
  auto p = v->put("profiles", "profiles", as_bytes("{}"), Json::object());
  ASSERT_TRUE(s.has_value() && p.has_value());
  EXPECT_TRUE(std::regex_match(*s, std::regex("[0-9a-f]{32}"))) << *s;
  EXPECT_EQ(as_text(v->get(*s).value()), "a,b");
  EXPECT_TRUE(fs::is_regular_file(tmp / "objects" / (*s + ".enc")));

  auto statements = v->items("statement");
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0].first, *s);
  EXPECT_EQ(statements[0].second, (Json{{"kind", "statement"}, {"name", "march.csv"}, {"size", 3}}));
  EXPECT_TRUE(v->items("Statement").empty());
  // lists answers as items does, for one id.
  EXPECT_TRUE(v->lists(*s, "statement"));
  EXPECT_FALSE(v->lists(*s, "profiles"));
  EXPECT_FALSE(v->lists(*s, "Statement"));
  EXPECT_TRUE(v->lists(*p, "profiles"));
  EXPECT_FALSE(v->lists(std::string(32, '0'), "statement"));
  auto all = v->items();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_LT(all[0].first, all[1].first);

  std::string upper = *s;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != *s) {
    EXPECT_EQ(v->get(upper).error().kind(), VaultError::Kind::Io);
  }

  // What was put is there after unlocking again.
  auto again = Vault::unlock(tmp.path(), "pass");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->items(), all);

  // ids names the entries items gives, in the same order, without their contents.
  auto second = again->put("statement", "april.csv", as_bytes("c"), nullptr);
  ASSERT_TRUE(second.has_value());
  std::vector<std::string> in_items;
  for (const auto& [id, entry] : again->items("statement")) in_items.push_back(id);
  EXPECT_EQ(in_items.size(), 2u);
  EXPECT_EQ(again->ids("statement"), in_items);
  EXPECT_EQ(again->ids("profiles"), std::vector<std::string>{*p});
  EXPECT_TRUE(again->ids("Statement").empty());
}

TEST(Vault, MetadataMergingOnPutAndReplace) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  auto id = v->put("statement", "s", as_bytes("abc"), Json{{"size", 7}, {"account", "A"}}).value();
  EXPECT_EQ(v->items()[0].second,
            (Json{{"kind", "statement"}, {"name", "s"}, {"size", 7}, {"account", "A"}}));
  auto plain = v->put("statement", "t", as_bytes("abc"), Json::array({1})).value();
  for (auto& [k, meta] : v->items()) {
    if (k == plain) {
      EXPECT_EQ(meta, (Json{{"kind", "statement"}, {"name", "t"}, {"size", 3}}));
    }
  }

  EXPECT_EQ(error_text(v->replace("00000000000000000000000000000000", as_bytes("x"), nullptr)),
            "bad data: no such object");
  ASSERT_TRUE(v->replace(id, as_bytes("0123456789"), nullptr).has_value());
  EXPECT_EQ(as_text(v->get(id).value()), "0123456789");
  ASSERT_TRUE(v->replace(id, as_bytes("0123456789"), Json{{"kind", "profiles"}, {"new", true}}).has_value());
  for (auto& [k, meta] : v->items()) {
    if (k == id) {
      EXPECT_EQ(meta, (Json{{"kind", "profiles"}, {"name", "s"}, {"size", 10}, {"account", "A"},
                            {"new", true}}));
    }
  }
}

TEST(Vault, IndexTextIsCompactWithSortedMembers) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  std::string b(32, 'b'), a(32, 'a');
  ASSERT_TRUE(v->put_with_id(b, "k", "n", as_bytes("xy"), Json{{"zeta", {{"y", 1}, {"x", 2}}}, {"alpha", "1"}}));
  ASSERT_TRUE(v->put_with_id(a, "k", "n", as_bytes(""), nullptr));
  Key key = testing::data_key(tmp.path(), "pass");
  auto plain = open(key, to_bytes(read_text(v->path(v->index_id()))), as_bytes(kIndexLabel));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(as_text(*plain), "{\"objects\":{\"" + a + "\":{\"kind\":\"k\",\"name\":\"n\",\"size\":0},\"" + b +
                                 "\":{\"alpha\":\"1\",\"kind\":\"k\",\"name\":\"n\",\"size\":2,"
                                 "\"zeta\":{\"x\":2,\"y\":1}}}}");
}

TEST(Vault, ObjectIdsAreCheckedBeforeAnyFileIsTouched) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  std::string index_upper = v->index_id();
  for (char& c : index_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string bad[] = {
      std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g", v->index_id(),
      index_upper, "../../../../../../../../../../tmp", "", std::string(30, 'a') + "/a",
      std::string(31, 'a') + '\0',
  };
  for (const auto& id : bad) {
    EXPECT_EQ(error_text(v->put_with_id(id, "k", "n", as_bytes("x"), nullptr)), "bad data: bad object id") << id;
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      EXPECT_EQ(error_text(v->get(id)), "bad data: bad object id") << id;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "objects"), {}), 1);
  EXPECT_TRUE(v->items().empty());

  std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(v->put_with_id(upper, "k", "n", as_bytes("x"), nullptr).value(), upper);
  EXPECT_EQ(v->items()[0].first, upper);
  EXPECT_TRUE(fs::exists(tmp / "objects" / (upper + ".enc")));
  EXPECT_EQ(as_text(v->get(upper).value()), "x");
}

TEST(Vault, FailedWritesAreReportedAndLeaveTheDiskConsistent) {
  TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf);
  ASSERT_TRUE(v.has_value());
  std::string id(32, 'c');
  // A folder in the way of the temporary file makes the object write fail, and is named.
  fs::create_directory(tmp / "objects" / (id + ".enc.tmp"));
  EXPECT_EQ(v->put_with_id(id, "k", "n", as_bytes("x"), nullptr).error(),
            VaultError::in_the_way((tmp / "objects" / (id + ".enc.tmp")).string()));
  EXPECT_TRUE(v->items().empty());
  fs::remove(tmp / "objects" / (id + ".enc.tmp"));

  // Now the index save fails: the records stay as they were, in memory and on disk, and the
  // object's file goes again.
  fs::path index_tmp = temporary_path(v->path(v->index_id()));
  fs::create_directory(index_tmp);
  EXPECT_EQ(v->put_with_id(id, "k", "n", as_bytes("x"), nullptr).error().kind(), VaultError::Kind::InTheWay);
  EXPECT_TRUE(v->items().empty());
  EXPECT_FALSE(fs::exists(tmp / "objects" / (id + ".enc")));
  fs::remove(index_tmp);
  EXPECT_TRUE(Vault::unlock(tmp.path(), "pass").value().items().empty());
  ASSERT_TRUE(v->put("k", "n2", as_bytes("y"), nullptr).has_value());
  EXPECT_EQ(Vault::unlock(tmp.path(), "pass").value().items().size(), 1u);

  // A failed header rewrite leaves the earlier header.
  std::string header = read_text(tmp / "VAULT");
  fs::create_directory(tmp / "VAULT.enc.tmp");
  EXPECT_EQ(v->add_keychain_slot().error().kind(), VaultError::Kind::InTheWay);
  EXPECT_EQ(read_text(tmp / "VAULT"), header);
}

}  // namespace
}  // namespace vault_core::vault

namespace vault_core::vault {
namespace {

// A record is read from its own file whatever length the index gives it: an earlier copy of the
// file put back (by a sync tool, beside an index that is not its own) reads as what it holds.
TEST(Vault, AnObjectIsReadFromItsFileWhateverLengthTheIndexGives) {
  testing::TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
  std::string id = v.put("statement", "s", as_bytes("first version"), nullptr).value();
  std::string earlier = testing::read_text(v.path(id));
  ASSERT_TRUE(v.replace(id, as_bytes("second, longer version"), nullptr));
  testing::write_text(v.path(id), earlier);
  EXPECT_EQ(as_text(v.get(id).value()), "first version");
  EXPECT_EQ(as_text(Vault::unlock(tmp.path(), "pass").value().get(id).value()), "first version");
}

// An object file far longer than the index's size says is refused by its length, as an altered
// file, before any of it is read: a 3 GiB file (sparse) in its place costs neither the time
// nor the memory of reading it. One a little longer is read, and does not open.
TEST(Vault, AnObjectFileLongerThanItsRecordIsRefusedBeforeItIsRead) {
  testing::TempFolder tmp;
  auto v = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
  const std::string id = v.put("statement", "s", as_bytes("rows"), nullptr).value();
  const fs::path file = v.path(id);
  testing::write_text(file, "not the object");
  const VaultError altered = v.get(id).error();
  for (const std::uintmax_t length : {std::uintmax_t{3} << 30, std::uintmax_t{4 + kSealOverhead + 1}}) {
    fs::resize_file(file, length);
    auto got = v.get(id);
    ASSERT_FALSE(got.has_value()) << length;
    EXPECT_EQ(got.error(), altered) << length;
  }
}

}  // namespace
}  // namespace vault_core::vault

namespace vault_core::vault {
namespace {

using Contents = std::map<std::string, std::string>;

Contents contents(const Vault& v) {
  Contents out;
  for (const auto& [id, meta] : v.items()) out[id] = as_text(v.get(id).value());
  return out;
}

std::set<std::string> object_files(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder / "objects")) out.insert(e.path().filename().string());
  return out;
}

// A failing step leaves the change wholly absent, or, once its journal is in place, wholly made
// (reported all the same): in memory, and on disk as the next opening finds it.
TEST(Vault, EachFailingWriteStepLeavesTheChangeWholeOrAbsent) {
  const std::string a(32, 'a'), b(32, 'b'), n(32, 'e');
  struct Case {
    const char* what;
    std::function<bool(Vault&)> change;
  } cases[] = {
      {"put", [&](Vault& v) { return v.put_with_id(n, "k", "n", as_bytes("new"), nullptr).has_value(); }},
      {"replace", [&](Vault& v) { return v.replace(a, as_bytes("a, changed"), nullptr).has_value(); }},
      {"batch", [&](Vault& v) {
         Vault::Batch batch(v);
         return batch.put_with_id(n, "k", "n", as_bytes("new"), nullptr) &&
                batch.replace(a, as_bytes("a, changed"), nullptr) &&
                batch.replace(b, as_bytes("b, changed"), nullptr) && batch.commit();
       }},
  };
  for (const Case& c : cases) {
    Contents after;
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(c.what) + ", failing step " + std::to_string(at));
      testing::TempFolder tmp;
      auto v = std::optional(Vault::create_with(tmp.path(), "pass", kTestKdf).value());
      ASSERT_TRUE(v->put_with_id(a, "k", "n", as_bytes("a"), nullptr));
      ASSERT_TRUE(v->put_with_id(b, "k", "n", as_bytes("b"), nullptr));
      ASSERT_TRUE(v->replace(b, as_bytes("b, again"), nullptr));
      const Contents before = contents(*v);
      const auto files_before = object_files(tmp.path());

      testing::WriteFaults faults(testing::WriteFaults::Action::fail, at);
      const bool done = c.change(*v);
      const int steps = faults.steps();
      const WriteStep failed = faults.last();
      const Contents now = contents(*v);
      if (at == 1) {
        ASSERT_FALSE(done);
      }
      if (done && at > steps) {
        after = now;  // no step failed: every step has had its turn
        break;
      }
      const auto listed = v->items();
      v.reset();
      auto reopened = Vault::unlock(tmp.path(), "pass");
      ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
      EXPECT_EQ(reopened->items(), listed) << "memory and disk differ";
      EXPECT_EQ(contents(*reopened), now) << "memory and disk differ";
      if (now == before) {
        EXPECT_FALSE(done);
        EXPECT_EQ(object_files(tmp.path()), files_before);
        continue;
      }
      // Only removing the journal of a change wholly in place may fail without failing it; once
      // the journal is in place, a failing rename or flush leaves the change made.
      if (done) {
        EXPECT_EQ(failed, WriteStep::remove);
      } else {
        EXPECT_TRUE(failed == WriteStep::rename || failed == WriteStep::sync_folder) << static_cast<int>(failed);
      }
    }
    EXPECT_NE(after, Contents()) << c.what;
  }
}

// The one step of a committed change that fails: the rename onto `target`, or the flush of
// "objects" once the index is renamed.
struct FailOnce {
  WriteStep step = WriteStep::rename;
  std::string target, index;
  bool index_renamed = false;
} g_fail;
std::error_code fail_once(WriteStep step, const fs::path& path) {
  const bool failing = step == WriteStep::rename
                           ? path.filename() == g_fail.target
                           : step == WriteStep::sync_folder && g_fail.index_renamed && path.filename() == "objects";
  if (step == WriteStep::rename && path.filename() == g_fail.index) g_fail.index_renamed = true;
  if (step != g_fail.step || !failing) return {};
  set_write_hook(nullptr);
  return std::make_error_code(std::errc::io_error);
}

// A change whose renames stop after its journal is in place stands (it is reported with its
// error), and is finished by the session's next change or by the next opening: the index in
// place is then still the one it started from, or already its own. So too where no index was in
// place when it began.
TEST(Vault, AChangeWhoseRenamesFailedIsFinishedByTheNextChangeOrOpening) {
  const std::string a(32, 'a'), b(32, 'b');
  struct Case {
    const char* what;
    WriteStep step;
    bool index_target;    // the rename that fails is the index's, else a's
    bool without_index;   // the index file was gone when the change began
  } cases[] = {
      {"the index's rename fails", WriteStep::rename, true, false},
      {"a record's rename fails", WriteStep::rename, false, false},
      {"the flush after the renames fails", WriteStep::sync_folder, false, false},
      {"the index's rename fails where no index was", WriteStep::rename, true, true},
  };
  for (const Case& c : cases) {
    for (const bool by_next_change : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (by_next_change ? ", then the next change" : ", then the next opening"));
      TempFolder tmp;
      {
        auto v = Vault::create_with(tmp.path(), "pass", kTestKdf).value();
        ASSERT_TRUE(v.put_with_id(a, "k", "n", as_bytes("a 1"), nullptr));
        ASSERT_TRUE(v.put_with_id(b, "k", "n", as_bytes("b 1"), nullptr));
        if (c.without_index) fs::remove(v.path(v.index_id()));
        const std::string index = v.index_id() + ".enc";
        g_fail = {c.step, c.step != WriteStep::rename ? "" : c.index_target ? index : a + ".enc", index};
        set_write_hook(&fail_once);
        EXPECT_FALSE(v.replace(a, as_bytes("a 2, longer"), nullptr));
        set_write_hook(nullptr);
        EXPECT_EQ(as_text(v.get(a).value()), "a 2, longer");
        if (by_next_change) {
          ASSERT_TRUE(v.replace(b, as_bytes("b 2"), nullptr));
          EXPECT_FALSE(fs::exists(tmp / "VAULT.journal"));
        }
      }
      auto v = Vault::unlock(tmp.path(), "pass");
      ASSERT_TRUE(v.has_value()) << v.error().text();
      EXPECT_EQ(contents(*v), (Contents{{a, "a 2, longer"}, {b, by_next_change ? "b 2" : "b 1"}}));
      EXPECT_EQ(object_files(tmp.path()), (std::set<std::string>{v->index_id() + ".enc", a + ".enc", b + ".enc"}));
      EXPECT_FALSE(fs::exists(tmp / "VAULT.journal"));
    }
  }
}

}  // namespace
}  // namespace vault_core::vault
