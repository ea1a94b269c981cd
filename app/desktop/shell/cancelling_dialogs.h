// Dialogs that answer "cancelled" at once: the commands driver runs without a window, so
// only the environment variables that bypass the dialogs lead anywhere.
#pragma once

#include "dialogs.h"

namespace vault_shell {

class CancellingDialogs : public Dialogs {
 public:
  std::optional<std::filesystem::path> save_file(const std::string&, const std::string&,
                                                 const std::vector<FileFilter>&,
                                                 const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> open_file(const std::string&, const std::vector<FileFilter>&,
                                                 const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_folder(const std::string&, const std::filesystem::path&) override {
    return std::nullopt;
  }
  void tell(const std::string&) override {}
};

}  // namespace vault_shell
