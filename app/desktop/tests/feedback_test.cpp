#include "feedback.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "harness.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::read_text;
using testing::TempDir;

TEST(CrashReport, ScrubsDigitRunsTrimsTheEndAndCutsAt300Characters) {
  struct Case {
    std::string message;
    std::string what;
  };
  const std::vector<Case> cases = {
      {"card 12345 charged 12 at 9", "card # charged 12 at 9"},
      {"ends in digits 4242", "ends in digits #"},
      {"123", "#"},
      {"", ""},
      {"  lead kept, trail gone \t\n\xe2\x80\x83", "  lead kept, trail gone"},
      {std::string(500, 'a'), std::string(300, 'a')},
      {std::string(299, 'b') + "\xc3\xa9\xc3\xa9", std::string(299, 'b') + "\xc3\xa9"},
      {std::string(298, 'c') + "    x", std::string(298, 'c') + "  "},
  };
  for (const auto& c : cases) EXPECT_EQ(feedback::scrub(c.message), c.what) << c.message;
}

TEST(CrashReport, WhereIsTheFileNameAndLineWhateverTheSeparator) {
  EXPECT_EQ(feedback::location_text("src/shell/idle.rs", 88), "idle.rs:88");
  EXPECT_EQ(feedback::location_text("C:\\build\\src\\idle.rs", 88), "idle.rs:88");
  EXPECT_EQ(feedback::location_text("mixed/a\\b/c.cpp", 1), "c.cpp:1");
  EXPECT_EQ(feedback::location_text("bare.cpp", 7), "bare.cpp:7");
}

// The only crash-reports file written under `dir`.
std::string only_report(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  EXPECT_EQ(files.size(), 1u);
  if (files.empty()) return {};
  const std::string name = files[0].filename();
  EXPECT_TRUE(name.starts_with("crash-") && name.ends_with(".txt")) << name;
  return read_text(files[0]);
}

TEST(CrashReportDeathTest, FatalWritesTheReportAndStopsWith101) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "made" / "crash-reports";
  const std::string message = "account 1234567890 failed after 12 tries   ";
  EXPECT_EXIT(
      {
        feedback::install_crash_hook(dir);
        feedback::fatal(message);
      },
      ::testing::ExitedWithCode(101), "Corvelle stopped: account 1234567890");
  const std::string text = only_report(dir);
  const std::string about = feedback::about_text();
  EXPECT_EQ(about, "Corvelle 0.1.0 on linux (x86_64)");
  const std::string head = "Corvelle stopped unexpectedly.\n" + about + "\nWhere: feedback_test.cpp:";
  EXPECT_TRUE(text.starts_with(head)) << text;
  EXPECT_TRUE(text.ends_with("\nWhat: account # failed after 12 tries\n")) << text;
}

TEST(CrashReportDeathTest, AnUncaughtExceptionNamesOnlyItsType) {
  TempDir tmp;
  EXPECT_EXIT(
      {
        feedback::install_crash_hook(tmp.path());
        // Escaping a thread's function, the exception reaches the terminate handler.
        std::thread([] { throw std::runtime_error("statement row 55 Grocer 1234"); }).join();
      },
      ::testing::ExitedWithCode(101), "nobody caught");
  const std::string text = only_report(tmp.path());
  // Where it was thrown is not known by then: no place of the handler's own is named.
  EXPECT_NE(text.find("\nWhere: unknown\nWhat: an exception nobody caught: std::runtime_error\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Grocer"), std::string::npos);
}

// The process ended by the signal. Under AddressSanitizer, whose own handler takes SIGSEGV and
// SIGBUS back when ours passes them on, it ends with the sanitizer's exit code instead.
std::function<bool(int)> ends_by(int signal) {
  return [signal](int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
#if defined(__SANITIZE_ADDRESS__)
    if (signal == SIGSEGV || signal == SIGBUS) return WIFEXITED(status) && WEXITSTATUS(status) == 1;
#endif
    return false;
  };
}

// A text as a pattern that matches it literally.
std::string escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::string_view("()[]{}.*+?^$|\\").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

// A crash by a signal writes its report, then the process ends by that same signal.
TEST(CrashReportDeathTest, AFatalSignalWritesItsReportThenEndsByIt) {
  struct Case {
    int signal;
    void (*crash)();
    std::string what;
  };
  const std::vector<Case> cases = {
      {SIGSEGV,
       [] {
         // Through a pointer the compiler cannot see, so it neither warns nor drops the store.
         volatile int* volatile bad = reinterpret_cast<volatile int*>(std::uintptr_t{16});
         *bad = 1;
       },
       "a fatal signal: SIGSEGV (Segmentation fault)"},
      {SIGABRT, [] { std::abort(); }, "a fatal signal: SIGABRT (Aborted)"},
      {SIGBUS, [] { ::raise(SIGBUS); }, "a fatal signal: SIGBUS (Bus error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path dir = tmp.path() / "made" / "crash-reports";
    EXPECT_EXIT(
        {
          feedback::install_crash_hook(dir);
          c.crash();
        },
        ends_by(c.signal), "Corvelle stopped: " + escaped(c.what));
    EXPECT_EQ(only_report(dir), "Corvelle stopped unexpectedly.\n" + feedback::about_text() +
                                    "\nWhere: signal " + std::to_string(c.signal) +
                                    "\nWhat: " + c.what + "\n");
  }
}

// A report never goes through a link or into a pipe put where it is written.
TEST(CrashReportDeathTest, AReportIsNotWrittenThroughALinkNorIntoAPipe) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "crash-reports";
  fs::create_directories(dir);
  std::ofstream(tmp.path() / "outside") << "kept";
  // Every name the report could take in the next few seconds.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (long long s = now; s < now + 20; ++s) {
    const fs::path name = dir / ("crash-" + std::to_string(s) + ".txt");
    if (s % 2 == 0) fs::create_symlink(tmp.path() / "outside", name);
    else ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  }
  EXPECT_EXIT(
      {
        feedback::install_crash_hook(dir);
        feedback::fatal("stop");
      },
      ::testing::ExitedWithCode(101), "Corvelle stopped: stop");
  EXPECT_EQ(read_text(tmp.path() / "outside"), "kept");
}

TEST(CrashReports, ListedInByteOrderWithOtherFilesLeftOut) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "crash-reports";
  fs::create_directories(dir);
  for (auto [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"crash-20.txt", "twenty"}, {"crash-100.txt", "hundred"}, {"crash-3.txt", "three"},
           {"crash-bad.txt", "\xff\xfe"}, {"notes.txt", "x"}, {"crash-1.log", "x"}, {"Crash-2.txt", "x"}})
    std::ofstream(dir / name, std::ios::binary) << text;
  Harness h({}, {}, tmp.path());
  auto r = h.call("crash_reports");
  ASSERT_TRUE(r.ok) << r.error;
  const Json want = Json::array({Json{{"id", "crash-100.txt"}, {"text", "hundred"}},
                                 Json{{"id", "crash-20.txt"}, {"text", "twenty"}},
                                 Json{{"id", "crash-3.txt"}, {"text", "three"}},
                                 Json{{"id", "crash-bad.txt"}, {"text", ""}}});
  EXPECT_EQ(r.value, want);

  Harness none({}, {}, tmp.path() / "no such folder");
  EXPECT_EQ(none.call("crash_reports").value, Json::array());
}

// A pipe, a link or a folder under a report's name is listed with the empty text: never waited
// on (a pipe nobody writes would hold the window for ever), never followed out of the folder.
TEST(CrashReports, WhatIsNoPlainFileIsListedEmpty) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "crash-reports";
  fs::create_directories(dir / "crash-3.txt");
  ASSERT_EQ(::mkfifo((dir / "crash-1.txt").c_str(), 0600), 0);
  std::ofstream(tmp.path() / "private.txt") << "not a report";
  fs::create_symlink(tmp.path() / "private.txt", dir / "crash-2.txt");
  std::ofstream(dir / "crash-4.txt") << "four";
  Harness h({}, {}, tmp.path());
  auto r = h.call("crash_reports");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array({Json{{"id", "crash-1.txt"}, {"text", ""}},
                                  Json{{"id", "crash-2.txt"}, {"text", ""}},
                                  Json{{"id", "crash-3.txt"}, {"text", ""}},
                                  Json{{"id", "crash-4.txt"}, {"text", "four"}}}));
}

// A file far larger than any report (here 64 GB that take no disk) is refused by its size,
// before any memory is taken for it: listed with the empty text, beside reports of any
// reasonable size.
TEST(CrashReports, AFileFarLargerThanAnyReportIsListedEmpty) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "crash-reports";
  fs::create_directories(dir);
  std::ofstream(dir / "crash-1.txt") << "one";
  const std::string large(512 * 1024, 'x');
  std::ofstream(dir / "crash-2.txt") << large;
  {
    std::ofstream(dir / "crash-3.txt") << "big";
  }
  fs::resize_file(dir / "crash-3.txt", std::uintmax_t{64} << 30);
  Harness h({}, {}, tmp.path());
  auto r = h.call("crash_reports");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array({Json{{"id", "crash-1.txt"}, {"text", "one"}},
                                  Json{{"id", "crash-2.txt"}, {"text", large}},
                                  Json{{"id", "crash-3.txt"}, {"text", ""}}}));
}

TEST(CrashReports, DeleteTakesOnlyTheNameOfAReportInTheFolder) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "crash-reports";
  fs::create_directories(dir / "crash-1");
  std::ofstream(dir / "crash-1.txt") << "r";
  std::ofstream(tmp.path() / "crash-1.txt") << "outside";
  std::ofstream(dir / "crash-1" / "x.txt") << "inside a folder";
  Harness h({}, {}, tmp.path());
  struct Case {
    std::string id;
    std::string error;  // empty: deleted
  };
  const std::vector<Case> cases = {
      {"crash-1/../x.txt", "not a crash report"},
      {"../crash-1.txt", "not a crash report"},
      {"crash-1/x.txt", "not a crash report"},
      {"crash-1\\x.txt", "not a crash report"},
      {"crash-..txt", "not a crash report"},
      {"crash-1.TXT", "not a crash report"},
      {"notes.txt", "not a crash report"},
      {"crash-1.txt", ""},
      {"crash-1.txt", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = h.call("delete_crash_report", {{"id", c.id}});
    EXPECT_EQ(r.ok, c.error.empty()) << c.id;
    if (!c.error.empty()) {
      EXPECT_EQ(r.error, c.error) << c.id;
    }
  }
  EXPECT_TRUE(fs::exists(tmp.path() / "crash-1.txt"));
  EXPECT_TRUE(fs::exists(dir / "crash-1" / "x.txt"));
}

// The page's error: its place and message scrubbed as a crash message is; of the stack only
// the frames, as Chromium and the web view write them, never a line that repeats the message.
TEST(PageFault, KeepsOnlyTheFramesOfTheStackAndScrubsTheMessage) {
  const std::string stack =
      "TypeError: Cannot read properties of undefined (reading 'length') in 4111 1111\n"
      "    at paydayNote (corvelle://app/assets/index-Ab1.js:40:12345)\n"
      "    at corvelle://app/assets/index-Ab1.js:41:7\n"
      "SafeCard@corvelle://app/assets/index-Ab1.js:3:1187\n"
      "Rent to Maple Property 1612.40\n"
      "    at SafeCard (a b)\n"
      "\n";
  const std::string text = feedback::page_fault_text(
      "Budget: safe to spend", "Cannot read properties of undefined 4111222233334444", stack);
  EXPECT_EQ(text, "A screen of Corvelle met an error.\n" + feedback::about_text() +
                      "\nWhere: Budget: safe to spend\n"
                      "What: Cannot read properties of undefined #\n"
                      "Stack:\n"
                      "at paydayNote (corvelle://app/assets/index-Ab1.js:40:12345)\n"
                      "at corvelle://app/assets/index-Ab1.js:41:7\n"
                      "SafeCard@corvelle://app/assets/index-Ab1.js:3:1187\n");
  // At most 40 frames.
  std::string many;
  for (int i = 0; i < 50; ++i) many += "f@x:1:1\n";
  const std::string cut = feedback::page_fault_text("w", "m", many);
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '@'), 40);
}

// Written beside the crash reports, listed with them, each under a name of its own.
TEST(PageFault, IsKeptAsAReportTheListShows) {
  TempDir tmp;
  Harness h({}, {}, tmp.path());
  const Json fault{{"where", "Budget"}, {"message", "boom"}, {"stack", "at f (x:1:2)"}};
  auto first = h.call("page_fault", fault);
  ASSERT_TRUE(first.ok) << first.error;
  auto second = h.call("page_fault", fault);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_NE(first.value, second.value);
  auto listed = h.call("crash_reports");
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.value.size(), 2u);
  for (const Json& r : listed.value) {
    EXPECT_TRUE(r["id"].get<std::string>().ends_with("-page.txt") ||
                r["id"].get<std::string>().ends_with("-page-2.txt"))
        << r["id"];
    EXPECT_EQ(r["text"], feedback::page_fault_text("Budget", "boom", "at f (x:1:2)"));
  }
  EXPECT_EQ(fs::status(tmp.path() / "crash-reports").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(h.call("page_fault", {{"where", "Budget"}, {"message", "boom"}}).ok);
}

TEST(FeedbackMail, PercentEncodesEveryPartAndCutsTheBodyAt1500Characters) {
  const std::string address = "helpme%40corvelle.example.org";
  EXPECT_EQ(feedback::pct("\xc3\xa9 & x"), "%C3%A9%20%26%20x");
  EXPECT_EQ(feedback::pct("A-z_0.9~\n/?"), "A-z_0.9~%0A%2F%3F");
  EXPECT_EQ(feedback::mail_link("Corvelle feedback", "\xc3\xa9 & x"),
            "mailto:" + address + "?subject=Corvelle%20feedback&body=%C3%A9%20%26%20x");

  const std::string note = "%0A%0A%5BThe%20rest%20is%20in%20the%20file%20Corvelle%20saved%3B%20please%20attach%20it.%5D";
  std::string exactly;
  for (int i = 0; i < 1500; ++i) exactly += "\xc3\xa9";  // 1,500 characters, 3,000 bytes
  std::string encoded;
  for (int i = 0; i < 1500; ++i) encoded += "%C3%A9";
  EXPECT_EQ(feedback::mail_link("s", exactly), "mailto:" + address + "?subject=s&body=" + encoded);
  EXPECT_EQ(feedback::mail_link("s", exactly + "z"),
            "mailto:" + address + "?subject=s&body=" + encoded + note);
}

TEST(FeedbackMail, AboutTextAndNoLauncher) {
  Harness h;
  EXPECT_EQ(h.call("feedback_about").value, Json(feedback::about_text()));
  auto r = h.call("feedback_mail", {{"subject", "s"}, {"body", "b"}});
  EXPECT_EQ(r.error, "couldn't open your email app (the launcher isn't running)");
}

}  // namespace
}  // namespace vault_shell
