// corvelle-probe pdf-lines FILE: reads a PDF the way the statement reader does up to its text
// lines and prints one JSON array with an object per page: {"page", "unmapped_text", "lines"},
// each line {"y", "cells"}, each cell {"x", "text"}. A file the reader refuses prints the
// reader's error text alone on standard error and exits with 1.
#include <cstdio>
#include <iostream>

#include "command.h"
#include "readers/pdf/lines.h"

namespace probe {

namespace {

int run_pdf_lines(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: corvelle-probe pdf-lines FILE\n", stderr);
    return 2;
  }
  auto bytes = read_file(args[0]);
  if (!bytes) return 2;
  auto pages = vault_core::readers::pdf::extract(vault_core::as_bytes(bytes->view()));
  if (!pages) {
    std::cerr << pages.error().message << '\n';
    return 1;
  }
  auto out = nlohmann::ordered_json::array();
  for (const auto& page : *pages) {
    auto lines = nlohmann::ordered_json::array();
    for (const auto& line : vault_core::readers::pdf::lines(page)) {
      auto cells = nlohmann::ordered_json::array();
      for (const auto& cell : line.cells) cells.push_back({{"x", cell.x}, {"text", cell.text}});
      lines.push_back({{"y", line.y}, {"cells", std::move(cells)}});
    }
    out.push_back({{"page", page.page},
                   {"unmapped_text", page.unmapped_text},
                   {"lines", std::move(lines)}});
  }
  print_json(out);
  return 0;
}

const Registration pdf_lines_command{{"pdf-lines", "pdf-lines FILE", run_pdf_lines}};

}  // namespace

}  // namespace probe
