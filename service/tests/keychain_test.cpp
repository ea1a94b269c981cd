// The device key: its account name, the keychain requests end to end through the driver, a
// store that fails or holds the wrong thing, and the desktop's Secret Service itself.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/json.h"
#include "device_key.h"
#include "secret_service_store.h"
#include "service.h"
#include "service_test_util.h"
#include "vault/key.h"

namespace vault_service {
namespace {

using testing::cheap_vault;
using testing::TempDir;
using vault_core::vault::Vault;

// Works out the expected account name apart from the code under test: the SHA-256 of the text, cut
// to its first 16 bytes and written as 32 lower-case hex digits.
std::string sha256_hex32(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  // Room for two hex digits and the terminating NUL that snprintf writes for each byte.
  char hex[3];
  std::string out;
  for (int i = 0; i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// Each case pairs a folder with the path text whose hash must be its account name, so a wrong
// rewriting of the path shows up as a different hash.
TEST(DeviceKey, AccountNames) {
  struct Case {
    const char* folder;
    const char* hashed;
  };
  // Only a last component spelled exactly "Corvelle" turns into "vault"; "corvelle" and
  // "Corvelle2" stay. Trailing slashes are dropped first, so "/home/x/Corvelle//" hashes as
  // "/home/x/vault", while "/" is kept. A byte that is not UTF-8 is replaced by U+FFFD, here ff by
  // ef bf bd.
  const Case cases[] = {
      {"/home/x/.local/share/org.corvelle.vault/Corvelle",
       "/home/x/.local/share/org.corvelle.vault/vault"},
      {"/home/x/corvelle", "/home/x/corvelle"},
      {"/home/x/Corvelle2", "/home/x/Corvelle2"},
      {"relative/Corvelle", "relative/vault"},
      {"/home/x/Corvelle/", "/home/x/vault"},
      {"/home/x/Corvelle//", "/home/x/vault"},
      {"/home/x/corvelle/", "/home/x/corvelle"},
      {"/", "/"},
      {"/tmp/bad\xff/Corvelle", "/tmp/bad\xef\xbf\xbd/vault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(devicekey::account_for(c.folder), sha256_hex32(c.hashed));
  }
}

std::string flags_for(const std::filesystem::path& records) {
  return "--dir '" + records.string() + "' --keystore memory";
}

// Fifteen requests go in and fifteen answers must come out in the same order. Before the records
// exist, enabling and disabling are refused as locked, while the status still answers. After
// disabling, the keychain no longer unlocks but the passphrase does.
TEST(DeviceKey, DriverTranscript) {
  TempDir dir;
  const auto records = dir.path() / "Corvelle";
  // The records folder ends in "Corvelle", so its account is the hash of the sibling path ending
  // in "vault".
  const std::string account = sha256_hex32((dir.path() / "vault").string());
  const auto lines = testing::drive(flags_for(records),
                                    "keychain_status\n"
                                    "enable_keychain\n"
                                    "disable_keychain\n"
                                    "unlock_with_keychain\n"
                                    "create_vault {\"passphrase\":\"correct horse\"}\n"
                                    "enable_keychain\n"
                                    "keychain_status\n"
                                    "lock\n"
                                    "unlock_with_keychain\n"
                                    "status\n"
                                    "disable_keychain\n"
                                    "keychain_status\n"
                                    "lock\n"
                                    "unlock_with_keychain\n"
                                    "unlock {\"passphrase\":\"correct horse\"}\n",
                                    dir.path());
  // The answers are compared as text, so the order of the keys and the spacing count too.
  const std::string off = "ok {\"account\":\"" + account +
                          "\",\"enabled\":false,\"kind\":\"keychain\",\"window_keeps_key\":false}";
  const std::string on = "ok {\"account\":\"" + account +
                         "\",\"enabled\":true,\"kind\":\"keychain\",\"window_keeps_key\":false}";
  // Enabling answers a null device_key_b64: the key goes to the store and is not handed to the
  // caller.
  const std::vector<std::string> expected = {
      off,
      "err Corvelle is locked",
      "err Corvelle is locked",
      "err this device's key isn't in the keychain; use your passphrase",
      "ok null",
      "ok {\"account\":\"" + account + "\",\"device_key_b64\":null}",
      on,
      "ok null",
      "ok null",
      "ok {\"dir\":\"" + records.string() +
          "\",\"exists\":true,\"found_elsewhere\":[],\"idle_lock_secs\":300,\"missing\":false,"
          "\"unlocked\":true}",
      "ok null",
      off,
      "ok null",
      "err this device's key isn't in the keychain; use your passphrase",
      "ok null",
  };
  EXPECT_EQ(lines, expected);
}

// Members are built in the order declared, and later ones use earlier ones: records needs dir, and
// service needs records and store. Keep that order when adding a member. Destruction runs
// backwards, so the service is gone before its folder.
struct KeychainFixture {
  TempDir dir;
  std::filesystem::path records = dir.path() / "Corvelle";
  // Shared with the service, so a test can plant secrets or set failures in the very store the
  // service asks.
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  Service service{Config{records, {}, std::chrono::seconds(300)},
                  Environment{nullptr, nullptr, store}};
  std::string account = devicekey::account_for(records);

  // Hands the service records that are already open, so a test can enable the keychain without
  // unlocking first.
  KeychainFixture() { service.opened(cheap_vault(records, "correct horse")); }
  // Folds both outcomes into one string: the JSON text on success, the error's text otherwise.
  // "null" therefore means the request succeeded with nothing to return.
  std::string answer(const char* request) {
    auto a = service.call(request, Json::object());
    return a ? vault_core::json::dump(*a) : a.error();
  }
  // Asks for the header by folder, not through the service. The result is dereferenced unchecked,
  // so the header must be readable.
  bool slot() { return Vault::header(records)->keychain_wrapped_key.has_value(); }
  // Overwrites the account's secret with bytes of value 7. ASSERT_TRUE needs a function returning
  // void, and a failure ends only this function, not the test that called it.
  void plant(std::size_t size) {
    vault_core::Bytes secret(size, 7);
    ASSERT_TRUE(store->write(devicekey::kServiceName, account, secret));
  }
};

TEST(DeviceKey, PlantedSecrets) {
  // One byte short, one byte long and empty: a wrong length is reported as damage, unlike a wrong
  // key of the right length.
  for (std::size_t size : {31u, 33u, 0u}) {
    KeychainFixture f;
    f.plant(size);
    EXPECT_EQ(f.answer("unlock_with_keychain"), "the device key is damaged; use your passphrase");
  }
  // 32 bytes that are not this folder's key, with and without a header slot.
  KeychainFixture f;
  f.plant(32);
  EXPECT_EQ(f.answer("unlock_with_keychain"),
            "the device key doesn't open this vault; use your passphrase");
  // Eleven characters are exactly {"account": which tells success from an error text without
  // repeating the whole answer.
  EXPECT_EQ(f.answer("enable_keychain").substr(0, 11), "{\"account\":");
  // Replaces the key that enabling has just stored. The header slot stays, so the slot and the
  // secret no longer match.
  f.plant(32);
  EXPECT_TRUE(f.slot());
  EXPECT_EQ(f.answer("unlock_with_keychain"),
            "the device key doesn't open this vault; use your passphrase");
  // A failed unlock leaves the records open.
  EXPECT_EQ(f.answer("touch"), "null");
}

TEST(DeviceKey, AFailingStoreLeavesNoSlotBehind) {
  KeychainFixture f;
  f.store->set_unavailable("no Secret Service here");
  EXPECT_EQ(f.answer("enable_keychain"), "the keychain isn't available: no Secret Service here");
  EXPECT_FALSE(f.slot());
  EXPECT_EQ(f.answer("unlock_with_keychain"),
            "the keychain isn't available: no Secret Service here");
  // The status must still answer when the store cannot be reached; an error text would not contain
  // this field.
  EXPECT_NE(f.answer("keychain_status").find("\"enabled\":false"), std::string::npos);

  // Now the store can be reached and only writing fails, which has its own message and must also
  // leave neither slot nor secret.
  f.store->set_unavailable(std::nullopt);
  f.store->set_write_failure("the collection is locked");
  EXPECT_EQ(f.answer("enable_keychain"),
            "couldn't save the key in the keychain: the collection is locked");
  EXPECT_FALSE(f.slot());
  EXPECT_FALSE(f.store->peek(devicekey::kServiceName, f.account));

  // Enabling twice makes a new key: the first no longer opens the records.
  f.store->set_write_failure(std::nullopt);
  EXPECT_EQ(f.answer("enable_keychain").substr(0, 11), "{\"account\":");
  // A copy, taken before the second enabling overwrites the same account.
  const auto first = *f.store->peek(devicekey::kServiceName, f.account);
  EXPECT_EQ(f.answer("enable_keychain").substr(0, 11), "{\"account\":");
  EXPECT_NE(*f.store->peek(devicekey::kServiceName, f.account), first);
  EXPECT_FALSE(Vault::unlock_with_device_key(f.records, first));

  // Disabling ignores a store that has gone; the slot is removed all the same.
  f.store->set_unavailable("gone");
  EXPECT_EQ(f.answer("disable_keychain"), "null");
  EXPECT_FALSE(f.slot());
  // With no slot left, disabling again still succeeds.
  EXPECT_EQ(f.answer("disable_keychain"), "null");
}

// Records the device key cannot open for a reason of their own (an index that is gone or does
// not open) send the user to the passphrase, which then says what is wrong.
TEST(DeviceKey, AnUnreadableIndexSendsTheUserToThePassphrase) {
  KeychainFixture f;
  ASSERT_EQ(f.answer("enable_keychain").substr(0, 11), "{\"account\":");
  std::filesystem::path index_file;
  {
    // Opened only to learn which file holds the index; the scope closes it before the file is
    // altered.
    auto v = cheap_vault(f.records, "correct horse");
    index_file = v.path(v.index_id());
  }
  const std::string index = vault_core::testing::read_text(index_file);
  std::string flipped = index;
  // Flips one bit in the middle, so the length stays the same and only the content is wrong.
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: the file is removed
    std::string passphrase_answer;
  };
  const Case cases[] = {
      {"altered", flipped, "part of these records is damaged: the list of your records — restore from a backup"},
      {"gone", std::nullopt, "i/o: No such file or directory"},
  };
  for (const Case& c : cases) {
    // Locks first so that the unlock has to read the index again. In the second round the service
    // is already locked, and locking still answers null.
    EXPECT_EQ(f.answer("lock"), "null");
    if (c.content) vault_core::testing::write_text(index_file, *c.content);
    else std::filesystem::remove(index_file);
    EXPECT_EQ(f.answer("unlock_with_keychain"), "the device key doesn't open this vault; use your passphrase")
        << c.what;
    auto by_passphrase = f.service.call("unlock", Json{{"passphrase", "correct horse"}});
    EXPECT_EQ(by_passphrase.error(), c.passphrase_answer) << c.what;
  }
  // With the original bytes back, the same device key opens the records: the failed attempts
  // harmed neither the slot nor the stored key.
  vault_core::testing::write_text(index_file, index);
  EXPECT_EQ(f.answer("unlock_with_keychain"), "null");
}

// Runs only inside scripts/with-secret-service, which starts a private D-Bus session and keyring.
TEST(SecretServiceStore, StoreReadDelete) {
  if (std::getenv("CORVELLE_SECRET_SERVICE_TEST") == nullptr)
    GTEST_SKIP() << "needs a private Secret Service (scripts/with-secret-service)";
  SecretServiceStore store;
  // The process id keeps runs that share a keyring from using the same account.
  const std::string account = "test-" + std::to_string(::getpid());
  vault_core::Bytes key(32);
  // The cast keeps the low eight bits, so the bytes spread over the range: i = 7 gives 259, stored
  // as 3.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37);
  key[5] = 0;  // raw bytes, not text

  auto missing = store.read(devicekey::kServiceName, account);
  ASSERT_FALSE(missing);
  // A missing secret counts as failed, not unavailable, because the service itself did answer.
  EXPECT_EQ(missing.error().kind, StoreError::Kind::failed);

  ASSERT_TRUE(store.write(devicekey::kServiceName, account, key));
  auto read = store.read(devicekey::kServiceName, account);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(vault_core::Bytes(read->view().begin(), read->view().end()), key);
  EXPECT_TRUE(devicekey::present(store, account));

  // Changes the first byte from 0 to 1; reading it back shows that a second write replaces the
  // secret under the same account.
  key[0] ^= 1;
  ASSERT_TRUE(store.write(devicekey::kServiceName, account, key));
  EXPECT_EQ(store.read(devicekey::kServiceName, account)->view()[0], key[0]);

  EXPECT_TRUE(store.remove(devicekey::kServiceName, account));
  EXPECT_FALSE(store.read(devicekey::kServiceName, account));
  // Removing what is no longer there is an error at this level, though disable_keychain ignores
  // store errors.
  EXPECT_FALSE(store.remove(devicekey::kServiceName, account));
}

// Sets a variable for one test and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copies the old value, since the pointer from getenv may not stay valid once setenv changes
    // the variable.
    if (const char* was = std::getenv(name)) before_ = was;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again, not left empty, because programs can tell the
    // two apart.
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable a second time, at the wrong moment.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> before_;
};

TEST(SecretServiceStore, NoServiceIsUnavailable) {
  // A session bus address where nothing listens, for every call: the desktop's own bus is never
  // asked (looking for it, in a session without XDG_RUNTIME_DIR, GLib makes ~/.cache).
  TempDir dir;
  // The opposite condition to StoreReadDelete, so in any one run one of the two is skipped.
  if (std::getenv("CORVELLE_SECRET_SERVICE_TEST") != nullptr)
    GTEST_SKIP() << "a Secret Service is running";
  // Set before the store is made and, being declared first, restored after the store is gone.
  // Nothing creates "none" in the fresh folder.
  const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "none").string());
  SecretServiceStore store;
  auto read = store.read(devicekey::kServiceName, "x");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, StoreError::Kind::unavailable);
  // Thirty characters cover the fixed prefix with its final space; the reason after it is left
  // unchecked.
  EXPECT_EQ(devicekey::get(store, "x").error().substr(0, 30), "the keychain isn't available: ");
}

}  // namespace
}  // namespace vault_service
