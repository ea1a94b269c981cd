// corvelle-probe service --dir DIR [--idle SECS] [--known DIR]... [--today YYYY-MM-DD]
//                       [--keystore memory]
// Talks to one command service, as the window would, one request per line of standard input:
//   NAME            the request with the arguments {}
//   NAME JSON       the request with those arguments; a string value that is exactly
//                   "@file:PATH" becomes the Base64 of that file's bytes
//   #sleep SECONDS  waits (fractions allowed); empty lines are skipped
// Each request prints one line, flushed at once so the driver can run as a co-process:
//   ok {compact JSON answer, object keys sorted}
//   err {error text, a line break in it written as \n}
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/date.h"
#include "base/json.h"
#include "command.h"
#include "service.h"

namespace probe {

namespace {

namespace json = vault_core::json;

int usage() {
  std::fputs(
      "usage: corvelle-probe service --dir DIR [--idle SECS] [--known DIR]... "
      "[--today YYYY-MM-DD] [--keystore memory]\n",
      stderr);
  return 2;
}

void print_line(std::string_view head, std::string_view body) {
  // An answer's text holds no line break: it goes out as it is, without a copy (a file's answer
  // can be many megabytes).
  if (body.find('\n') == std::string_view::npos) {
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return;
  }
  std::string line(head);
  for (char c : body) {
    if (c == '\n')
      line += "\\n";
    else
      line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Replaces every "@file:PATH" string in the value; the first unreadable file is the error.
bool inline_files(json::Value& value, std::string& error) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    constexpr std::string_view kPrefix = "@file:";
    if (text.starts_with(kPrefix)) {
      const std::string path = text.substr(kPrefix.size());
      auto data = read_file(path);
      if (!data) {
        error = "cannot read " + path;
        return false;
      }
      value = vault_core::base64::encode(data->view());
    }
    return true;
  }
  if (value.is_array() || value.is_object()) {
    for (auto& element : value)
      if (!inline_files(element, error)) return false;
  }
  return true;
}

bool parse_seconds(std::string_view text, std::int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  out = n;
  return true;
}

int run_service(std::span<char* const> args) {
  vault_service::Config config;
  vault_service::Environment env;
  // The device key stays in this process: the driver never touches the desktop's keyring.
  env.credentials = std::make_shared<vault_service::MemoryCredentialStore>();
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (i + 1 >= args.size()) return usage();
    const std::string_view value = args[++i];
    if (flag == "--dir") {
      config.dir = std::string(value);
      have_dir = true;
    } else if (flag == "--idle") {
      std::int64_t secs = 0;
      if (!parse_seconds(value, secs)) return usage();
      config.idle = std::chrono::seconds(secs);
    } else if (flag == "--known") {
      config.known.emplace_back(std::string(value));
    } else if (flag == "--today") {
      auto day = vault_core::parse_date(value);
      if (!day) return usage();
      env.calendar = std::make_shared<const vault_core::FixedClock>(*day);
    } else if (flag == "--keystore") {
      if (value != "memory") return usage();
    } else {
      return usage();
    }
  }
  if (!have_dir) return usage();

  vault_service::Service service(std::move(config), std::move(env));
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.starts_with("#sleep ")) {
      const double secs = std::strtod(line.c_str() + 7, nullptr);
      if (secs > 0) std::this_thread::sleep_for(std::chrono::duration<double>(secs));
      continue;
    }
    const auto space = line.find(' ');
    const std::string name = line.substr(0, space);
    json::Value request_args = json::Value::object();
    if (space != std::string::npos) {
      auto parsed = json::parse(std::string_view(line).substr(space + 1));
      if (!parsed) {
        print_line("err ", "bad request line: " + parsed.error().message);
        continue;
      }
      request_args = std::move(*parsed);
      std::string error;
      if (!inline_files(request_args, error)) {
        print_line("err ", error);
        continue;
      }
    }
    auto answer = service.call_text(name, request_args);
    if (answer)
      print_line("ok ", *answer);
    else
      print_line("err ", answer.error());
  }
  return 0;
}

const Registration service_command{{"service", "service --dir DIR [--idle SECS] [--known DIR]... "
                                   "[--today YYYY-MM-DD] [--keystore memory]",
                        run_service}};

}  // namespace

}  // namespace probe
