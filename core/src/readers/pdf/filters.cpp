/*
 * Turns encoded PDF stream bytes into plain ones. All Flate data goes through
 * Inflater::decode_into: flate_decode calls flate_decode_into, which makes an Inflater for the one
 * call. Inflation leaves row prediction in place, so png_unpredict has to be run on its output.
 * Only the size cap and malformed ASCII85 are reported as errors; other bad input gives shorter or
 * empty output.
 */
#include "readers/pdf/filters.h"

#include <memory>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vault_core::readers::pdf {

struct Inflater::State {
  // `ready` is set once inflateInit has succeeded; it decides between init and reset, and whether
  // the destructor has anything to free.
  z_stream z{};
  bool ready = false;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {}

Inflater::~Inflater() {
  if (state_->ready) inflateEnd(&state_->z);
}

PdfResult<std::size_t> Inflater::decode_into(ByteView data, Bytes& out) {
  // One byte more than the cap is produced so that "exactly 64 MiB" and "more" can be told apart.
  constexpr std::size_t limit = max_inflated + 1;
  z_stream& z = state_->z;
  if (!state_->ready) {
    // A zlib that cannot start counts as a stream of no bytes, not as an error.
    if (inflateInit(&z) != Z_OK) return 0;
    state_->ready = true;
  } else if (inflateReset(&z) != Z_OK) {
    return 0;
  }
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = 0;
  std::size_t in_left = data.size();
  // zlib writes straight into the output, which has at least a guess of the size (content
  // streams shrink about four to ten times) and doubles when full. The output is never copied
  // from a scratch buffer.
  const std::size_t guess =
      std::min<std::size_t>(std::clamp<std::size_t>(data.size() * 8, 16 << 10, 4 << 20), limit);
  // A 100,000-byte stream starts with room for 800,000 bytes; the room is at least 16 KiB and at
  // most 4 MiB. A larger buffer passed in keeps its size.
  if (out.size() < guess) out.resize(guess);
  std::size_t produced = 0;
  while (produced < limit) {
    if (z.avail_in == 0 && in_left > 0) {
      // zlib counts in 32-bit uInt, so input and room are handed over in pieces of at most 1 GiB.
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
      in_left -= z.avail_in;
    }
    // Here out.size() is below `limit`, so the resize always adds room.
    if (produced == out.size()) out.resize(std::min(limit, 2 * out.size()));
    const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    int rc = ::inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    // A fault (bad header, corrupt data, bad checksum) or input that ends early keeps what was
    // produced so far.
    if (rc != Z_OK) break;
    // Room left over with no input remaining means the stream was cut short. If the room is full
    // instead, zlib may still hold output, so the loop goes on.
    if (z.avail_out != 0 && z.avail_in == 0 && in_left == 0) break;
  }
  if (produced > max_inflated) {
    return perr("a stream in this PDF decompresses to more than 64 MiB");
  }
  return produced;
}

PdfResult<std::size_t> flate_decode_into(ByteView data, Bytes& out) {
  Inflater inflater;
  return inflater.decode_into(data, out);
}

PdfResult<Bytes> flate_decode(ByteView data) {
  Bytes out;
  auto produced = flate_decode_into(data, out);
  if (!produced) return std::unexpected(produced.error());
  // The room not written is cut off.
  out.resize(*produced);
  return out;
}

Bytes png_unpredict(ByteView data, std::int64_t row_length) {
  if (row_length < 0) row_length = 0;
  const auto n = static_cast<std::uint64_t>(row_length);
  // Less than one type byte and one full row gives no output.
  if (data.size() < n + 1 || n >= data.size()) return {};
  const std::size_t width = static_cast<std::size_t>(n);
  const std::size_t rows = data.size() / (width + 1);
  Bytes out(rows * width);
  // The row above the first counts as all zeros.
  Bytes zero(width, 0);
  const std::uint8_t* prev = zero.data();
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = data.data() + r * (width + 1);
    const std::uint8_t type = in[0];
    ++in;
    std::uint8_t* row = out.data() + r * width;
    for (std::size_t i = 0; i < width; ++i) {
      // Neighbours come from the decoded output, so rows and bytes must be worked out in order.
      const int left = i > 0 ? row[i - 1] : 0;
      const int up = prev[i];
      const int upper_left = i > 0 ? prev[i - 1] : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = left; break;
        case 2: pred = up; break;
        case 3: pred = (left + up) / 2; break;
        case 4: {
          // The neighbour closest to left + up - upper_left wins, ties going to left, then up.
          // With left 10, up 20 and upper_left 12, p is 18 and the distances are 8, 2 and 6, so up
          // is taken.
          const int p = left + up - upper_left;
          const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
          pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upper_left);
          break;
        }
        // Type 0 and unknown types copy the row as it is.
        default: pred = 0;
      }
      // The sum wraps modulo 256: 250 + 10 gives 4.
      row[i] = static_cast<std::uint8_t>(in[i] + pred);
    }
    prev = row;
  }
  return out;
}

Bytes ascii_hex_decode(ByteView data) {
  std::string_view text = as_text(data);
  std::size_t close = text.find('>');
  if (close != std::string_view::npos) text = text.substr(0, close);
  return to_bytes(from_hex_lenient(text));
}

PdfResult<Bytes> ascii85_decode(ByteView data) {
  auto space = [](unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; };
  std::string_view text = as_text(data);
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text.starts_with("<~")) text.remove_prefix(2);
  if (std::size_t end = text.find("~>"); end != std::string_view::npos) text = text.substr(0, end);

  Bytes out;
  out.reserve(text.size() / 5 * 4 + 4);
  std::uint64_t value = 0;
  int count = 0;
  auto emit = [&](int bytes) -> bool {
    // Five base-85 digits can reach 85^5 - 1, which is more than 32 bits hold; hence the 64-bit
    // sum and this check.
    if (value > 0xFFFFFFFFu) return false;
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * k)));
    value = 0;
    count = 0;
    return true;
  };
  for (unsigned char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == 'z') {
      // "z" stands for four zero bytes and may only come between groups.
      if (count != 0) return perr("z inside Ascii85 5-tuple");
      out.insert(out.end(), 4, 0);
    } else if (c >= '!' && c <= 'u') {
      value = value * 85 + (c - 33);
      if (++count == 5 && !emit(4)) return perr("Ascii85 overflow");
    } else {
      return perr("Non-Ascii85 digit found");
    }
  }
  if (count > 0) {
    const int k = count;
    // A short last group of k digits is filled up with the highest digit, 84, and gives k - 1
    // bytes. "5l" has the digits 20 and 75, pads to 1090685999, and its top byte is 65, "A".
    for (int i = k; i < 5; ++i) value = value * 85 + 84;
    if (!emit(k - 1)) return perr("Ascii85 overflow");
  }
  return out;
}

}  // namespace vault_core::readers::pdf
