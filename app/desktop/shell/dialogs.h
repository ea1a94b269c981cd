// Native file dialogs behind a small interface, so the shell's file commands can be tested with a
// double that answers a path or "cancelled", and tells the user why a choice was refused. Every call blocks its caller (a worker thread, never
// the window's main thread) until the user answers; an empty optional means cancelled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vault_shell {

struct FileFilter {
  std::string name;                   // e.g. "Corvelle backup"
  std::vector<std::string> patterns;  // e.g. {"*.corvelle"}
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Where to save a file; suggested_name is already one safe path component. The dialog opens
  // in `folder`, or where the system chooses when it is empty.
  virtual std::optional<std::filesystem::path> save_file(const std::string& title,
                                                         const std::string& suggested_name,
                                                         const std::vector<FileFilter>& filters,
                                                         const std::filesystem::path& folder) = 0;
  // One existing file to open; the dialog opens in `folder` as save_file's does.
  virtual std::optional<std::filesystem::path> open_file(const std::string& title,
                                                         const std::vector<FileFilter>& filters,
                                                         const std::filesystem::path& folder) = 0;
  // One existing folder; the dialog opens in `folder` as save_file's does.
  virtual std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                           const std::filesystem::path& folder) = 0;
  // Tells the user why what they chose in a dialog was refused, and waits until they have read it
  // (the message closed).
  virtual void tell(const std::string& text) = 0;
};

}  // namespace vault_shell
