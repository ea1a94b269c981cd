// The test build's synthetic statements (app/desktop/testbuild/synthetic, made by its
// make-synthetic script), built into corvelle-testbuild only.
#pragma once

#include <span>
#include <string_view>

namespace vault_shell::synthetic {

struct File {
  std::string_view name;
  std::string_view content;
};

// In file-name order.
std::span<const File> files();

}  // namespace vault_shell::synthetic
