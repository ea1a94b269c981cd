// Test doubles for the shell: a transport that records every request and answers from a
// script, an event sink that collects events, and dialogs that answer a set path or cancel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "command_port.h"
#include "dialogs.h"

namespace vault_shell::testing {

struct Request {
  std::string name;
  Json args;
};

class FakeTransport : public Transport {
 public:
  using Script = std::function<Answer(const std::string& name, const Json& args)>;
  explicit FakeTransport(Script script = {}) : script_(std::move(script)) {}

  Answer call(std::string_view name, const Json& args) override {
    std::string n(name);
    {
      std::lock_guard lock(m_);
      requests_.push_back({n, args});
    }
    if (script_) return script_(n, args);
    return Json(nullptr);
  }
  std::vector<Request> requests() const {
    std::lock_guard lock(m_);
    return requests_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& r : requests()) out.push_back(r.name);
    return out;
  }

 private:
  Script script_;
  mutable std::mutex m_;
  std::vector<Request> requests_;
};

class CollectingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard lock(m_);
    events_.emplace_back(name, payload);
    cv_.notify_all();
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(m_);
    return events_;
  }
  // Waits until at least n events have come, or the time-out passes.
  bool wait_for(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Answers every dialog with the first of `answers` not yet given, then with `answer` (nullopt:
// cancelled), and counts the dialogs shown.
class FakeDialogs : public Dialogs {
 public:
  std::optional<std::filesystem::path> answer;
  std::deque<std::optional<std::filesystem::path>> answers;
  int shown = 0;
  std::vector<FileFilter> last_filters;
  std::string last_title, last_suggested;
  std::vector<std::filesystem::path> folders;  // where each dialog opened
  std::vector<std::string> told;               // each refusal's words, in order

  std::optional<std::filesystem::path> save_file(const std::string& title,
                                                 const std::string& suggested,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::filesystem::path& folder) override {
    std::lock_guard lock(m_);
    ++shown;
    last_title = title;
    last_suggested = suggested;
    last_filters = filters;
    folders.push_back(folder);
    return next();
  }
  std::optional<std::filesystem::path> open_file(const std::string& title,
                                                 const std::vector<FileFilter>& filters,
                                                 const std::filesystem::path& folder) override {
    std::lock_guard lock(m_);
    ++shown;
    last_title = title;
    last_filters = filters;
    folders.push_back(folder);
    return next();
  }
  std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                   const std::filesystem::path& folder) override {
    std::lock_guard lock(m_);
    ++shown;
    last_title = title;
    folders.push_back(folder);
    return next();
  }
  void tell(const std::string& text) override {
    std::lock_guard lock(m_);
    told.push_back(text);
  }

 private:
  std::optional<std::filesystem::path> next() {
    if (answers.empty()) return answer;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::mutex m_;
};

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}
inline TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// A whole file's bytes (none when it can't be read).
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vault_shell::testing
