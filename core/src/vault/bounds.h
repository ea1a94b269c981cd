// The longest each kind of file of the records folder can be, as this program writes it.
//
// Anything can be put into the records folder by others (a sync tool, the owner): a file that
// stands where one of ours belongs and is longer than ours can ever be is not ours, and is
// refused by its length before any of it is read. So no planted file, however long, costs more
// than reading the longest file of its kind. The program never writes past these bounds: a
// record or an index that would be longer is refused when it is written, so every file it
// wrote is read back and every change it committed is finished after a crash.
#pragma once

#include <cstdint>

namespace vault_core::vault {

// A record, sealed. The largest records are an imported statement file's own bytes (the page
// takes files of at most 200,000,000 bytes) and the statements read from it, stored as JSON
// text: a few times the file at most, even were every byte of it escaped. 2 GiB is ten times
// the largest file.
inline constexpr std::uint64_t kLargestRecord = std::uint64_t{1} << 31;

// The index, sealed. An entry is the record's kind, name (a file name) and size, and for a
// statement its summary with its warnings: some hundreds of bytes, well under 2 KiB. A household
// that imported a file a day for a century, each with a statement or two, lists under a hundred
// thousand records; 256 MiB holds more than 130,000 entries of 2 KiB.
inline constexpr std::uint64_t kLongestIndex = std::uint64_t{256} << 20;

// The header, "VAULT": a few hundred bytes of JSON.
inline constexpr std::uint64_t kLongestHeader = std::uint64_t{64} << 10;

}  // namespace vault_core::vault
