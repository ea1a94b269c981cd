// The commands that talk to the operating system rather than to the records: the device
// check around the device key, crash reports and feedback mail, privacy facts and the window.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/text.h"
#include "commands.h"
#include "feedback.h"
#include "files.h"
#include "network_filter.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

// Wraps a text as the error side of a result, so a handler can return it directly as its Outcome.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

constexpr std::string_view kEnableReason = "turn on unlocking Corvelle with this device";
constexpr std::string_view kUnlockReason = "unlock Corvelle";

// A context without a device check refuses with the "unavailable" text: a null pointer never
// counts as a passed check.
std::expected<void, std::string> device_check(const ShellContext& ctx, std::string_view reason) {
  if (!ctx.device_check) return std::unexpected(check_text(CheckOutcome::unavailable));
  return ctx.device_check->verify(std::string(reason));
}

// ---- the device key ----------------------------------------------------------------------

Outcome enable_keychain(const Command&, const ShellContext& ctx, const Payload&) {
  // The check comes before the service call, so a refused or failed check leaves the device key as
  // it was and the page gets the check's own text.
  if (auto ok = device_check(ctx, kEnableReason); !ok) return fail(ok.error());
  auto a = ctx.backend.call("enable_keychain", Json::object());
  if (!a) return fail(a.error().text);
  return Json(nullptr);
}

Outcome disable_keychain(const Command&, const ShellContext& ctx, const Payload&) {
  auto a = ctx.backend.service("disable_keychain", Json::object());
  if (!a) return fail(a.error().text);
  return Json(nullptr);
}

// Same order as enable_keychain: no call reaches the backend until the check has passed. Here the
// backend's result matters to the page, so it goes through page_answer instead of being replaced
// by null.
Outcome unlock_with_keychain(const Command&, const ShellContext& ctx, const Payload&) {
  if (auto ok = device_check(ctx, kUnlockReason); !ok) return fail(ok.error());
  return page_answer(ctx.backend.call("unlock_with_keychain", Json::object()));
}

// ---- crash reports and feedback ------------------------------------------------------------

fs::path crash_dir(const ShellContext& ctx) { return ctx.data_dir / "crash-reports"; }

// A report is a few lines (the about text, where, what); anything this large is not one.
constexpr std::uint64_t kMostCrashReportBytes = 1024 * 1024;

Outcome feedback_about(const Command&, const ShellContext&, const Payload&) {
  return Json(feedback::about_text());
}

Outcome feedback_mail(const Command&, const ShellContext& ctx, const Payload& p) {
  auto subject = p.text("subject");
  if (!subject) return fail(subject.error());
  auto body = p.text("body");
  if (!body) return fail(body.error());
  const std::string link = feedback::mail_link(*subject, *body);
  // `rfind` with position 0 looks only at the start, so this is a prefix test. It is
  // case-sensitive: "Mailto:" would be refused.
  if (link.rfind("mailto:", 0) != 0) return fail("only an email link can be opened");
  // The launcher is null when it could not be started in begin_process; the page then gets a
  // reason instead of a silent failure.
  if (!ctx.launcher) return fail("couldn't open your email app (the launcher isn't running)");
  if (auto opened = ctx.launcher->open_mail(link); !opened)
    return fail("couldn't open your email app (" + opened.error() + ")");
  return Json(link);
}

// A folder that cannot be opened, such as one not made yet, sets `ec` at once, so the loop is
// skipped and the page gets an empty array, not an error. An error while stepping ends the loop
// too, and what was found so far is still listed.
Outcome crash_reports(const Command&, const ShellContext& ctx, const Payload&) {
  std::vector<std::pair<std::string, std::string>> found;  // raw name, text
  std::error_code ec;
  fs::directory_iterator it(crash_dir(ctx), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string raw = it->path().filename().native();
    const std::string name = vault_core::decode_lossy(raw);
    if (!name.starts_with("crash-") || !name.ends_with(".txt")) continue;
    // A link, a pipe or a device in the folder is listed with the empty text, never followed
    // or waited on; so is a file far larger than any report, refused by its size.
    auto bytes = read_regular_file(it->path(), /*follow_links=*/false, kMostCrashReportBytes);
    std::string text;
    if (bytes) text.assign(bytes->begin(), bytes->end());
    // Text that is not valid UTF-8 is emptied, but its entry stays, so the page still learns that
    // the report exists.
    if (!vault_core::is_valid_utf8(text)) text.clear();
    found.emplace_back(raw, std::move(text));
  }
  // Ordered by the raw name's bytes, so reports whose seconds have equally many digits come oldest
  // first. Within one second "-page-2.txt" precedes "-page.txt", because '-' sorts before '.'.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json list = Json::array();
  for (auto& [raw, text] : found)
    list.push_back(Json{{"id", vault_core::decode_lossy(raw)}, {"text", std::move(text)}});
  return list;
}

// The page's error while drawing a screen: kept as a report beside the crash reports, under a
// name no other report has ("crash-{seconds}-page.txt", then "-page-2" and on), so that two in
// one second are both kept and the Privacy tab's list shows them as it shows a crash.
Outcome page_fault(const Command&, const ShellContext& ctx, const Payload& p) {
  auto where = p.text("where");
  if (!where) return fail(where.error());
  auto message = p.text("message");
  if (!message) return fail(message.error());
  auto stack = p.text("stack");
  if (!stack) return fail(stack.error());
  const std::string text = feedback::page_fault_text(*where, *message, *stack);
  const fs::path dir = crash_dir(ctx);
  // Owner-only, as the crash hook makes it.
  std::error_code ec;
  // `mkdir` below makes one level only, so the parent has to exist first. The error is not read
  // here: if the data folder is still absent, `mkdir` fails and its reason is what the page gets.
  fs::create_directories(ctx.data_dir, ec);
  // EEXIST is the usual case from the second report on. The 0700 mode applies only to a folder
  // made by this call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const std::string stem = "crash-" + std::to_string(seconds) + "-page";
  for (int n = 1; n <= 100; ++n) {
    const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
    const fs::path path = dir / name;
    // The link itself is looked at, not its target, so even a dangling link counts as a taken
    // name. A name whose status cannot be read is skipped as well, since its type is then not
    // `not_found`. With the plain name and "-page-2" taken, the third report gets "-page-3".
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) continue;
    auto written = write_file(path, vault_core::as_bytes(text));
    // A failed write ends the command; the next number is tried only when a name is taken.
    if (!written) return fail(written.error());
    // The bare file name has the form delete_crash_report accepts as an id.
    return Json(name);
  }
  return fail("too many reports in one second");
}

Outcome delete_crash_report(const Command&, const ShellContext& ctx, const Payload& p) {
  auto id = p.text("id");
  if (!id) return fail(id.error());
  const std::string& s = *id;
  // The id is joined to the crash folder's path, so it must be a single plain name there: a
  // separator or ".." could lead to another folder. A NUL would end the path early for the system
  // call, so that "crash-1.txt", NUL, ".txt" passes the suffix test yet names "crash-1.txt".
  if (!s.starts_with("crash-") || !s.ends_with(".txt") || s.find('/') != std::string::npos ||
      s.find('\\') != std::string::npos || s.find("..") != std::string::npos ||
      s.find('\0') != std::string::npos)
    return fail("not a crash report");
  std::error_code ec;
  // `remove` returns false without an error when the file is not there, so that case is given an
  // error of its own; otherwise the page would be told of a failure with a success text. A link is
  // removed itself, not what it points to.
  if (!fs::remove(crash_dir(ctx) / s, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail(ec.message());
  }
  return Json(nullptr);
}

// ---- privacy facts and the window ----------------------------------------------------------

constexpr std::string_view kEnforced =
    "Corvelle turns off its own internet access as it starts, before it opens your records: from "
    "then on Linux refuses every internet connection that the part of Corvelle that holds your "
    "key and reads your statements tries to open, and the same goes for the web component that "
    "draws its window. {} That component's crash reports stay on this computer.";
constexpr std::string_view kEnforcedSetting =
    "A setting built into Corvelle stops its window loading anything from the internet.";

Outcome reach_info(const Command&, const ShellContext&, const Payload&) {
  std::string enforced(kEnforced);
  // The template must keep its "{}": without it `find` returns npos and `replace` throws.
  enforced.replace(enforced.find("{}"), 2, kEnforcedSetting);
  return Json{{"version", std::string(feedback::kVersion)},
              {"os", "Linux"},
              {"reaches", Json::array()},
              {"enforced", enforced},
              {"firewall", internet_refused()},
              {"never", Json::array({"no account with us", "no telemetry or analytics",
                                     "no crash reports from Corvelle unless you choose to send one",
                                     "no AI connector of any kind"})},
              {"source", "Corvelle's code is not open source and hasn't been independently audited yet."}};
}

// The folder comes from the backend's "status" answer and the payload is ignored, so the page
// cannot choose what is opened.
Outcome reveal_folder(const Command&, const ShellContext& ctx, const Payload&) {
  auto status = ctx.backend.call("status", Json::object());
  if (!status) return fail(status.error().text);
  // An answer that is no object, or has no "dir", becomes null here and fails the string test
  // below, so one message covers each of these cases.
  const Json dir = status->is_object() ? status->value("dir", Json()) : Json();
  if (!dir.is_string() || dir.get<std::string>().empty()) return fail("the Corvelle folder isn't known yet");
  std::error_code ec;
  // A relative folder is resolved against this process's working folder before the launcher gets
  // it.
  const fs::path folder = fs::absolute(dir.get<std::string>(), ec);
  if (ec || !fs::is_directory(folder, ec)) return fail("the Corvelle folder isn't there");
  if (!ctx.launcher) return fail("couldn't open the file manager: the launcher isn't running");
  if (auto opened = ctx.launcher->open_folder(folder); !opened)
    return fail("couldn't open the file manager: " + opened.error());
  return Json(nullptr);
}

Outcome hide_now(const Command&, const ShellContext& ctx, const Payload&) {
  if (ctx.minimise) {
    if (auto done = ctx.minimise(); !done) return fail(done.error());
  }
  return Json(nullptr);
}

using enum Type;
// These names must match those the handlers read with `p.text`; rename a field in both places.
constexpr Param kMail[] = {{"subject", text}, {"body", text}};
constexpr Param kId[] = {{"id", text}};
constexpr Param kFault[] = {{"where", text}, {"message", text}, {"stack", text}};

// Both commands that wait for a device check are long-running: the check lasts as long as the user
// takes, and the task pool's threads exist for such waits.
constexpr Command kSystem[] = {
    {"enable_keychain", Kind::long_running, enable_keychain},
    {"disable_keychain", Kind::ordinary, disable_keychain},
    {"unlock_with_keychain", Kind::long_running, unlock_with_keychain},
    {"feedback_about", Kind::ordinary, feedback_about},
    {"feedback_mail", Kind::ordinary, feedback_mail, kMail},
    {"crash_reports", Kind::ordinary, crash_reports},
    {"delete_crash_report", Kind::ordinary, delete_crash_report, kId},
    {"page_fault", Kind::ordinary, page_fault, kFault},
    {"reach_info", Kind::long_running, reach_info},
    {"reveal_folder", Kind::ordinary, reveal_folder},
    {"hide_now", Kind::ordinary, hide_now},
};

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const Command> system_commands() { return kSystem; }

}  // namespace vault_shell
