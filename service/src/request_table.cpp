// The request table and how an entry reads its arguments.
//
// An entry lists its arguments as key readers (`Value<"id", std::string>`, `SecretText<"code">`...).
// A request reads them in two rounds: first every key in order, each by its own rules; then, in
// the same order, the conversions that need all keys read first (a date from its text, the
// report's options completed with today's date) and today's date itself. The first failure in
// either round is the answer, and nothing here takes the mutex or looks at the records: a bad
// argument is answered the same way while the records are locked, and counts as no activity.
// Today's date is read once, before the arm can wait for the mutex.
#include "request_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "args.h"
#include "requests_adopt.h"
#include "requests_budget.h"
#include "requests_files.h"
#include "requests_keychain.h"
#include "requests_lock.h"
#include "requests_statements.h"

namespace vault_service {

namespace json = vault_core::json;
using vault_core::Date;

namespace {

// A key's text as a template argument.
template <std::size_t N>
struct KeyName {
  char text[N]{};
  constexpr KeyName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The check the shell makes of a value the service reads as T.
template <class T>
constexpr Type type_of = Type::any;
template <>
constexpr Type type_of<std::string> = Type::text;
template <>
constexpr Type type_of<std::optional<std::string>> = Type::opt_text;
template <>
constexpr Type type_of<std::vector<std::string>> = Type::texts;
template <>
constexpr Type type_of<bool> = Type::flag;
template <>
constexpr Type type_of<std::optional<bool>> = Type::opt_flag;
template <>
constexpr Type type_of<std::uint32_t> = Type::number;

// ---- key readers: `param` (none for today's date), `read`, and `finish` where a value is
// converted after every key has been read ----------------------------------------------------

// One key read by `Reader(args, key)`.
template <KeyName K, auto Reader, Type W>
struct Arg {
  static constexpr Param param{K.view(), W};
  static auto read(const Json& args) { return Reader(args, K.view()); }
};

template <KeyName K, class T>
using Value = Arg<K, &arg<T>, type_of<T>>;
template <KeyName K, class T>
using Record = Arg<K, &record_arg<T>, Type::any>;
template <KeyName K>
using SecretText = Arg<K, &secret, Type::text>;
template <KeyName K>
using File = Arg<K, &bytes, Type::text>;

// A "%Y-%m-%d" date sent as text.
template <KeyName K>
struct DateText : Value<K, std::string> {
  static Read<Date> finish(Service&, const std::string& text) { return read_date(text); }
};
// As DateText; null or an empty text is no date.
template <KeyName K>
struct OptDateText : Value<K, std::optional<std::string>> {
  static Read<std::optional<Date>> finish(Service&, const std::optional<std::string>& text) {
    return read_optional_date(text);
  }
};

// Today's date: no key.
struct Today {
  struct Nothing {};
  static Read<Nothing> read(const Json&) { return Nothing{}; }
  static Read<Date> finish(Service& s, Nothing) { return s.today(); }
};

// The report's options by their own reader, whose reasons the "bad argument" text carries.
Read<ReportOptions> report_options_arg(const Json& args, std::string_view key) {
  auto options = vault_core::report::read_options(json::member(args, key));
  if (!options) return std::unexpected(bad_argument(key, options.error().message));
  return std::move(*options);
}
// The options as the preview uses them.
template <KeyName K>
struct PreviewOptions : Arg<K, &report_options_arg, Type::any> {
  static Read<ReportOptions> finish(Service& s, ReportOptions& options) {
    return report_options(std::move(options), s.today());
  }
};
// The options as the files that leave the records need them.
template <KeyName K>
struct ExportOptions : Arg<K, &report_options_arg, Type::any> {
  static Read<ReportOptions> finish(Service& s, ReportOptions& options) {
    return export_options(std::move(options), s.today());
  }
};

// "set_known_gap" reads its three keys by rules of its own, without "bad argument": a month
// that is not a text is the empty one, and a known flag that is not a flag is true.
Read<std::string> text_or_empty(const Json& args, std::string_view key) {
  const Json& value = json::member(args, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}
Read<std::vector<std::string>> plain_texts(const Json& args, std::string_view key) {
  auto texts = json::read_value<std::vector<std::string>>(json::member(args, key));
  if (!texts) return std::unexpected(texts.error().message);
  return std::move(*texts);
}
Read<bool> flag_or_true(const Json& args, std::string_view key) {
  const Json& value = json::member(args, key);
  return value.is_boolean() ? value.get<bool>() : true;
}

// "adopt_vault"'s files: each entry's path, then its content, entry by entry.
Read<std::vector<AdoptedFile>> adopted_files(const Json& args, std::string_view key) {
  auto entries = arg<std::vector<Json>>(args, key);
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

// ---- running an entry --------------------------------------------------------------------------

template <class K>
concept HasParam = requires { K::param; };
template <class K>
concept Finishes = requires { &K::finish; };

template <class K>
using Raw = typename decltype(K::read(std::declval<const Json&>()))::value_type;

template <class F>
struct ArmResult;
template <class R, class... A>
struct ArmResult<R (*)(A...)> {
  using type = R;
};

// The second round: each value converted in order where its key says so, then `f` with all.
template <class R, class F>
R finish_all(Service&, F&& f) {
  return f();
}
template <class R, class K, class... Ks, class F>
R finish_all(Service& s, F&& f, Raw<K>& raw, Raw<Ks>&... raws) {
  if constexpr (Finishes<K>) {
    auto value = K::finish(s, raw);
    if (!value) return R(std::unexpect, std::move(value.error()));
    return finish_all<R, Ks...>(
        s, [&](auto&... rest) -> R { return f(*value, rest...); }, raws...);
  } else {
    return finish_all<R, Ks...>(s, [&](auto&... rest) -> R { return f(raw, rest...); }, raws...);
  }
}

// The first round: each key read in order; the values stay where they were read.
template <class R, class F>
R read_all(const Json&, F&& f) {
  return f();
}
template <class R, class K, class... Ks, class F>
R read_all(const Json& args, F&& f) {
  auto raw = K::read(args);
  if (!raw) return R(std::unexpect, std::move(raw.error()));
  return read_all<R, Ks...>(args, [&](auto&... rest) -> R { return f(*raw, rest...); });
}

template <auto Arm, class... Ks>
auto run(Service& s, const Json& args) {
  using R = typename ArmResult<decltype(Arm)>::type;
  return read_all<R, Ks...>(args, [&](Raw<Ks>&... raws) -> R {
    return finish_all<R, Ks...>(s, [&](auto&... values) -> R { return Arm(s, values...); }, raws...);
  });
}

template <auto Arm, class... Ks>
Answer answer_of(Service& s, const Json& args) {
  auto result = run<Arm, Ks...>(s, args);
  if constexpr (std::is_same_v<decltype(result), FilesAnswer>) {
    if (!result) return std::unexpected(std::move(result.error()));
    return files_json(std::move(*result));
  } else {
    return result;
  }
}

template <auto Arm, class... Ks>
TextAnswer text_of(Service& s, const Json& args) {
  auto result = run<Arm, Ks...>(s, args);
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_same_v<decltype(result), FilesAnswer>) {
    return files_text(std::move(*result));
  } else {
    return json::dump(*result);
  }
}

template <class... Ks>
constexpr auto wire_params() {
  constexpr std::size_t n = (std::size_t{0} + ... + (HasParam<Ks> ? 1 : 0));
  std::array<Param, n> params{};
  std::size_t i = 0;
  [[maybe_unused]] auto add = [&]<class K>() {
    if constexpr (HasParam<K>) params[i++] = K::param;
  };
  (add.template operator()<Ks>(), ...);
  return params;
}
template <class... Ks>
constexpr auto kParams = wire_params<Ks...>();

template <auto Arm, class... Ks>
constexpr Request on(std::string_view name, Runs runs = Runs::at_once, Caller caller = Caller::page) {
  return {name, kParams<Ks...>, kParams<Ks...>, runs, caller, &answer_of<Arm, Ks...>,
          &text_of<Arm, Ks...>};
}

constexpr Request checked_in(std::span<const Param> page_order, Request request) {
  request.page_order = page_order;
  return request;
}
constexpr Param kLayoutPageOrder[] = {
    {"name", Type::text}, {"data_b64", Type::text}, {"reason", Type::text}};

constexpr auto worker = Runs::on_worker;
constexpr auto shell = Caller::shell;

using vault_core::budget::Debt;
using vault_core::budget::MerchantRule;
using vault_core::budget::Plan;
using vault_core::budget::SplitPart;
using vault_core::profiles::Account;
using vault_core::profiles::Override;
using vault_core::profiles::Profile;
using Texts = std::vector<std::string>;

constexpr Request kRequests[] = {
    // The lock screen.
    on<&status>("status"),
    on<&create_vault, SecretText<"passphrase">, Value<"start_new", std::optional<bool>>>("create_vault"),
    on<&unlock, SecretText<"passphrase">>("unlock"),
    on<&lock>("lock"),
    on<&touch>("touch"),
    on<&idle_check>("idle_check", Runs::at_once, shell),
    // The device key: turning it on and unlocking with it wait for the desktop's keyring.
    on<&keychain_status>("keychain_status"),
    on<&enable_keychain>("enable_keychain", worker, shell),
    on<&disable_keychain>("disable_keychain", Runs::at_once, shell),
    on<&unlock_with_keychain>("unlock_with_keychain", worker, shell),
    // Statements, profiles and tags.
    on<&import_file, Value<"name", std::string>, File<"data_b64">>("import_file"),
    on<&statements>("statements"),
    on<&months>("months"),
    on<&set_known_gap, Arg<"month", &text_or_empty, Type::text>,
       Arg<"accounts", &plain_texts, Type::texts>, Arg<"known", &flag_or_true, Type::flag>>(
        "set_known_gap"),
    on<&statement_rows, Value<"id", std::string>>("statement_rows"),
    on<&set_balances, Value<"id", std::string>, Value<"opening", std::string>,
       Value<"closing", std::string>>("set_balances"),
    on<&profiles>("profiles"),
    on<&upsert_profile, Value<"profile", Profile>>("upsert_profile"),
    on<&upsert_account, Value<"account", Account>>("upsert_account"),
    on<&assign_statement, Value<"id", std::string>, Value<"account", std::optional<std::string>>>(
        "assign_statement"),
    on<&tagged_rows, Value<"id", std::string>>("tagged_rows"),
    on<&bulk_tag, Value<"row_ids", Texts>, Value<"text", std::optional<std::string>>,
       Value<"set", Override>>("bulk_tag"),
    on<&undo_tags>("undo_tags"),
    // The budget.
    on<&budget_plan>("budget_plan"),
    on<&save_budget_plan, Record<"plan", Plan>>("save_budget_plan"),
    on<&budget_week, OptDateText<"as_of">, Today>("budget_week"),
    on<&budget_bills>("budget_bills"),
    on<&budget_odd, Today>("budget_odd"),
    on<&budget_safe, Today>("budget_safe"),
    on<&spending_rows, DateText<"from">, DateText<"to">>("spending_rows"),
    on<&set_split, Value<"row_id", std::string>, Value<"parts", std::vector<SplitPart>>>("set_split"),
    on<&undo_splits>("undo_splits"),
    on<&budget_income, Today>("budget_income"),
    on<&goal_accounts>("goal_accounts"),
    on<&budget_goals, Today>("budget_goals"),
    on<&debt_suggestions>("debt_suggestions"),
    on<&budget_payoff, Value<"debts", std::vector<Debt>>, Value<"monthly", std::string>, Today>(
        "budget_payoff"),
    on<&merchant_rules>("merchant_rules"),
    on<&save_merchant_rules, Value<"rules", std::vector<MerchantRule>>>("save_merchant_rules"),
    on<&undo_merchant_rules>("undo_merchant_rules"),
    on<&budget_trends, Value<"months", std::uint32_t>, Today>("budget_trends"),
    // Backups, exports, the report, the hand-off summary and the layout report. The files are
    // made for the shell's saving commands, which add the dialog.
    on<&backup_status>("backup_status"),
    on<&setup_backup>("setup_backup"),
    checked_in(kLayoutPageOrder, on<&layout_report, Value<"name", std::string>,
                                    Value<"reason", std::string>, File<"data_b64">>("layout_report")),
    on<&make_backup>("make_backup", worker, shell),
    on<&export_csv>("export_csv", worker, shell),
    on<&export_pdf>("export_pdf", worker, shell),
    on<&report_preview, PreviewOptions<"options">>("report_preview"),
    on<&report_pdf, ExportOptions<"options">>("report_pdf", worker, shell),
    on<&report_csvs, ExportOptions<"options">>("report_csvs", worker, shell),
    on<&handoff_summary, OptDateText<"from">, OptDateText<"to">, Value<"extra", Texts>>(
        "handoff_summary"),
    // Records from elsewhere, which the shell reads from a file or a folder first.
    on<&restore_backup, SecretText<"code">, SecretText<"passphrase">, File<"data_b64">>(
        "restore_backup", worker, shell),
    on<&adopt_vault, SecretText<"passphrase">, Arg<"files", &adopted_files, Type::any>>(
        "adopt_vault", worker, shell),
};

}  // namespace

std::span<const Request> requests() { return kRequests; }

const Request* find_request(std::string_view name) {
  for (const Request& r : kRequests)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace vault_service
