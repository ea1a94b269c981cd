// The readers' one face: a statement file's name and bytes in, model statements out.
//
// The reader is chosen by the name's extension (after the last ".", any case): "pdf" for the
// PDF reader, "csv" for the CSV reader and "ofx", "qfx" or "qbo" for the OFX reader. Each
// answers the statements the file holds, in file order and never none; the refusal is the
// sentence the user reads. Safe to call from any thread; it keeps no state.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "model/model.h"

namespace vault_core::readers {

struct ReadFile {
  std::string format;  // "pdf", "csv" or "ofx"
  std::vector<model::Statement> statements;
};

std::expected<ReadFile, std::string> read(std::string_view name, ByteView bytes);

}  // namespace vault_core::readers
