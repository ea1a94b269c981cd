#include "profiles/forms.h"

namespace vault_core::profiles {
namespace {

// The writers are written once over the JSON object type: nlohmann::ordered_json keeps the
// insertion order (the declared order of the stored form), nlohmann::json sorts its keys (the
// value form).
template <typename J>
J name_of(auto e) {
  return J(std::string(json_name(e)));
}

template <typename J>
J write(const Override& o) {
  J out = J::object();
  if (o.ownership) out["ownership"] = name_of<J>(*o.ownership);
  if (o.purpose) out["purpose"] = name_of<J>(*o.purpose);
  if (!o.note.empty()) out["note"] = o.note;
  return out;
}

template <typename J>
J write(const Profile& p) {
  J out = J::object();
  out["id"] = p.id;
  out["kind"] = name_of<J>(p.kind);
  out["label"] = p.label;
  out["people"] = J::array();
  for (const std::string& person : p.people) out["people"].push_back(person);
  if (p.principal) out["principal"] = *p.principal;
  if (p.agent) out["agent"] = *p.agent;
  if (p.authority_from) out["authority_from"] = *p.authority_from;
  return out;
}

template <typename J>
J write(const Account& a) {
  J out = J::object();
  out["id"] = a.id;
  out["name"] = a.name;
  out["account_type"] = a.account_type;
  out["profile"] = a.profile;
  if (a.ownership) out["ownership"] = name_of<J>(*a.ownership);
  if (a.purpose) out["purpose"] = name_of<J>(*a.purpose);
  if (!a.institution.empty()) out["institution"] = a.institution;
  if (!a.last4.empty()) out["last4"] = a.last4;
  return out;
}

template <typename J>
J write(const Change& c) {
  J out = J::object();
  out["seq"] = c.seq;
  out["what"] = c.what;
  out["set"] = write<J>(c.set);
  J before = J::object();
  for (const auto& [row, earlier] : c.before) {
    before[row] = earlier ? write<J>(*earlier) : J(nullptr);
  }
  out["before"] = std::move(before);
  out["undone"] = c.undone;
  return out;
}

template <typename J>
J write(const Doc& d) {
  J out = J::object();
  out["version"] = d.version;
  J profiles = J::array();
  for (const Profile& p : d.profiles) profiles.push_back(write<J>(p));
  out["profiles"] = std::move(profiles);
  J accounts = J::array();
  for (const Account& a : d.accounts) accounts.push_back(write<J>(a));
  out["accounts"] = std::move(accounts);
  J assigned = J::object();
  for (const auto& [statement, account] : d.statement_account) assigned[statement] = account;
  out["statement_account"] = std::move(assigned);
  J overrides = J::object();
  for (const auto& [row, tags] : d.overrides) overrides[row] = write<J>(tags);
  out["overrides"] = std::move(overrides);
  J history = J::array();
  for (const Change& c : d.history) history.push_back(write<J>(c));
  out["history"] = std::move(history);
  J gaps = J::array();
  for (const auto& [month, label] : d.known_gaps) gaps.push_back(J::array({month, label}));
  out["known_gaps"] = std::move(gaps);
  return out;
}

}  // namespace

std::string to_stored(const Doc& doc) {
  return write<nlohmann::ordered_json>(doc).dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace);
}

nlohmann::json to_value(const Doc& doc) { return write<nlohmann::json>(doc); }
nlohmann::json to_value(const Profile& profile) { return write<nlohmann::json>(profile); }
nlohmann::json to_value(const Account& account) { return write<nlohmann::json>(account); }
nlohmann::json to_value(const Override& tags) { return write<nlohmann::json>(tags); }

}  // namespace vault_core::profiles
