// Saving files, restoring a backup and opening records from another folder.
#include "commands.h"

namespace vault_shell {

namespace {

// Answers with the same error whatever the payload holds.
Outcome not_yet(const Command&, const ShellContext&, const Payload&) {
  return std::unexpected(std::string("not available"));
}

// Being long_running, these are handed by Router::invoke to its pool, so even this short answer
// comes from a task. Their `pass` stays at its default, which not_yet doesn't read.
constexpr Command kFiles[] = {
    {"save_report_text", Kind::long_running, not_yet},
    {"save_backup", Kind::long_running, not_yet},
    {"export_csv", Kind::long_running, not_yet},
    {"export_pdf", Kind::long_running, not_yet},
    {"export_report_pdf", Kind::long_running, not_yet},
    {"export_report_csvs", Kind::long_running, not_yet},
    {"restore_backup", Kind::long_running, not_yet},
    {"open_existing_vault", Kind::long_running, not_yet},
};

}  // namespace

std::span<const Command> file_commands() { return kFiles; }

}  // namespace vault_shell
