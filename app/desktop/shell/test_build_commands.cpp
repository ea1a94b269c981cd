// The self-test and capture harness's commands. The program answers them as one that is not a
// test build: no test mode is active, every test action is refused, and nothing touches the
// records, the window or the disk. Only when the test build's main has given the shell its
// TestBuild do they do their test work; the program's main never does.
#include "commands.h"
#include "test_build.h"

namespace vault_shell {

namespace {

// Serves two commands, told apart by name. In the test build "is_test_build" answers true, while
// "capture_paged" asks the TestBuild and may answer false. Without a TestBuild both reach the last
// line and answer false.
Outcome is_test_build(const Command& c, const ShellContext& ctx, const Payload&) {
  if (ctx.test_build && c.name == "capture_paged") return Json(ctx.test_build->capture_paged());
  return Json(ctx.test_build != nullptr);
}

// Serves four commands. The last return is for "capture_household" but takes every name not tested
// above it, so another command pointed here needs its own test first, or it would answer with the
// household.
Outcome answer_null(const Command& c, const ShellContext& ctx, const Payload&) {
  if (!ctx.test_build) return Json(nullptr);
  if (c.name == "capture_look") return ctx.test_build->capture_look();
  if (c.name == "selftest_restore") return ctx.test_build->selftest_restore();
  if (c.name == "selftest") return ctx.test_build->selftest();
  return ctx.test_build->capture_household();
}

// The payload is read before the build is looked at, so a bad height gets the payload's error in
// either build. The other handlers that take fields keep this order.
Outcome capture_size(const Command&, const ShellContext& ctx, const Payload& p) {
  auto h = p.number("height");
  if (!h) return std::unexpected(h.error());
  if (ctx.test_build) return ctx.test_build->capture_size(*h);
  return std::unexpected(std::string("not in capture mode"));
}

Outcome capture_shot(const Command&, const ShellContext& ctx, const Payload& p) {
  auto n = p.text("name");
  if (!n) return std::unexpected(n.error());
  if (ctx.test_build) return ctx.test_build->capture_shot(*n);
  return std::unexpected(std::string("not in capture mode"));
}

Outcome selftest_crash(const Command&, const ShellContext& ctx, const Payload&) {
  if (ctx.test_build) return ctx.test_build->selftest_crash(ctx);
  return std::unexpected(std::string("not available"));
}

Outcome selftest_keep_code(const Command&, const ShellContext& ctx, const Payload& p) {
  auto c = p.text("code");
  if (!c) return std::unexpected(c.error());
  if (ctx.test_build) return ctx.test_build->selftest_keep_code(*c);
  return std::unexpected(std::string("not available"));
}

Outcome selftest_leave_crash(const Command&, const ShellContext& ctx, const Payload&) {
  if (ctx.test_build) return ctx.test_build->selftest_leave_crash(ctx);
  // Without a TestBuild the answer is a plain false, unless the environment gives VAULT_CRASH:
  // then the request is refused with an error.
  if (ctx.env("VAULT_CRASH")) return std::unexpected(std::string("not available"));
  return Json(false);
}

Outcome report(const Command&, const ShellContext& ctx, const Payload& p) {
  auto l = p.text("line");
  if (!l) return std::unexpected(l.error());
  auto d = p.flag("done");
  if (!d) return std::unexpected(d.error());
  // Without a TestBuild the line is dropped and the page still gets null, where capture_shot would
  // answer an error.
  if (ctx.test_build) ctx.test_build->report(*l, *d);
  return Json(nullptr);
}

using enum Type;
constexpr Param kHeight[] = {{"height", number}};
constexpr Param kName[] = {{"name", text}};
constexpr Param kCode[] = {{"code", text}};
constexpr Param kLine[] = {{"line", text}, {"done", flag}};

// Handlers shared by several rows choose by the row's name, so renaming a row means changing the
// comparison in its handler too.
constexpr Command kTestBuild[] = {
    {"is_test_build", Kind::ordinary, is_test_build},
    {"capture_paged", Kind::ordinary, is_test_build},
    {"capture_look", Kind::ordinary, answer_null},
    {"selftest_restore", Kind::ordinary, answer_null},
    {"selftest", Kind::ordinary, answer_null},
    {"capture_household", Kind::ordinary, answer_null},
    {"capture_size", Kind::ordinary, capture_size, kHeight},
    {"capture_shot", Kind::ordinary, capture_shot, kName},
    {"selftest_crash", Kind::ordinary, selftest_crash},
    {"selftest_keep_code", Kind::ordinary, selftest_keep_code, kCode},
    {"selftest_leave_crash", Kind::ordinary, selftest_leave_crash},
    {"report", Kind::ordinary, report, kLine},
};

}  // namespace

std::span<const Command> test_build_commands() { return kTestBuild; }

}  // namespace vault_shell
