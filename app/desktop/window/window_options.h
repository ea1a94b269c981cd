// How the program's window is made: where the web view keeps what it stores, and what only the
// test build turns on.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>

#include "page_files.h"

namespace vault_shell {

struct WindowOptions {
  // Where the web view keeps what it stores: the page's local storage (its look settings, which
  // must survive a restart) and WebKit's other site data and caches. The program gives a folder
  // inside its own application data folder; empty keeps everything in memory, so nothing is
  // written at all.
  std::filesystem::path web_data_dir;
  // Test build only: developer tools, page console on standard output.
  bool developer_tools = false;
  // The page's one file field, the Statements screen's, shows the desktop's file dialog offering
  // statement files only (file_picker.h), in every view of the page the window makes.
  bool statement_picker = false;
  // Test build only: let WebKitWebDriver drive this window.
  bool automation = false;
  // Test build only: called on the main thread once the first automation session has
  // started, that is once the driver's connection to this process stands.
  std::function<void()> automation_started;
  // Test build only: files served beside the page's own and looked up before them, by their
  // exact key (the self-test and capture driver's script).
  std::span<const EmbeddedFile> extra_page_files;
  // Test build only: the page is not started afresh when the records are locked, for an
  // unattended run whose driver is the page's own script.
  bool keep_page_on_lock = false;
  // How long after the window opens, and after a page on standby was shown, a new one is
  // started out of sight: not at once, so that its web process's start does not slow the
  // first paint of the window or an unlock right after a lock.
  std::chrono::milliseconds standby_after{5000};
};

}  // namespace vault_shell
