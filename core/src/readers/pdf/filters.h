// Decoders for the stream filters that statements use: Flate (zlib) with PNG row predictors,
// ASCIIHex and ASCII85.
//
// Each decoder takes encoded bytes and returns new bytes; none keeps state. Flate output is cut
// off one byte past 64 MiB, so a stream that expands without bound costs at most that much
// memory before it is refused. Damaged Flate data is not an error: whatever was inflated before
// the damage is the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "readers/pdf/object.h"

namespace vault_core::readers::pdf {

// The most bytes one stream may decode to.
inline constexpr std::size_t max_inflated = std::size_t{64} << 20;

// Inflates zlib-wrapped data; fails with "a stream in this PDF decompresses to more than
// 64 MiB" past `max_inflated`. Raw deflate data without the zlib header gives no bytes.
PdfResult<Bytes> flate_decode(ByteView data);

// flate_decode into `out`, whose room is reused: the inflated bytes are out's first n, where n
// is the answer, and out's size is left at the room it has (never less than n), so a buffer
// kept from one stream to the next is neither cleared nor made again.
PdfResult<std::size_t> flate_decode_into(ByteView data, Bytes& out);

// flate_decode_into stream after stream with one inflater, whose state and 32 KiB window are
// made once and reset between streams instead of made and freed for each.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  PdfResult<std::size_t> decode_into(ByteView data, Bytes& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Undoes PNG row prediction over rows of `row_length` bytes, each preceded by its type byte.
// Neighbours are always one byte back. A trailing partial row is dropped.
Bytes png_unpredict(ByteView data, std::int64_t row_length);

// ASCIIHex: the data up to its first ">", read leniently as hexadecimal digits.
Bytes ascii_hex_decode(ByteView data);

// ASCII85 with optional "<~" and "~>" markers.
PdfResult<Bytes> ascii85_decode(ByteView data);

}  // namespace vault_core::readers::pdf
