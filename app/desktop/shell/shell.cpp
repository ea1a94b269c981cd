#include "shell.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "feedback.h"
#include "idle_watch.h"
#include "network_filter.h"
#include "private_memory.h"
#include "router.h"
#include "service.h"

namespace vault_shell {

namespace {

// The process's one command service, shared by the router's and the idle watch's Backends.
class ServiceTransport : public Transport {
 public:
  ServiceTransport(vault_service::Config config, vault_service::Environment env)
      : service_(std::move(config), std::move(env)) {}
  Answer call(std::string_view name, const Json& args) override { return service_.serve(name, args); }

 private:
  vault_service::Service service_;
};

// The idle limit as the service's duration; a count beyond what it holds means "never".
std::chrono::seconds as_duration(std::uint64_t secs) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::seconds::rep>::max());
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(std::min(secs, kMax)));
}

}  // namespace

ProcessStart begin_process(const std::filesystem::path& launcher, bool filter,
                           const std::string& opener) {
  keep_memory_private();
  ProcessStart started;
  if (auto l = Launcher::start(launcher, opener)) started.launcher = std::move(*l);
  started.filtered = filter && install_network_filter();
  return started;
}

Shell::~Shell() {
  // The watch goes first: it shares the service with the router's tasks.
  watch_.reset();
  router_.reset();
}

CommandPort& Shell::port() { return *router_; }

std::expected<std::unique_ptr<Shell>, std::string> Shell::start(ShellOptions options) {
  std::unique_ptr<Shell> shell(new Shell());
  const auto data_dir = app_data_dir();
  feedback::install_crash_hook(data_dir / "crash-reports");
  shell->choices_ = choose_startup(data_dir, std::getenv("VAULT_DIR"),
                                   std::getenv("VAULT_IDLE_SECS"), vault_service::records_dir);
  const auto& c = shell->choices_;

  vault_service::Config config;
  config.dir = c.records_dir;
  config.known = c.other_dirs;
  config.idle = as_duration(c.idle_secs);
  vault_service::Environment env;
  env.credentials = std::move(options.credentials);
  auto transport = std::make_shared<ServiceTransport>(std::move(config), std::move(env));
  auto others = std::make_shared<const FolderList>(c.other_dirs);
  Backend backend(transport, others);

  // Without the watch the records would never lock for idleness: the program stops, with a
  // crash report, rather than run on unwatched.
  try {
    shell->watch_ = std::make_unique<IdleWatch>(backend, options.events, c.idle_secs);
  } catch (const std::exception& e) {
    feedback::fatal(std::string("failed to spawn thread: ") + e.what());
  }
  shell->places_ = SavePlaces::of_user(c.records_dir);
  shell->router_ = std::make_unique<Router>(
      ShellContext{backend, std::move(options.dialogs), process_environment(), data_dir,
                   std::move(options.device_check), std::move(options.launcher),
                   std::move(options.minimise), std::move(options.test_build),
                   shell->places_});
  return shell;
}

}  // namespace vault_shell
