#include "base/wipe.h"

#include <gtest/gtest.h>

#include <string>

#include "base/bytes.h"
#include "base/json.h"

namespace vault_core {
namespace {

// Every byte of a buffer up to its capacity, read after a wipe: the wipe leaves the buffer in
// place, so what lies past the present end is still there to read.
template <class Buffer>
bool cleared_up_to_capacity(const Buffer& buffer, const char* where, std::size_t capacity) {
  const char* bytes = reinterpret_cast<const char*>(buffer.data());
  if (bytes != where) return false;
  for (std::size_t i = 0; i < capacity; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(Wipe, ClearsTheWholeBufferOfATextAndLeavesItEmpty) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t keep;  // the text is cut to this length before the wipe
  } cases[] = {
      {"empty", "", 0},
      {"short, in the text itself", "pass phrase", 11},
      {"long", std::string(64, 'p'), 64},
      {"cut short, its old tail past the end", std::string(64, 'p'), 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.text.resize(c.keep);
    const char* where = c.text.data();
    const std::size_t capacity = c.text.capacity();
    wipe(c.text);
    EXPECT_TRUE(c.text.empty());
    EXPECT_TRUE(cleared_up_to_capacity(c.text, where, capacity));
  }
}

TEST(Wipe, ClearsTheWholeBufferOfBytes) {
  Bytes bytes(48, 0xA5);
  bytes.resize(5);
  const char* where = reinterpret_cast<const char*>(bytes.data());
  const std::size_t capacity = bytes.capacity();
  wipe(bytes);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(cleared_up_to_capacity(bytes, where, capacity));

  char raw[] = "a recovery code";
  wipe(raw, sizeof raw);
  EXPECT_EQ(std::string(raw, sizeof raw), std::string(sizeof raw, '\0'));
}

TEST(Wipe, EmptiesEveryTextOfAJsonValueAndKeepsItsShape) {
  json::Value value =
      json::parse(R"({"passphrase":"quiet lantern orchard","list":["a",{"code":"X"}],"n":3})").value();
  wipe(value);
  EXPECT_EQ(json::dump(value), R"({"list":["",{"code":""}],"n":3,"passphrase":""})");
}

}  // namespace
}  // namespace vault_core
