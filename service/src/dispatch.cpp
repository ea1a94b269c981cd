// The dispatcher: every request name, its arguments read in the request's own order, and the
// arm that does its work.
//
// How a request is wired in:
//   1. Its arm is a function in the file of its area (see requests.h), given the arguments
//      already read; until its work exists, the arm answers not_built / not_built_on_records.
//   2. Its branch here reads every argument before the arm runs, in the order the request
//      defines, with `arg` / `bytes` / `secret` / the date readers (args.h); the first failure
//      is the answer. Nothing here takes the mutex or looks at the records, so a bad argument is
//      answered the same way while the records are locked, and counts as no activity.
//   3. Today's date, for requests that depend on the day, is read here too: once, before the
//      request can wait for the mutex.
// Names are compared with fixed texts, byte for byte; the branches stand in the requests'
// canonical order.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "base/quoted.h"
#include "requests.h"
#include "requests_adopt.h"
#include "requests_budget.h"
#include "requests_files.h"
#include "requests_keychain.h"
#include "requests_lock.h"
#include "requests_statements.h"
#include "service.h"

namespace vault_service {

namespace json = vault_core::json;
using vault_core::Bytes;
using vault_core::Date;

namespace {

// Reads the arguments in order; the first that fails ends the request with its text.
#define READ(var, expr)                                        \
  auto var##_read = (expr);                                    \
  if (!var##_read) return std::unexpected(std::move(var##_read.error())); \
  auto& var = *var##_read

// The report options by their own reader, whose reasons the "bad argument" text carries.
Read<ReportOptions> report_options_arg(const Json& args) {
  auto options = vault_core::report::read_options(json::member(args, "options"));
  if (!options) return std::unexpected(bad_argument("options", options.error().message));
  return std::move(*options);
}

// "set_known_gap" reads its three arguments by rules of its own, without "bad argument".
struct KnownGapArgs {
  std::string month;
  std::vector<std::string> accounts;
  bool known = true;
};
Read<KnownGapArgs> known_gap_args(const Json& args) {
  KnownGapArgs a;
  const Json& month = json::member(args, "month");
  if (month.is_string()) a.month = month.get<std::string>();
  auto accounts = json::read_value<std::vector<std::string>>(json::member(args, "accounts"));
  if (!accounts) return std::unexpected(accounts.error().message);
  a.accounts = std::move(*accounts);
  const Json& known = json::member(args, "known");
  a.known = known.is_boolean() ? known.get<bool>() : true;
  return a;
}

// "adopt_vault"'s files: each entry's path, then its content, entry by entry.
Read<std::vector<AdoptedFile>> adopted_files(const Json& args) {
  auto entries = arg<std::vector<Json>>(args, "files");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<AdoptedFile> files;
  files.reserve(entries->size());
  for (const Json& entry : *entries) {
    auto path = arg<std::string>(entry, "path");
    if (!path) return std::unexpected(std::move(path.error()));
    auto content = bytes(entry, "b64");
    if (!content) return std::unexpected(std::move(content.error()));
    files.push_back({std::move(*path), std::move(*content)});
  }
  return files;
}

// The requests that make files (backups, exports, the report's files), whose answers may be
// many megabytes; nothing for any other name.
std::optional<FilesAnswer> file_request(Service& s, std::string_view name, const Json& args) {
  if (name == "make_backup") return make_backup(s);
  if (name == "export_csv") return export_csv(s);
  if (name == "export_pdf") return export_pdf(s);
  if (name == "report_pdf" || name == "report_csvs") {
    READ(options, report_options_arg(args));
    READ(complete, export_options(std::move(options), s.today()));
    return name == "report_pdf" ? report_pdf(s, complete) : report_csvs(s, complete);
  }
  return std::nullopt;
}

}  // namespace

Answer not_built(std::string_view name) {
  return std::unexpected("not built yet: " + std::string(name));
}

Answer not_built_on_records(Service& service, std::string_view name) {
  return service.with_vault([&](vault_core::vault::Vault&) { return not_built(name); });
}

template <class Result, class Work>
Result Service::guarded(std::string_view name, Work&& work) {
  if (stopped_.load()) return std::unexpected(std::string(kStopped));
  try {
    return work();
  } catch (const Stopped&) {
    return std::unexpected(std::string(kStopped));
  } catch (...) {
    // A fault under the mutex has stopped the service on its way out (Held); one outside it
    // changed nothing shared, so only this request fails.
    if (stopped_.load()) return std::unexpected(std::string(kStopped));
    return std::unexpected("Corvelle couldn't finish this request: " + std::string(name));
  }
}

Answer Service::call(std::string_view name, const Json& args) {
  return guarded<Answer>(name, [&] { return dispatch(name, args); });
}

TextAnswer Service::call_text(std::string_view name, const Json& args) {
  return guarded<TextAnswer>(name, [&]() -> TextAnswer {
    // A file's answer is written as text at once; every other answer is small enough to print.
    if (auto files = file_request(*this, name, args)) {
      if (!*files) return std::unexpected(std::move(files->error()));
      return files_text(std::move(**files));
    }
    auto answer = dispatch(name, args);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return json::dump(*answer);
  });
}

Answer Service::dispatch(std::string_view name, const Json& args) {
  Service& s = *this;
  // 1-6: the lock screen.
  if (name == "status") return vault_service::status(s);
  if (name == "create_vault") {
    READ(passphrase, secret(args, "passphrase"));
    READ(start_new, arg<std::optional<bool>>(args, "start_new"));
    return create_vault(s, passphrase, start_new);
  }
  if (name == "unlock") {
    READ(passphrase, secret(args, "passphrase"));
    return unlock(s, passphrase);
  }
  if (name == "lock") return vault_service::lock(s);
  if (name == "touch") return touch(s);
  if (name == "idle_check") return vault_service::idle_check(s);
  // 7-10: the device key.
  if (name == "keychain_status") return keychain_status(s);
  if (name == "enable_keychain") return enable_keychain(s);
  if (name == "disable_keychain") return disable_keychain(s);
  if (name == "unlock_with_keychain") return unlock_with_keychain(s);
  // 11-23: statements, profiles and tags.
  if (name == "import_file") {
    READ(file_name, arg<std::string>(args, "name"));
    READ(data, bytes(args, "data_b64"));
    return import_file(s, file_name, data);
  }
  if (name == "statements") return statements(s);
  if (name == "months") return months(s);
  if (name == "set_known_gap") {
    READ(gap, known_gap_args(args));
    return set_known_gap(s, gap.month, gap.accounts, gap.known);
  }
  if (name == "statement_rows") {
    READ(id, arg<std::string>(args, "id"));
    return statement_rows(s, id);
  }
  if (name == "set_balances") {
    READ(id, arg<std::string>(args, "id"));
    READ(opening, arg<std::string>(args, "opening"));
    READ(closing, arg<std::string>(args, "closing"));
    return set_balances(s, id, opening, closing);
  }
  if (name == "profiles") return profiles(s);
  if (name == "upsert_profile") {
    READ(profile, arg<vault_core::profiles::Profile>(args, "profile"));
    return upsert_profile(s, profile);
  }
  if (name == "upsert_account") {
    READ(account, arg<vault_core::profiles::Account>(args, "account"));
    return upsert_account(s, account);
  }
  if (name == "assign_statement") {
    READ(id, arg<std::string>(args, "id"));
    READ(account, arg<std::optional<std::string>>(args, "account"));
    return assign_statement(s, id, account);
  }
  if (name == "tagged_rows") {
    READ(id, arg<std::string>(args, "id"));
    return tagged_rows(s, id);
  }
  if (name == "bulk_tag") {
    READ(row_ids, arg<std::vector<std::string>>(args, "row_ids"));
    READ(text, arg<std::optional<std::string>>(args, "text"));
    READ(set, arg<vault_core::profiles::Override>(args, "set"));
    return bulk_tag(s, row_ids, text, set);
  }
  if (name == "undo_tags") return undo_tags(s);
  // 24-41: the budget.
  if (name == "budget_plan") return budget_plan(s);
  if (name == "save_budget_plan") {
    READ(plan, record_arg<vault_core::budget::Plan>(args, "plan"));
    return save_budget_plan(s, plan);
  }
  if (name == "budget_week") {
    READ(as_of_text, arg<std::optional<std::string>>(args, "as_of"));
    READ(as_of, read_optional_date(as_of_text));
    return budget_week(s, as_of, today());
  }
  if (name == "budget_bills") return budget_bills(s);
  if (name == "budget_odd") return budget_odd(s, today());
  if (name == "budget_safe") return budget_safe(s, today());
  if (name == "spending_rows") {
    READ(from_text, arg<std::string>(args, "from"));
    READ(to_text, arg<std::string>(args, "to"));
    READ(from, read_date(from_text));
    READ(to, read_date(to_text));
    return spending_rows(s, from, to);
  }
  if (name == "set_split") {
    READ(row_id, arg<std::string>(args, "row_id"));
    READ(parts, arg<std::vector<vault_core::budget::SplitPart>>(args, "parts"));
    return set_split(s, row_id, parts);
  }
  if (name == "undo_splits") return undo_splits(s);
  if (name == "budget_income") return budget_income(s, today());
  if (name == "goal_accounts") return goal_accounts(s);
  if (name == "budget_goals") return budget_goals(s, today());
  if (name == "debt_suggestions") return debt_suggestions(s);
  if (name == "budget_payoff") {
    READ(debts, arg<std::vector<vault_core::budget::Debt>>(args, "debts"));
    READ(monthly, arg<std::string>(args, "monthly"));
    return budget_payoff(s, debts, monthly, today());
  }
  if (name == "merchant_rules") return merchant_rules(s);
  if (name == "save_merchant_rules") {
    READ(rules, arg<std::vector<vault_core::budget::MerchantRule>>(args, "rules"));
    return save_merchant_rules(s, rules);
  }
  if (name == "undo_merchant_rules") return undo_merchant_rules(s);
  if (name == "budget_trends") {
    READ(count, arg<std::uint32_t>(args, "months"));
    return budget_trends(s, count, today());
  }
  // 42-51: backups, exports, the report, the hand-off summary and the layout report.
  if (name == "backup_status") return backup_status(s);
  if (name == "setup_backup") return setup_backup(s);
  if (name == "layout_report") {
    READ(file_name, arg<std::string>(args, "name"));
    READ(reason, arg<std::string>(args, "reason"));
    READ(data, bytes(args, "data_b64"));
    return layout_report(s, file_name, reason, data);
  }
  if (auto files = file_request(s, name, args)) {
    if (!*files) return std::unexpected(std::move(files->error()));
    return files_json(std::move(**files));
  }
  if (name == "report_preview") {
    READ(options, report_options_arg(args));
    return report_preview(s, report_options(std::move(options), today()));
  }
  if (name == "handoff_summary") {
    READ(from_text, arg<std::optional<std::string>>(args, "from"));
    READ(to_text, arg<std::optional<std::string>>(args, "to"));
    READ(extra, arg<std::vector<std::string>>(args, "extra"));
    READ(from, read_optional_date(from_text));
    READ(to, read_optional_date(to_text));
    return handoff_summary(s, from, to, extra);
  }
  // 52-53: records from elsewhere.
  if (name == "restore_backup") {
    READ(code, secret(args, "code"));
    READ(passphrase, secret(args, "passphrase"));
    READ(data, bytes(args, "data_b64"));
    return restore_backup(s, code, passphrase, data);
  }
  if (name == "adopt_vault") {
    READ(passphrase, secret(args, "passphrase"));
    READ(files, adopted_files(args));
    return adopt_vault(s, passphrase, files);
  }
  return std::unexpected("unknown request " + vault_core::quoted_form(name));
}

#undef READ

}  // namespace vault_service
