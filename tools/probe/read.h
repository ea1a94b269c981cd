// The readers behind "corvelle-probe read", chosen by the file's lower-cased extension. A
// reader for another format adds itself from its own file with a static ReaderRegistration,
// prints its JSON on standard output and returns the exit status as a command does.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "csvimport/row.h"

namespace probe {

struct Reader {
  std::vector<std::string_view> extensions;
  int (*read)(std::string_view bytes);
};

struct ReaderRegistration {
  explicit ReaderRegistration(Reader r);
};

// Rows as the read command prints them.
nlohmann::ordered_json rows_json(const std::vector<vault_core::csvimport::Row>& rows);

}  // namespace probe
