// A router over a scripted service, with a set environment and scripted dialogs, and a
// blocking call that waits for the one answer.
#pragma once

#include <future>
#include <map>

#include "fakes.h"
#include "router.h"

namespace vault_shell::testing {

struct Env {
  std::map<std::string, std::string> vars;
  Environment fn() const {
    // The lambda carries its own copy of the map, so the Environment stays valid after a temporary
    // such as Env{}.fn() is gone; later changes to vars do not reach it.
    return [vars = vars](const char* n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

struct Harness {
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  // Declared after transport and dialogs because members are built in this order and the router's
  // context takes both.
  Router router;
  explicit Harness(FakeTransport::Script script = {}, Env env = {},
                   std::filesystem::path data_dir = "/nowhere",
                   std::shared_ptr<SavePlaces> save_places = {})
      : transport(std::make_shared<FakeTransport>(std::move(script))),
        router(ShellContext{.backend = Backend(transport, std::make_shared<const FolderList>()),
                            .dialogs = dialogs,
                            .env = env.fn(),
                            .data_dir = std::move(data_dir),
                            .save_places = std::move(save_places)}) {}

  CommandResult call(const std::string& name, Json payload = Json::object()) {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    // The callback refers to the local promise, which holds because get() keeps this frame alive
    // until the answer is set. A command that never answers hangs the test here.
    router.invoke(name, std::move(payload), [&p](CommandResult r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

}  // namespace vault_shell::testing
