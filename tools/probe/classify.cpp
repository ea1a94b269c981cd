// corvelle-probe classify FILE...: reads every file as "read" does, takes them together as one
// set of statements numbered from 1 in argument order, classifies their lines with the
// built-in rules and prints one JSON array with an object per line, in statement and row
// order: {"statement", "date", "description", "amount", "kind", "category", "label", "basis"}.
// A refused file prints the reader's error text alone on standard error and exits with 1.
#include <cstdio>
#include <iostream>

#include "analyse/classify.h"
#include "base/date.h"
#include "command.h"
#include "read.h"
#include "rules/parse.h"
#include "rules/starter_rules.h"

namespace probe {

namespace {

int run_classify(std::span<char* const> args) {
  if (args.empty()) {
    std::fputs("usage: corvelle-probe classify FILE...\n", stderr);
    return 2;
  }
  std::vector<vault_core::model::Statement> statements;
  for (const std::string path : args) {
    const Reader* reader = reader_for(path);
    if (reader == nullptr || reader->statements == nullptr) {
      std::fprintf(stderr, "corvelle-probe: no reader for %s\n", path.c_str());
      return 2;
    }
    auto bytes = read_file(path);
    if (!bytes) return 2;
    auto read = reader->statements(bytes->view());
    if (!read) {
      std::cerr << read.error() << '\n';
      return 1;
    }
    for (auto& s : *read) {
      s.number = static_cast<std::int64_t>(statements.size()) + 1;
      for (auto& line : s.transactions) line.statement_number = s.number;
      statements.push_back(std::move(s));
    }
  }

  auto rules = vault_core::rules::parse_rules(vault_core::rules::STARTER_RULES);
  if (!rules) {
    std::cerr << rules.error().text() << '\n';
    return 1;
  }
  auto out = nlohmann::ordered_json::array();
  for (const auto& line : vault_core::analyse::classify(statements, *rules)) {
    out.push_back({{"statement", line.statement_number},
                   {"date", vault_core::format_date(line.date)},
                   {"description", line.description},
                   {"amount", line.amount.to_string()},
                   {"kind", line.kind},
                   {"category", line.category},
                   {"label", line.label},
                   {"basis", line.basis}});
  }
  print_json(out);
  return 0;
}

const Registration classify_command{{"classify", "classify FILE...", run_classify}};

}  // namespace

}  // namespace probe
