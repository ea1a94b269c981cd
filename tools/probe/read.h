// The readers behind "corvelle-probe read", chosen by the file's lower-cased extension. A
// reader for another format adds itself from its own file with a static ReaderRegistration,
// prints its JSON on standard output and returns the exit status as a command does.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/model.h"
#include "readers/csv/row.h"

namespace probe {

struct Reader {
  std::vector<std::string_view> extensions;
  int (*read)(std::string_view bytes);
  // The file as statements (one per account it holds), for the commands that work on
  // statements, or the reader's refusal text; null for a reader that offers only `read`.
  std::expected<std::vector<vault_core::model::Statement>, std::string> (*statements)(
      std::string_view bytes) = nullptr;
};

struct ReaderRegistration {
  explicit ReaderRegistration(Reader r);
};

// The reader that the file name's extension selects, or null.
const Reader* reader_for(std::string_view path);

// Rows as the read command prints them.
nlohmann::ordered_json rows_json(const std::vector<vault_core::readers::csv::Row>& rows);

}  // namespace probe
