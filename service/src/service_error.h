// A failed request as the service hands it to a caller that acts on the failure: the text the
// user reads, and what kind of failure it is, so no caller has to recognise a kind by its text.
#pragma once

#include <string>
#include <utility>

namespace vault_service {

enum class ErrorKind {
  request,  // this request failed; later ones may succeed
  stopped,  // a fault stopped the service: the records are closed and every later request fails
};

struct ServiceError {
  ServiceError(std::string text, ErrorKind kind = ErrorKind::request)
      : text(std::move(text)), kind(kind) {}
  ServiceError(const char* text) : text(text) {}

  std::string text;
  ErrorKind kind = ErrorKind::request;

  bool operator==(const ServiceError&) const = default;
};

}  // namespace vault_service
