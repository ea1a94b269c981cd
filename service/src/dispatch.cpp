// Running one request: the entry of its name in the request table, under the rules every
// request keeps. Nothing runs once the service has stopped, and a fault is answered by a text
// rather than thrown at the caller.
#include <exception>
#include <string>

#include "base/quoted.h"
#include "request_table.h"
#include "service.h"

namespace vault_service {

namespace {

template <class T>
std::expected<T, ServiceError> stopped_error() {
  return std::unexpected(ServiceError(std::string(kStopped), ErrorKind::stopped));
}

std::string unknown_request(std::string_view name) {
  return "unknown request " + vault_core::quoted_form(name);
}

template <class T>
std::expected<T, std::string> as_text(std::expected<T, ServiceError> reply) {
  if (!reply) return std::unexpected(std::move(reply.error().text));
  return std::move(*reply);
}

}  // namespace

template <class T, class Work>
std::expected<T, ServiceError> Service::guarded(std::string_view name, Work&& work) {
  if (stopped_.load()) return stopped_error<T>();
  try {
    auto result = work();
    if (!result) return std::unexpected(ServiceError(std::move(result.error())));
    return std::move(*result);
  } catch (const Stopped&) {
    return stopped_error<T>();
  } catch (...) {
    // A fault under the mutex has stopped the service on its way out (Held); one outside it
    // changed nothing shared, so only this request fails.
    if (stopped_.load()) return stopped_error<T>();
    return std::unexpected(
        ServiceError("Corvelle couldn't finish this request: " + std::string(name)));
  }
}

Reply Service::serve(std::string_view name, const Json& args) {
  return guarded<Json>(name, [&]() -> Answer {
    const Request* request = find_request(name);
    if (request == nullptr) return std::unexpected(unknown_request(name));
    return request->answer(*this, args);
  });
}

Answer Service::call(std::string_view name, const Json& args) { return as_text(serve(name, args)); }

TextAnswer Service::call_text(std::string_view name, const Json& args) {
  return as_text(guarded<std::string>(name, [&]() -> TextAnswer {
    const Request* request = find_request(name);
    if (request == nullptr) return std::unexpected(unknown_request(name));
    return request->text(*this, args);
  }));
}

}  // namespace vault_service
