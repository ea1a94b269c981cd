// Crash reports and feedback mail.
//
// The program keeps no log. When it must stop, `fatal` (and the terminate handler, for an
// exception nobody caught) writes one short report into the crash-reports folder, prints the
// message to standard error and ends the process with exit code 101. A report is
//   "Corvelle stopped unexpectedly.\n{about}\nWhere: {file}:{line}\nWhat: {message}\n"
// where the message has every run of three or more digits written "#", trailing white space
// removed and at most 300 characters kept, so account numbers and amounts never reach it.
// Crash messages are the program's own texts: they never carry statement data.
#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace vault_shell::feedback {

inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kSupportAddress = "helpme@corvelle.example.org";

// "Corvelle 0.1.0 on linux (x86_64)": the system and machine as the kernel names them.
std::string about_text();

// Digit runs of three or more as "#", trailing white space removed, first 300 characters.
std::string scrub(std::string_view message);
// The last component of a source path ("/" or "\" separated), ":" and the line.
std::string location_text(std::string_view file, unsigned line);
// The report's whole text.
std::string report_text(std::string_view message, std::string_view file, unsigned line);
// The same with the "Where:" part as given ("signal 11", "unknown").
std::string report_text_at(std::string_view message, std::string_view where);

// The report of an error the page met while drawing a screen, which it survived:
//   "A screen of Corvelle met an error.\n{about}\nWhere: {where}\nWhat: {message}\nStack:\n{frames}"
// `where` and `message` are scrubbed as a crash message is. Of `stack`, only the lines that are
// a frame (a function's name and a place in the page's code, with no space inside, as the web
// view and Chromium write them) are kept, at most 40 of 300 characters each: a stack's other
// lines repeat the message, which might quote what the screen showed.
std::string page_fault_text(std::string_view where, std::string_view message, std::string_view stack);

// Remembers the crash-reports folder and installs the terminate handler and the handler of
// the fatal signals (a crash, an abort). Called once at start-up; before it, `fatal` only
// prints and exits. An exception nobody caught is reported "Where: unknown" with its type; a
// fatal signal N "Where: signal N", and then ends the process by that signal as it would have
// without the report.
void install_crash_hook(const std::filesystem::path& crash_dir);

// Writes the crash report (when the hook is installed), prints the message and exits 101.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// RFC 3986 percent-encoding of the text's UTF-8 bytes: unreserved characters stay, every other
// byte becomes "%" and two upper-case hexadecimal digits.
std::string pct(std::string_view text);

// "mailto:{address}?subject={subject}&body={body}", the body cut to its first 1,500
// characters with a note appended when it was longer.
std::string mail_link(std::string_view subject, std::string_view body);

}  // namespace vault_shell::feedback
