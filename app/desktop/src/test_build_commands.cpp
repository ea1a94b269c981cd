// The self-test and capture harness's commands, as a program that is not a test build
// answers them: no test mode is active, every test action is refused, and nothing touches
// the records, the window or the disk.
#include "commands.h"

namespace vault_shell {

namespace {

// Neither the payload nor the context is read, so bad arguments still get this answer.
Outcome answer_false(const Command&, const ShellContext&, const Payload&) { return Json(false); }
Outcome answer_null(const Command&, const ShellContext&, const Payload&) { return Json(nullptr); }

// The height is checked before the refusal, so a bad payload gets its own error and a good one
// "not in capture mode".
Outcome capture_size(const Command&, const ShellContext&, const Payload& p) {
  if (auto h = p.number("height"); !h) return std::unexpected(h.error());
  return std::unexpected(std::string("not in capture mode"));
}

// Like capture_size, a bad argument is reported ahead of the refusal.
Outcome capture_shot(const Command&, const ShellContext&, const Payload& p) {
  if (auto n = p.text("name"); !n) return std::unexpected(n.error());
  return std::unexpected(std::string("not in capture mode"));
}

// Refuses without reading the payload, unlike selftest_keep_code.
Outcome selftest_crash(const Command&, const ShellContext&, const Payload&) {
  return std::unexpected(std::string("not available"));
}

// The code is only checked; it is neither kept nor passed on.
Outcome selftest_keep_code(const Command&, const ShellContext&, const Payload& p) {
  if (auto c = p.text("code"); !c) return std::unexpected(c.error());
  return std::unexpected(std::string("not available"));
}

Outcome selftest_leave_crash(const Command&, const ShellContext& ctx, const Payload&) {
  // Only whether the variable is set counts, not its value. The environment is read on each call,
  // so a change shows in the next answer.
  if (ctx.env("VAULT_CRASH")) return std::unexpected(std::string("not available"));
  return Json(false);
}

// Checks `line`, then `done`, and discards both. With both bad, the error is the one for `line`.
Outcome report(const Command&, const ShellContext&, const Payload& p) {
  if (auto l = p.text("line"); !l) return std::unexpected(l.error());
  if (auto d = p.flag("done"); !d) return std::unexpected(d.error());
  return Json(nullptr);
}

// These rows use no request, so their `pass` stays at its default. All are ordinary and are
// answered on the calling thread.
constexpr Command kTestBuild[] = {
    {"is_test_build", Kind::ordinary, answer_false},
    {"capture_paged", Kind::ordinary, answer_false},
    {"capture_look", Kind::ordinary, answer_null},
    {"selftest_restore", Kind::ordinary, answer_null},
    {"selftest", Kind::ordinary, answer_null},
    {"capture_household", Kind::ordinary, answer_null},
    {"capture_size", Kind::ordinary, capture_size},
    {"capture_shot", Kind::ordinary, capture_shot},
    {"selftest_crash", Kind::ordinary, selftest_crash},
    {"selftest_keep_code", Kind::ordinary, selftest_keep_code},
    {"selftest_leave_crash", Kind::ordinary, selftest_leave_crash},
    {"report", Kind::ordinary, report},
};

}  // namespace

// This family is joined last, so if a name were also in another family, find_command would return
// the other one.
std::span<const Command> test_build_commands() { return kTestBuild; }

}  // namespace vault_shell
