// Files that the service hands over as base64 and the shell writes, and the folder walk that
// reads another records folder. Suggested names always become one path component, so
// nothing is written outside the folder the user (or `VAULT_EXPORT_DIR`) chose.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "command_port.h"

namespace vault_shell {

// The bytes of a file object's `b64` (a missing or non-text value is the empty file); only
// canonical base64 is accepted, else "the service returned a damaged file".
std::expected<vault_core::Bytes, std::string> decode_file(const Json& file);

// `name` as one safe path component: every "/" and NUL dropped; "", "." and ".." become
// `fallback`.
std::string safe_name(std::string_view name, std::string_view fallback);

// Who may read a written file: anyone the folder lets in, or its owner alone (a backup, which
// anyone who copies it could try codes against).
enum class Access { shared, owner_only };

// Creates or truncates `target` and writes `bytes`; the failure is the system's description.
// An owner-only file is 0600 also when it existed before with a wider mode.
std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            vault_core::ByteView bytes,
                                            Access access = Access::shared);

// The whole content of a regular file, never waiting on a pipe or a device; with
// `follow_links` false a link at the last component is refused, not followed. The failure is
// the system's description.
std::expected<vault_core::Bytes, std::string> read_regular_file(const std::filesystem::path& path,
                                                                bool follow_links);

// Appends {path, b64} for every file under `dir`, depth first in the order the system lists
// each folder, paths relative to `root` joined by "/". Links are skipped, never followed.
std::expected<void, std::string> walk(const std::filesystem::path& root,
                                      const std::filesystem::path& dir, Json& files);

}  // namespace vault_shell
