// Where a file dialog starts, where nothing may be saved, and the extension a saved file's name is
// given.
//
// The program's working folder is never a start: run from where it was built (`make run`, the
// desktop entry), that folder goes when the program is uninstalled, and a backup saved into it
// with it. Nor is the records folder or anything inside it: a backup kept beside the records it
// backs up is lost with them. Every file dialog, to open or to save, starts where the user last
// opened or saved a file while the program runs, else in the desktop's documents folder, else in
// home. The last folder is kept in memory only; thread-safe, as several commands may run at once.
//
// Nothing is saved inside the records folder (links resolved): a plain export there lies
// unencrypted beside the records, goes with them wherever the folder goes, and under the name of
// one of their own files would replace it.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace vault_shell {

// Why a save into the records folder is refused, and what to do instead.
inline constexpr std::string_view outside_records_text =
    "Choose a folder outside your records: Corvelle keeps only its own encrypted files there.";

// The extensions of a backup file, as the restore dialog's filter lists them: the first is the one
// a backup is saved with.
inline constexpr std::array<std::string_view, 2> backup_extensions{".corvelle", ".vaultbackup"};

class SavePlaces {
 public:
  // `documents` may be empty (the desktop names none); `records` is the records folder.
  SavePlaces(std::filesystem::path documents, std::filesystem::path home, std::filesystem::path records);
  // The desktop's documents folder and home, as GLib knows them, and `records`.
  static std::shared_ptr<SavePlaces> of_user(std::filesystem::path records);

  // The first of the last folder used, documents and home that is a folder now and is not
  // inside the records folder; empty when none is (the dialog's own default).
  std::filesystem::path start() const;
  // Remembers `folder` as where the user last opened or saved a file.
  void saved_in(const std::filesystem::path& folder);
  // Whether a file saved as `target` would be inside the records folder (or be the folder), links
  // on its way resolved (a link at `target` into the records too).
  bool in_records(const std::filesystem::path& target) const;

 private:
  const std::filesystem::path documents_, home_, records_;
  mutable std::mutex m_;
  std::filesystem::path last_;
};

// The path chosen in a save dialog for a file suggested as `suggested`, with the suggested name's
// extension added when the chosen name does not end with it: a backup's name may end with either
// backup extension, as written (the restore dialog lists no other case); a CSV, PDF or text file's
// with its extension in any case. A suggested name without an extension adds nothing.
std::filesystem::path with_kind_extension(const std::filesystem::path& chosen, std::string_view suggested);

}  // namespace vault_shell
