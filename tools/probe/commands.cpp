// `corvelle-probe commands`: the page's commands without a window. It starts the shell as the
// program does (same router, Backend, service and idle watch, settings from the environment),
// with dialogs that answer "cancelled", the device key kept in memory and the device check
// scripted by VAULT_DEVICE_CHECK ("confirmed", "cancelled", "denied", "unavailable",
// "error"), then reads one JSON object per line,
//   {"cmd": NAME, "payload": {...}}
// (a key given twice in one object refuses the line), and prints one line per command in the
// order the commands finish,
//   {"ok":true,"value":...}   or   {"ok":false,"error":"..."}
// plus {"event":NAME,"payload":...} for every event. At the end of its input it waits for the
// commands still running, then ends.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "base/json.h"
#include "base/wipe.h"
#include "cancelling_dialogs.h"
#include "command_line.h"
#include "command.h"
#include "shell.h"

namespace {

namespace json = vault_core::json;
using vault_shell::CommandResult;
using vault_shell::Json;

class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(m_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_;
};

class PrintedEvents : public vault_shell::EventSink {
 public:
  explicit PrintedEvents(Output& out) : out_(out) {}
  void emit(const std::string& name, const Json& payload) override {
    out_.line("{\"event\":" + json::dump(Json(name)) + ",\"payload\":" + json::dump(payload) + "}");
  }

 private:
  Output& out_;
};

// Written straight into one buffer with room to spare: the value may be a recovery code, and
// a buffer that grows, or a text made in pieces, leaves what it held freed but not wiped. (The
// same writer as json::dump, with its output given instead of made.)
std::string result_line(const CommandResult& r) {
  std::string line;
  line.reserve(4096);
  line += r.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  const Json error = r.ok ? Json() : Json(r.error);
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(line),
                                            ' ', Json::error_handler_t::replace);
  writer.dump(r.ok ? r.value : error, false, false, 0);
  line += '}';
  return line;
}

int run_commands(std::span<char* const> args) {
  if (!args.empty()) {
    std::fputs("usage: corvelle-probe commands < lines\n", stderr);
    return 2;
  }
  // As the program does: the launcher first, then the network filter.
  auto started = vault_shell::begin_process(CORVELLE_LAUNCHER);
  Output out;
  auto events = std::make_shared<PrintedEvents>(out);
  auto shell = vault_shell::Shell::start(
      {events, std::make_shared<vault_shell::CancellingDialogs>(),
       std::make_shared<vault_shell::ScriptedCheck>("VAULT_DEVICE_CHECK"), started.launcher, {},
       std::make_shared<vault_service::MemoryCredentialStore>(), {}});
  if (!shell) {
    std::fprintf(stderr, "corvelle-probe: %s\n", shell.error().c_str());
    return 2;
  }

  std::mutex m;
  std::condition_variable cv;
  std::size_t pending = 0;
  // Lines in and out may carry a passphrase or a recovery code: wiped once handled, as the
  // window's bridge does.
  auto reply = [&](CommandResult r) {
    std::string text = result_line(r);
    vault_core::wipe(r.value);
    out.line(text);
    vault_core::wipe(text);
    std::lock_guard lock(m);
    --pending;
    cv.notify_all();
  };

  // Room for any command line but an import's, so reading one never moves it (a moved line
  // would leave its first part behind, unwiped).
  std::string text;
  text.reserve(1 << 16);
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto line = vault_shell::read_command_line(text);
    vault_core::wipe(text);
    if (!line) {
      CommandResult r;
      r.error = line.error();
      out.line(result_line(r));
      continue;
    }
    {
      std::lock_guard lock(m);
      ++pending;
    }
    (*shell)->port().invoke(std::move(line->name), std::move(line->payload), reply);
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return pending == 0; });
  lock.unlock();
  shell->reset();
  return 0;
}

const probe::Registration commands_command{{"commands", "commands  (JSON command lines on standard input)", run_commands}};

}  // namespace
