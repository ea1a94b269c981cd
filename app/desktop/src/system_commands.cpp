// The commands that talk to the operating system rather than to the records: the device
// check around the device key, crash reports and feedback mail, privacy facts and the window.
#include "commands.h"

namespace vault_shell {

namespace {

Outcome not_yet(const Command&, const ShellContext&, const Payload&) {
  return std::unexpected(std::string("not available"));
}

Outcome disable_keychain(const Command&, const ShellContext& ctx, const Payload&) {
  auto a = ctx.backend.service("disable_keychain", Json::object());
  if (!a) return std::unexpected(a.error());
  return Json(nullptr);
}

constexpr Command kSystem[] = {
    {"keychain_status", Kind::ordinary, pass_through, {Route::service, {}}},
    {"enable_keychain", Kind::long_running, not_yet},
    {"disable_keychain", Kind::ordinary, disable_keychain},
    {"unlock_with_keychain", Kind::long_running, not_yet},
    {"feedback_about", Kind::ordinary, not_yet},
    {"feedback_mail", Kind::ordinary, not_yet},
    {"crash_reports", Kind::ordinary, not_yet},
    {"delete_crash_report", Kind::ordinary, not_yet},
    {"reach_info", Kind::long_running, not_yet},
    {"reveal_folder", Kind::ordinary, not_yet},
    {"hide_now", Kind::ordinary, not_yet},
};

}  // namespace

std::span<const Command> system_commands() { return kSystem; }

}  // namespace vault_shell
