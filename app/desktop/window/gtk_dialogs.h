// The native file dialogs on GTK (and a message where a choice is refused): each call shows a GtkFileChooserNative on the main thread and
// blocks its caller (a worker thread) until the user answers. Called on the main thread itself it
// runs the dialog in a nested loop instead, so it cannot wait on itself.
#pragma once

#include "dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace vault_shell {

class GtkDialogs final : public Dialogs {
 public:
  // `parent` (may be null) is the window the dialogs belong to; main thread only.
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}

  std::optional<std::filesystem::path> save_file(const std::string& title,
                                                 const std::string& suggested_name,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::filesystem::path& folder) override;
  std::optional<std::filesystem::path> open_file(const std::string& title,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::filesystem::path& folder) override;
  std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                   const std::filesystem::path& folder) override;
  // A message with an OK button over the window, modal.
  void tell(const std::string& text) override;

 private:
  GtkWindow* parent_;
};

}  // namespace vault_shell
