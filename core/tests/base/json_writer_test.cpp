// The streaming writer must print exactly what the JSON layer's indented dump prints for the
// same value, whatever the nesting and whatever the strings hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "base/base64.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace vault_core::json {
namespace {

// Writes `value` through the writer, member by member.
void write(Writer& w, const Ordered& value) {
  // The chain ends in null, so a floating-point number would also be written as null. Cases must
  // keep to integers that fit a signed 64-bit value.
  if (value.is_object()) {
    w.begin_object();
    for (const auto& [k, v] : value.items()) {
      // The key goes out before the recursive call, which writes exactly one value, be it a scalar
      // or a whole nested container.
      w.key(k);
      write(w, v);
    }
    w.end_object();
  } else if (value.is_array()) {
    w.begin_array();
    for (const auto& v : value) write(w, v);
    w.end_array();
  } else if (value.is_string()) {
    w.string(value.get_ref<const std::string&>());
  } else if (value.is_boolean()) {
    w.boolean(value.get<bool>());
  } else if (value.is_number_integer()) {
    w.integer(value.get<std::int64_t>());
  } else {
    w.null();
  }
}

std::string written(const Ordered& value, Writer::Layout layout = Writer::Layout::indented) {
  Writer w(layout);
  write(w, value);
  return w.take();
}

TEST(JsonWriter, PrintsWhatTheIndentedDumpPrints) {
  // Empty containers stand at the top, as members and inside arrays, since indented printing
  // treats them apart from filled ones. The two INT64 limits cover the longest integers.
  const Ordered cases[] = {
      Ordered::object(),
      Ordered::array(),
      Ordered("plain"),
      Ordered(nullptr),
      Ordered(true),
      Ordered{{"a", Ordered::array()},
              {"b", Ordered::object()},
              {"c", Ordered::array({"x", Ordered::array({"y", Ordered::object()}),
                                    Ordered{{"d", nullptr}}})},
              {"e", false}},
      Ordered{{"rows", Ordered::array({Ordered{{"date", "2024-01-02"}, {"is_check", true}}})},
              {"warnings", Ordered::array({"one", "two"})}},
      Ordered{{"number", 0},
              {"numbers", Ordered::array({-1, 1001001, INT64_MIN, INT64_MAX})}},
  };
  for (const Ordered& value : cases) {
    EXPECT_EQ(written(value), dump_indented(value));
    EXPECT_EQ(written(value, Writer::Layout::compact), dump(value));
  }
}

TEST(JsonWriter, Base64IsTheEncodedStringOfTheBytes) {
  // Every remainder of a group of three, and bytes of every value.
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  // Sizes 0 to 5 give remainders 0, 1 and 2 twice over. 255 divides by three and stops at byte
  // 0xFE, while 256 leaves one byte over, 0xFF.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 255u, 256u}) {
    const ByteView data = ByteView(all).first(size);
    for (const auto layout : {Writer::Layout::indented, Writer::Layout::compact}) {
      Writer w(layout);
      w.begin_object();
      w.key("b64");
      w.base64(data);
      // A member after the base64 value shows that the writer still places the comma and the next
      // key correctly.
      w.key("n");
      w.null();
      w.end_object();
      const Ordered value{{"b64", base64::encode(data)}, {"n", nullptr}};
      EXPECT_EQ(w.take(), layout == Writer::Layout::compact ? dump(value) : dump_indented(value))
          << size;
    }
  }
}

TEST(JsonWriter, EscapesAsTheDumpDoes) {
  // Besides quotes and control characters, the texts hold malformed UTF-8: a stray byte, a
  // sequence cut short and an overlong form. The dump decides what these become.
  const char* const texts[] = {
      "", "a\"b\\c", "\b\f\n\r\t", "\x01\x1F\x7F", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "bad \xFF byte", "cut \xE2\x82", "\xC0\xAF", "/slash/",
  };
  for (const char* t : texts) EXPECT_EQ(written(Ordered(t)), dump_indented(Ordered(t))) << t;
  // The fixed seed gives the same texts on each run, so a mismatch can be reproduced. Lengths run
  // from 0 to 11 bytes.
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = static_cast<char>(random() % 256);
    ASSERT_EQ(written(Ordered{{"k", text}}), dump_indented(Ordered{{"k", text}}));
  }
}

TEST(JsonWriter, TakeHandsOverTheTextInParts) {
  Writer w;
  w.begin_array();
  w.string("a");
  std::string text = w.take();
  // Taking the text must not reset the nesting: the writer still has to know that it is inside an
  // array that already holds an element, or the comma before "b" would be lost.
  w.string("b");
  w.end_array();
  text += w.take();
  EXPECT_EQ(text, dump_indented(Ordered::array({"a", "b"})));
  EXPECT_EQ(w.size(), 0u);
}

}  // namespace
}  // namespace vault_core::json
