// The shell's state for every command that reaches the records: `Backend`.
//
// A `Backend` is two shared pointers: the `Transport` that holds the process's one command
// service, and the list of folders where earlier builds kept records. Both are made once at
// start-up and never change, so a `Backend` is copied freely (the idle watch owns one, the
// router another) and used from any thread at once without a lock of its own: the service's
// mutex orders the work on the records.
//
// `Backend::call` forwards a request unchanged, except for two that concern records left by
// earlier builds: a "status" answer with no records here is completed with every earlier
// folder that holds records, and "create_vault" is refused while such a folder exists and no
// records are here, unless the page asked to start fresh.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "service_error.h"

namespace vault_shell {

using Json = vault_core::json::Value;
using vault_service::ErrorKind;
using vault_service::ServiceError;
// A request's JSON answer, or one text for the user with the kind of failure it reports.
using Answer = std::expected<Json, ServiceError>;

// Where requests go: the command service in the program, a scripted double in tests.
class Transport {
 public:
  virtual ~Transport() = default;
  // Callable from any thread at the same time; only reads `args`.
  virtual Answer call(std::string_view name, const Json& args) = 0;
};

using FolderList = std::vector<std::filesystem::path>;

class Backend {
 public:
  Backend(std::shared_ptr<Transport> transport, std::shared_ptr<const FolderList> other_dirs);

  // Forwards to the service, completing "status" and guarding "create_vault".
  Answer call(std::string_view name, const Json& args) const;
  // Straight to the service, for the commands that bypass the guard.
  Answer service(std::string_view name, const Json& args) const;

  // The earlier folders, in list order, that hold an entry "VAULT" now (file or folder,
  // links followed), as display text.
  std::vector<std::string> found_elsewhere() const;

  const FolderList& other_dirs() const { return *other_dirs_; }

 private:
  Answer complete_status(Json answer) const;
  Answer guard_create(const Json& args) const;

  std::shared_ptr<Transport> transport_;
  std::shared_ptr<const FolderList> other_dirs_;
};

// The folders where earlier builds may have kept records: for each folder name (the
// identifier, then the two earlier builds' identifiers unless equal to it) a "Corvelle"
// folder beside the application data folder, then the same names' "vault" folders; the
// records folder and repeats left out. Nothing is looked at on disk.
FolderList other_vault_dirs(const std::filesystem::path& records_dir,
                            const std::filesystem::path& data_dir, std::string_view app_id);

// Equal paths component by component: "/" and "\" both separate, a trailing separator makes
// no difference, case does.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A path as text for the user: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& p);

}  // namespace vault_shell
