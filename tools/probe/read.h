// The readers behind "corvelle-probe read", chosen by the file's lower-cased extension. A
// reader for another format adds itself from its own file with a static ReaderRegistration,
// prints its JSON on standard output and returns the exit status as a command does.
#pragma once

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_writer.h"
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

// The read command's answer, written as it is built, straight from what was read, and sent
// out in parts: a file of a million rows never becomes one tree of JSON values or one string.
// Its text is what printing the same value as a tree would give.
class Answer {
 public:
  vault_core::json::Writer& writer() { return w_; }
  void send_if_large() {
    if (w_.size() >= (1u << 16)) send();
  }
  void finish() {
    send();
    std::fputc('\n', stdout);
  }

 private:
  void send() {
    const std::string_view part = w_.text();
    std::fwrite(part.data(), 1, part.size(), stdout);
    w_.clear();
  }
  vault_core::json::Writer w_;
};

// Rows as the read command prints them.
nlohmann::ordered_json rows_json(const std::vector<vault_core::readers::csv::Row>& rows);

}  // namespace probe
