#include "vault/header.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>
#include <vector>

#include "base/strings.h"

namespace vault_core::vault {
namespace {

using nlohmann::json;

// Line and column (both from 1) just after byte offset `end` of text.
std::string position_after(std::string_view text, std::size_t end) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < end && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fill(" at line {0} column {1}", {line, column});
}

std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return cat("boolean `", v.get<bool>() ? "true" : "false", "`");
    case json::value_t::number_integer: return cat("integer `", v.get<std::int64_t>(), "`");
    case json::value_t::number_unsigned: return cat("integer `", v.get<std::uint64_t>(), "`");
    case json::value_t::number_float: return cat("floating point `", v.dump(), "`");
    case json::value_t::string: return cat("string ", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

struct Reader {
  std::string_view text;
  std::string at_end;  // position of the end of the top-level object
  std::string error;

  bool fail(std::string message) {
    if (error.empty()) error = message + at_end;
    return false;
  }
  const json* member(const json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end()) {
      fail(cat("missing field `", name, "`"));
      return nullptr;
    }
    return &*it;
  }
  bool unsigned_number(const json& obj, const char* name, std::uint64_t max, const char* wanted,
                       std::uint64_t& out) {
    const json* v = member(obj, name);
    if (!v) return false;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= max) {
      out = v->get<std::uint64_t>();
      return true;
    }
    if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() < 0))
      return fail(cat("invalid value: ", found(*v), ", expected ", wanted));
    return fail(cat("invalid type: ", found(*v), ", expected ", wanted));
  }
  bool string(const json& obj, const char* name, std::string& out) {
    const json* v = member(obj, name);
    if (!v) return false;
    if (!v->is_string()) return fail(cat("invalid type: ", found(*v), ", expected a string"));
    out = v->get<std::string>();
    return true;
  }
};

}  // namespace

std::string write_header(const Header& h) {
  nlohmann::ordered_json params;
  params["n"] = h.kdf_params.n;
  params["r"] = h.kdf_params.r;
  params["p"] = h.kdf_params.p;
  nlohmann::ordered_json out;
  out["format"] = h.format;
  out["kdf"] = h.kdf;
  out["kdf_params"] = std::move(params);
  out["salt"] = h.salt;
  out["wrapped_key"] = h.wrapped_key;
  out["cipher"] = h.cipher;
  if (h.keychain_wrapped_key) out["keychain_wrapped_key"] = *h.keychain_wrapped_key;
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<Header, VaultError> read_header(std::string_view text) {
  Reader rd{text, {}, {}};
  // Repeated members are refused where they matter: the header's own and those of kdf_params.
  static const std::set<std::string> kTop = {"format", "kdf", "kdf_params", "salt",
                                             "wrapped_key", "cipher", "keychain_wrapped_key"};
  std::vector<std::set<std::string>> seen;
  std::string top_key;
  std::string duplicate;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        seen.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        bool watched = (seen.size() == 1 && kTop.count(key)) ||
                       (seen.size() == 2 && top_key == "kdf_params" &&
                        (key == "n" || key == "r" || key == "p"));
        if (seen.size() == 1) top_key = key;
        if (watched && !seen.back().insert(key).second && duplicate.empty()) duplicate = key;
        break;
      }
      default:
        break;
    }
    return true;
  };
  json doc;
  try {
    doc = json::parse(text.begin(), text.end(), callback);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    auto colon = what.rfind(": ");
    std::string message = colon == std::string::npos ? what : what.substr(colon + 2);
    std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
    return std::unexpected(VaultError::bad_data(message + position_after(text, at)));
  }
  std::size_t end = text.find_last_not_of(" \t\r\n");
  rd.at_end = position_after(text, end == std::string_view::npos ? 0 : end + 1);
  if (!duplicate.empty())
    return std::unexpected(VaultError::bad_data(cat("duplicate field `", duplicate, "`", rd.at_end)));
  if (!doc.is_object()) {
    rd.fail(cat("invalid type: ", found(doc), ", expected struct Header"));
    return std::unexpected(VaultError::bad_data(rd.error));
  }

  Header h;
  std::uint64_t r = 0, p = 0;
  const json* params = nullptr;
  bool ok = rd.unsigned_number(doc, "format", std::numeric_limits<std::uint64_t>::max(), "u64",
                               h.format) &&
            rd.string(doc, "kdf", h.kdf) && (params = rd.member(doc, "kdf_params")) != nullptr;
  if (ok && !params->is_object()) ok = rd.fail(cat("invalid type: ", found(*params), ", expected struct KdfParams"));
  ok = ok &&
       rd.unsigned_number(*params, "n", std::numeric_limits<std::uint64_t>::max(), "u64", h.kdf_params.n) &&
       rd.unsigned_number(*params, "r", std::numeric_limits<std::uint32_t>::max(), "u32", r) &&
       rd.unsigned_number(*params, "p", std::numeric_limits<std::uint32_t>::max(), "u32", p) &&
       rd.string(doc, "salt", h.salt) && rd.string(doc, "wrapped_key", h.wrapped_key) &&
       rd.string(doc, "cipher", h.cipher);
  if (ok) {
    auto it = doc.find("keychain_wrapped_key");
    if (it != doc.end() && !it->is_null()) {
      if (!it->is_string())
        ok = rd.fail(cat("invalid type: ", found(*it), ", expected a string"));
      else
        h.keychain_wrapped_key = it->get<std::string>();
    }
  }
  if (!ok) return std::unexpected(VaultError::bad_data(rd.error));
  h.kdf_params.r = static_cast<std::uint32_t>(r);
  h.kdf_params.p = static_cast<std::uint32_t>(p);
  if (h.format != 1 || h.kdf != "scrypt") return std::unexpected(VaultError::unsupported_format());
  return h;
}

}  // namespace vault_core::vault
