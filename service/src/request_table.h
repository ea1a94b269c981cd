// The request table: every request the service answers, named once.
//
// An entry gives the request's name, the keys of its arguments in the order they are read with
// the kind of value each takes, whether a caller runs it at once or on a worker, who makes it,
// and its arm. The service's dispatch runs the entry of the name it is given; the shell makes
// one forwarding command of each entry that the page makes, and checks the page's payload by the
// entry's keys before it forwards it. The table is fixed at compile time and read-only, so any
// thread may read it at any time.
#pragma once

#include <span>
#include <string_view>

#include "service.h"

namespace vault_service {

// The kind of value an argument takes, as the shell checks the page's payload before it forwards
// it: a text, a text or null, an array of texts, a flag, a flag or null, a whole number from 0
// to 4294967295, or any value (a record, which the service's own reader checks).
enum class Type { text, opt_text, texts, flag, opt_flag, number, any };

struct Param {
  std::string_view name;  // the request's key, in snake case
  Type type = Type::any;
};

// Whether a caller waits for the answer on its own thread, or hands the request to a worker.
enum class Runs { at_once, on_worker };

// Who makes the request: the page, through the shell's forwarding command of the same name; or
// the shell alone, inside a command of its own (which adds a dialog, a device check or a file).
enum class Caller { page, shell };

struct Request {
  std::string_view name;
  std::span<const Param> params;
  // The same keys in the order the shell checks them in the page's payload: the order of
  // `params` for every request but "layout_report", whose payload is checked in the order the
  // page sends it while the service reads the file last.
  std::span<const Param> page_order;
  Runs runs = Runs::at_once;
  Caller caller = Caller::page;
  // Reads the arguments in the order of `params` (the first that fails is the answer), then
  // runs the arm. Neither takes the mutex before every argument has been read.
  Answer (*answer)(Service&, const Json& args) = nullptr;
  // As `answer`, with the answer as compact JSON text; a file is written as text at once.
  TextAnswer (*text)(Service&, const Json& args) = nullptr;
};

// Every request, in the order the records' screens use them.
std::span<const Request> requests();
// The request of exactly that name (byte for byte), or null.
const Request* find_request(std::string_view name);

}  // namespace vault_service
