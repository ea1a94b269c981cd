/*
 * Carries out the page's test commands on the real window, and reads the command line that chooses
 * the run. parse_test_run fills a TestRun, and window_test_build wraps it with the host in a
 * WindowTestBuild, whose mode and folder decide what most commands answer. Self-test and restore
 * are two runs joined by a file: the first keeps a recovery code in its folder, the second reads
 * it back. A capture run sizes the window first and then takes the picture, both while turning the
 * main loop from inside a command.
 */
#include "test_build_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/base64.h"
#include "commands.h"
#include "feedback.h"
#include "synthetic_files.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

// selftest_keep_code writes this file and selftest_restore reads it, so a restore run needs the
// folder of an earlier self-test.
constexpr const char* kCodeFile = "recovery-code.txt";

// Turns the main loop (we are on it, inside a command) until `done` or the time is up.
template <class Pred>
bool spin_until(Pred done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the time, so one that already holds succeeds without turning
  // the loop.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // This does not block when there are no events, so the deadline is still checked in a quiet
    // window; the short sleep keeps the wait from using a whole processor.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The contents go as base64 because a JSON string must be valid UTF-8, which the bytes of a file
// need not be.
Json synthetic_files() {
  Json files = Json::array();
  for (const auto& f : synthetic::files())
    files.push_back({{"name", std::string(f.name)}, {"b64", vault_core::base64::encode(f.content)}});
  return files;
}

// One safe file name from the page's picture name: no "/" or NUL, never "." or "..".
std::string picture_file(const std::string& name) {
  // For example "a/b" becomes "ab.png" and "../x" becomes "..x.png", while "/" and ".." both
  // become "shot.png". Names that differ only in what is dropped share one file, and the later
  // picture replaces the earlier.
  std::string out;
  for (char c : name)
    if (c != '/' && c != '\0') out += c;
  if (out.empty() || out == "." || out == "..") out = "shot";
  return out + ".png";
}

// Reports are named by the second, so two written within the same second share a file and the
// later one stays.
void write_crash(const ShellContext& ctx, std::string_view message, int line) {
  const fs::path dir = ctx.data_dir / "crash-reports";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  std::ofstream(dir / ("crash-" + std::to_string(secs) + ".txt"))
      << feedback::report_text(message, __FILE__, static_cast<unsigned>(line));
}

// Keeps only a reference to the host, which must therefore outlive this object.
class WindowTestBuild final : public TestBuild {
 public:
  WindowTestBuild(TestRun run, WindowHost& host) : run_(std::move(run)), host_(host) {}

  Json selftest() override {
    // Restore and capture runs get the files too; only a run without a mode gets null.
    if (run_.mode == TestRun::Mode::none) return nullptr;
    return synthetic_files();
  }

  Json capture_household() override {
    if (run_.mode != TestRun::Mode::capture) return nullptr;
    // The parts refer to one another by name: an account's "profile" is an id from "profiles", an
    // assignment's "account" is an id from "accounts", and each "file" must be the name of a
    // synthetic file. Changing one means changing the others. Amounts are strings, which keeps
    // their decimals exact.
    return {
        {"passphrase", "harbor lamp-sorting"},
        {"files", synthetic_files()},
        {"balances", {{{"file", "checking_oct.csv"}, {"opening", "1000.00"}, {"closing", "3461.61"}}}},
        {"profiles",
         {{{"id", "us"}, {"kind", "joint"}, {"label", "Household"}, {"people", {"Synthetic Person", "Synthetic Partner"}}},
          {{"id", "dad"},
           {"kind", "poa"},
           {"label", "Dad"},
           {"people", Json::array()},
           {"principal", "Synthetic Parent"},
           {"agent", "Synthetic Person"}}}},
        {"accounts",
         {{{"id", "joint"}, {"name", "Joint checking"}, {"account_type", "checking"}, {"profile", "us"}},
          {{"id", "dad"}, {"name", "Dad's checking"}, {"account_type", "checking"}, {"profile", "dad"}}}},
        {"assign",
         {{{"file", "checking_sep.pdf"}, {"account", "joint"}}, {{"file", "checking_oct.csv"}, {"account", "joint"}}}},
        {"plan",
         {{"limits",
           {{{"name", "Groceries"}, {"categories", {"Groceries"}}, {"monthly", "450"}},
            {{"name", "Dining"}, {"categories", {"Dining"}}, {"monthly", "200"}},
            {{"name", "Other"}, {"categories", {"Personal", "Subscriptions", "Uncategorized"}}, {"monthly", "300"}}}},
          {"separate_income", Json::array()}}},
        {"rules", {{{"match", "ZEPHYRMART"}, {"name", "Zephyr Mart"}, {"category", "Groceries"}}}},
    };
  }

  Json selftest_restore() override {
    if (run_.mode != TestRun::Mode::restore) return nullptr;
    std::ifstream in(run_.dir / kCodeFile);
    std::string code;
    // Only the first line counts, without its newline, which matches how selftest_keep_code writes
    // it. A missing file or an empty line gives null.
    if (!std::getline(in, code) || code.empty()) return nullptr;
    return code;
  }

  Json capture_look() override { return run_.look; }
  bool capture_paged() override { return run_.paged; }

  // With --paged --size 1280x800 a request for 5000 gives a window 800 high. Without --paged it
  // gives 5000, a request for 20000 is held to 16000, and only the width of --size is used.
  Outcome capture_size(std::uint32_t height) override {
    if (run_.mode != TestRun::Mode::capture) return std::unexpected(std::string("not in capture mode"));
    // A tall picture stays as tall as the page asks; window-high pages take the chosen height.
    const int h = run_.paged && run_.height > 0 ? run_.height : static_cast<int>(std::min<std::uint32_t>(height, 16000));
    GtkWindow* w = host_.window();
    if (w == nullptr) return std::unexpected(std::string("the window is gone"));
    gtk_window_resize(w, run_.width, h);
    // A resize is only a request: the view gets its new height as the loop turns. One pixel short
    // is accepted, and after 5 seconds the command goes on with whatever height there is.
    spin_until([&] { return gtk_widget_get_allocated_height(GTK_WIDGET(host_.view())) >= h - 1; }, 5);
    return Json(nullptr);
  }

  Outcome capture_shot(const std::string& name) override {
    if (run_.mode != TestRun::Mode::capture) return std::unexpected(std::string("not in capture mode"));
    struct Shot {
      bool done = false;
      std::string error;
      fs::path file;
    } shot;
    std::error_code ec;
    fs::create_directories(run_.dir, ec);
    shot.file = run_.dir / picture_file(name);
    // Only the visible part of the view is taken, so the picture is as tall as the view is now;
    // capture_size has to come first.
    webkit_web_view_get_snapshot(
        host_.view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<Shot*>(data);
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (surface == nullptr) {
            s->error = error ? error->message : "no picture";
            if (error) g_error_free(error);
          } else {
            if (cairo_surface_write_to_png(surface, s->file.c_str()) != CAIRO_STATUS_SUCCESS)
              s->error = "couldn't write " + s->file.string();
            // The finished snapshot belongs to the caller, so it is released whether or not the
            // file could be written.
            cairo_surface_destroy(surface);
          }
          s->done = true;
        },
        &shot);
    // The callback holds a pointer to `shot`: wait for it whatever happens.
    while (!shot.done) g_main_context_iteration(nullptr, TRUE);
    if (!shot.error.empty()) return std::unexpected("couldn't take the picture: " + shot.error);
    return Json(nullptr);
  }

  Outcome selftest_crash(const ShellContext& ctx) override {
    // The message carries an account-like number, which the report must not keep.
    write_crash(ctx, "the self-test's crash while reading account 123456", __LINE__);
    return Json(nullptr);
  }

  Outcome selftest_keep_code(const std::string& code) override {
    std::error_code ec;
    fs::create_directories(run_.dir, ec);
    // Truncating replaces the code of an earlier run in the same folder, so a restore cannot read
    // an old one.
    std::ofstream out(run_.dir / kCodeFile, std::ios::trunc);
    out << code << '\n';
    if (!out) return std::unexpected("couldn't keep the recovery code in " + run_.dir.string());
    return Json(nullptr);
  }

  Outcome selftest_leave_crash(const ShellContext& ctx) override {
    // The answer tells the page whether VAULT_CRASH asked for a report in this run.
    if (!ctx.env("VAULT_CRASH")) return Json(false);
    write_crash(ctx, "a crash left by the self-test for the next start", __LINE__);
    return Json(true);
  }

  void report(const std::string& line, bool done) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered in blocks; without the flush, whoever follows the run
    // would see its lines late.
    std::fflush(stdout);
    // After the answer has gone back to the page, close the window, which ends the program.
    if (done)
      g_timeout_add(300, +[](gpointer w) -> gboolean {
        if (GTK_IS_WINDOW(w)) gtk_window_close(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      }, host_.window());
  }

 private:
  TestRun run_;
  WindowHost& host_;
};

}  // namespace

// Arguments it does not know are passed over. When several modes are given, the last one wins,
// along with its folder.
std::expected<TestRun, std::string> parse_test_run(int argc, char** argv) {
  TestRun run;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves `i` past it, so that the loop does not read
    // the value as an option. It gives nothing when the option comes last.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--selftest" || a == "--restore" || a == "--capture") {
      auto dir = value();
      if (!dir) return std::unexpected(a + " needs a folder");
      run.mode = a == "--selftest" ? TestRun::Mode::selftest
                 : a == "--restore" ? TestRun::Mode::restore
                                    : TestRun::Mode::capture;
      run.dir = *dir;
    } else if (a == "--look") {
      auto look = value();
      if (!look || (*look != "light" && *look != "dark" && *look != "large"))
        return std::unexpected(std::string("--look is light, dark or large"));
      run.look = *look;
    } else if (a == "--paged") {
      run.paged = true;
    } else if (a == "--size") {
      auto size = value();
      int w = 0, h = 0;
      char x = 0, rest = 0;
      // The fourth field catches trailing text: "1024x768" fills three fields and passes,
      // "1024x768p" fills four and "1024" only one, so both are refused. The limits themselves,
      // 320 and 4000, are allowed.
      if (!size || std::sscanf(size->c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 ||
          w > 4000 || h < 320 || h > 4000)
        return std::unexpected(std::string("--size is WIDTHxHEIGHT, each from 320 to 4000"));
      run.width = w;
      run.height = h;
    }
  }
  return run;
}

std::shared_ptr<TestBuild> window_test_build(TestRun run, WindowHost& host) {
  return std::make_shared<WindowTestBuild>(std::move(run), host);
}

}  // namespace vault_shell
