/*
 * Writes a crash report when the process fails and builds the texts for feedback mail.
 * install_crash_hook must run first, since without a folder no report is written. From then on an
 * uncaught exception goes through on_terminate to fatal, which writes the report, prints the
 * message and ends the process. report_text passes the message through scrub, so long numbers
 * don't reach the file.
 */
#include "feedback.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "base/text.h"

namespace vault_shell::feedback {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMessageChars = 300;
constexpr std::size_t kBodyChars = 1500;
constexpr std::string_view kBodyCut = "\n\n[The rest is in the file Corvelle saved; please attach it.]";

// Set once by install_crash_hook, before any other thread can crash.
const fs::path* g_crash_dir = nullptr;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

void write_report(const std::string& text) {
  if (g_crash_dir == nullptr) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters while the process is
  // already going down. A folder that could not be made shows up as a failed open below.
  fs::create_directories(*g_crash_dir, ec);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative count; it becomes 0.
  const auto secs = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  const fs::path file = *g_crash_dir / ("crash-" + std::to_string(secs) + ".txt");
  // Mode 0600 lets only the owner read a newly created report.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`. An error leaves the
    // part already written.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Names the type of the exception in flight, never its message: a message may quote data.
std::string uncaught_message() {
  std::string out = "an exception nobody caught";
  // Null when terminate was called with no exception in flight, for example by destroying a
  // joinable thread.
  if (const std::type_info* t = abi::__cxa_current_exception_type()) {
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below. On failure the raw type
    // name is used instead.
    char* name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
    out += ": ";
    out += status == 0 && name ? name : t->name();
    std::free(name);
  }
  return out;
}

[[noreturn]] void on_terminate() { fatal(uncaught_message()); }

}  // namespace

std::string about_text() {
  struct utsname u {};
  // These values stand only if uname fails.
  std::string os = "linux", arch = "x86_64";
  if (::uname(&u) == 0) {
    os = lower_ascii(u.sysname);
    arch = lower_ascii(u.machine);
  }
  return "Corvelle " + std::string(kVersion) + " on " + os + " (" + arch + ")";
}

// Replaces each run of three or more digits with one "#" and keeps shorter runs: "row 12 of 4521"
// becomes "row 12 of #". Any other character ends a run, so "1,234.50" becomes "1,#.50".
std::string scrub(std::string_view message) {
  std::string out;
  std::size_t run = 0;
  // `at` is the index just past the run, so the digits start at at - run.
  auto end_run = [&](std::size_t at) {
    if (run >= 3) out += '#';
    else out.append(message.substr(at - run, run));
    run = 0;
  };
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] >= '0' && message[i] <= '9') {
      ++run;
      continue;
    }
    end_run(i);
    out += message[i];
  }
  // A run that reaches the end of the message has no later character to close it.
  end_run(message.size());
  // Trailing Unicode white space goes before the cut.
  std::string_view trimmed = out;
  while (!trimmed.empty()) {
    // Steps back over UTF-8 continuation bytes to the start of the last character, so a white
    // space of several bytes, such as E2 80 83, is removed whole.
    std::size_t start = trimmed.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(trimmed[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!vault_core::is_white_space(vault_core::next_char(trimmed, pos))) break;
    trimmed = trimmed.substr(0, start);
  }
  return std::string(vault_core::char_slice(trimmed, 0, kMessageChars));
}

std::string location_text(std::string_view file, unsigned line) {
  // Drops the folders, with either kind of separator: "/src/app/a.cpp" at 12 gives "a.cpp:12".
  auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(line);
}

std::string report_text(std::string_view message, std::string_view file, unsigned line) {
  return "Corvelle stopped unexpectedly.\n" + about_text() + "\nWhere: " + location_text(file, line) +
         "\nWhat: " + scrub(message) + "\n";
}

void install_crash_hook(const fs::path& crash_dir) {
  // Initialised once, so a second call keeps the first folder. The copy also keeps g_crash_dir
  // valid after the caller's path is gone.
  static const fs::path dir = crash_dir;
  g_crash_dir = &dir;
  std::set_terminate(on_terminate);
}

void fatal(std::string_view message, std::source_location where) {
  // Several threads may fail at once; one report at a time, and the first one ends the process.
  static std::mutex once;
  // Never unlocked: a second failing thread waits here until the first one ends the process.
  once.lock();
  write_report(report_text(message, where.file_name(), where.line()));
  std::fprintf(stderr, "Corvelle stopped: %.*s\n", int(message.size()), message.data());
  std::fflush(stderr);
  // Ends at once, without running destructors or exit handlers, which could block or fail in a
  // broken process.
  std::_Exit(101);
}

std::string pct(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays within 0 to 15. Each byte is
  // encoded alone: "é" in UTF-8 becomes %C3%A9 and a space %20.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string mail_link(std::string_view subject, std::string_view body) {
  // Cut before encoding, so no %XX escape is split. A body of exactly kBodyChars characters stays
  // whole and gets no note.
  std::string cut(vault_core::char_slice(body, 0, kBodyChars));
  if (vault_core::char_count(body) > kBodyChars) cut += kBodyCut;
  // Encoding turns "&" and "=" in the subject or body into escapes, so they can't be taken for
  // field separators.
  return "mailto:" + pct(kSupportAddress) + "?subject=" + pct(subject) + "&body=" + pct(cut);
}

}  // namespace vault_shell::feedback
