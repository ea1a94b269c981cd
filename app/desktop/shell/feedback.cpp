#include "feedback.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "base/text.h"
#include "files.h"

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

// The seconds since 1970 (0 before it), written into `out` as decimal digits; answers the end.
// Async-signal-safe.
char* put_seconds(char* out) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long secs = now.tv_sec > 0 ? static_cast<unsigned long long>(now.tv_sec) : 0;
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + secs % 10);
    secs /= 10;
  } while (secs > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* put(char* out, const char* end, std::string_view text) {
  for (char c : text)
    if (out < end) *out++ = c;
  return out;
}

// Writes `text` as "crash-{seconds}.txt" in the crash-reports folder, replacing a report of
// that name but never a link, a pipe or a device put there; a failure is ignored. Allocates
// nothing and calls only async-signal-safe functions, so the signal handler uses it too.
void write_report(std::string_view text) {
  if (g_crash_dir == nullptr) return;
  const std::string& dir = g_crash_dir->native();
  char path[4096];
  const char* end = path + sizeof path - 1;
  char* p = put(path, end, dir);
  // The folder and any missing parents, as create_directories would (which allocates).
  for (char* q = path + 1; q <= p; ++q) {
    if (q != p && *q != '/') continue;
    const char kept = *q;
    *q = '\0';
    ::mkdir(path, 0700);
    *q = kept;
  }
  p = put(p, end, "/crash-");
  if (end - p < 32) return;
  p = put_seconds(p);
  p = put(p, end, ".txt");
  *p = '\0';
  const int fd = open_regular_for_writing(AT_FDCWD, path, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The reports of the fatal signals, written out when the hook is installed: the handler
// itself may not allocate or format.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kMaxSignal = 65;
std::string g_signal_reports[kMaxSignal];
std::string g_signal_lines[kMaxSignal];
struct sigaction g_previous[kMaxSignal];

void on_fatal_signal(int sig, siginfo_t*, void*) {
  const int saved_errno = errno;
  if (sig > 0 && sig < kMaxSignal && !g_signal_reports[sig].empty()) {
    write_report(g_signal_reports[sig]);
    const std::string& line = g_signal_lines[sig];
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // The handling that was there before ours (the system's: end the process) takes the
    // signal again.
    ::sigaction(sig, &g_previous[sig], nullptr);
  } else {
    ::signal(sig, SIG_DFL);
  }
  errno = saved_errno;
  ::raise(sig);
}

// The handler runs on a stack of its own, so a stack overflow of the main thread is reported
// too.
void install_signal_handlers() {
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
  for (int sig : kFatalSignals) {
    const char* abbrev = sigabbrev_np(sig);
    const char* descr = sigdescr_np(sig);
    const std::string what = std::string("a fatal signal: SIG") + (abbrev ? abbrev : "?") + " (" +
                             (descr ? descr : "") + ")";
    g_signal_reports[sig] = report_text_at(what, "signal " + std::to_string(sig));
    g_signal_lines[sig] = "Corvelle stopped: " + what + "\n";
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, &g_previous[sig]);
  }
}

// Names the type of the exception in flight, never its message: a message may quote data.
std::string uncaught_message() {
  std::string out = "an exception nobody caught";
  if (const std::type_info* t = abi::__cxa_current_exception_type()) {
    int status = 0;
    char* name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
    out += ": ";
    out += status == 0 && name ? name : t->name();
    std::free(name);
  }
  return out;
}

[[noreturn]] void stop(std::string_view message, std::string_view where) {
  // Several threads may fail at once; one report at a time, and the first one ends the process.
  static std::mutex once;
  once.lock();
  write_report(report_text_at(message, where));
  std::fprintf(stderr, "Corvelle stopped: %.*s\n", int(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

// Where an exception was thrown is not known by the time nobody has caught it.
[[noreturn]] void on_terminate() { stop(uncaught_message(), "unknown"); }

}  // namespace

std::string about_text() {
  struct utsname u {};
  std::string os = "linux", arch = "x86_64";
  if (::uname(&u) == 0) {
    os = lower_ascii(u.sysname);
    arch = lower_ascii(u.machine);
  }
  return "Corvelle " + std::string(kVersion) + " on " + os + " (" + arch + ")";
}

std::string scrub(std::string_view message) {
  std::string out;
  std::size_t run = 0;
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
  end_run(message.size());
  // Trailing Unicode white space goes before the cut.
  std::string_view trimmed = out;
  while (!trimmed.empty()) {
    std::size_t start = trimmed.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(trimmed[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!vault_core::is_white_space(vault_core::next_char(trimmed, pos))) break;
    trimmed = trimmed.substr(0, start);
  }
  return std::string(vault_core::char_slice(trimmed, 0, kMessageChars));
}

std::string location_text(std::string_view file, unsigned line) {
  auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(line);
}

std::string report_text_at(std::string_view message, std::string_view where) {
  return "Corvelle stopped unexpectedly.\n" + about_text() + "\nWhere: " + std::string(where) +
         "\nWhat: " + scrub(message) + "\n";
}

std::string report_text(std::string_view message, std::string_view file, unsigned line) {
  return report_text_at(message, location_text(file, line));
}

namespace {

// "at f (url:1:2)" or "at url:1:2" (Chromium), "f@url:1:2" or "url:1:2" (the web view): one
// word, or "at" and one word, or "at", a name and a place in brackets.
bool is_frame(std::string_view line) {
  if (line.starts_with("at ")) line.remove_prefix(3);
  const auto space = line.find(' ');
  if (space != std::string_view::npos) {
    const std::string_view place = line.substr(space + 1);
    if (!place.starts_with('(') || !place.ends_with(')')) return false;
    if (place.find(' ') != std::string_view::npos) return false;
    line = line.substr(0, space);
  }
  return !line.empty() && line.find('\t') == std::string_view::npos;
}

}  // namespace

std::string page_fault_text(std::string_view where, std::string_view message, std::string_view stack) {
  constexpr std::size_t kFrames = 40;
  constexpr std::size_t kFrameChars = 300;
  std::string frames;
  std::size_t kept = 0;
  while (!stack.empty() && kept < kFrames) {
    const auto end = stack.find('\n');
    std::string_view line = stack.substr(0, end);
    stack = end == std::string_view::npos ? std::string_view() : stack.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!vault_core::is_valid_utf8(line) || !is_frame(line)) continue;
    frames += vault_core::char_slice(line, 0, kFrameChars);
    frames += '\n';
    ++kept;
  }
  return "A screen of Corvelle met an error.\n" + about_text() + "\nWhere: " + scrub(where) +
         "\nWhat: " + scrub(message) + "\nStack:\n" + frames;
}

void install_crash_hook(const fs::path& crash_dir) {
  static const fs::path dir = crash_dir;
  g_crash_dir = &dir;
  std::set_terminate(on_terminate);
  install_signal_handlers();
}

void fatal(std::string_view message, std::source_location where) {
  stop(message, location_text(where.file_name(), where.line()));
}

std::string pct(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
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
  std::string cut(vault_core::char_slice(body, 0, kBodyChars));
  if (vault_core::char_count(body) > kBodyChars) cut += kBodyCut;
  return "mailto:" + pct(kSupportAddress) + "?subject=" + pct(subject) + "&body=" + pct(cut);
}

}  // namespace vault_shell::feedback
