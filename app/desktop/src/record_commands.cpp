// The page's everyday work on the records: lock state, statements and months, profiles and
// accounts, row tags, backup state and the texts built from the records. Each command makes
// one request of its own name; every check and text belongs to the service.
#include "commands.h"

namespace vault_shell {

namespace {

using enum Type;
// Sent straight to the service, without the steps Backend::call adds for some names.
constexpr auto S = Route::service;
// Sent through Backend::call, which treats some names specially.
constexpr auto B = Route::backend;

// The passphrase is read first, so its error is answered before one about start_new. pass_through
// wipes the request's copy after the call.
constexpr Param kCreate[] = {{"passphrase", text}, {"start_new", opt_flag}};
constexpr Param kUnlock[] = {{"passphrase", text}};
constexpr Param kImport[] = {{"name", text}, {"data_b64", text}};
// Shared by statement_rows and tagged_rows; a change here alters both requests.
constexpr Param kId[] = {{"id", text}};
constexpr Param kKnownGap[] = {{"month", text}, {"accounts", texts}, {"known", flag}};
// A bad id is answered before a bad balance, as the values are read in this order.
constexpr Param kBalances[] = {{"id", text}, {"opening", text}, {"closing", text}};
constexpr Param kProfile[] = {{"profile", any}};
constexpr Param kAccount[] = {{"account", any}};
constexpr Param kAssign[] = {{"id", text}, {"account", opt_text}};
constexpr Param kBulkTag[] = {{"row_ids", texts}, {"text", opt_text}, {"set", any}};
constexpr Param kOptions[] = {{"options", any}};
constexpr Param kHandoff[] = {{"from", opt_text}, {"to", opt_text}, {"extra", texts}};
// The first two entries match kImport, but the arrays are separate, so a change to one must be
// repeated in the other if both are to stay alike.
constexpr Param kLayout[] = {{"name", text}, {"data_b64", text}, {"reason", text}};

// The route matters for status and create_vault: Backend::call adds earlier folders that hold
// records to the status answer, and refuses to create a vault while such records exist, unless
// start_new is true or records are already here. Sent by Route::service, both would skip that
// step. All rows are ordinary, so Router::invoke runs them on the calling thread and answers
// before it returns. "lock" has exactly the 4 bytes that find_command needs at least.
constexpr Command kRecords[] = {
    {"status", Kind::ordinary, pass_through, {B, {}}},
    {"create_vault", Kind::ordinary, pass_through, {B, kCreate}},
    {"unlock", Kind::ordinary, pass_through, {B, kUnlock}},
    {"lock", Kind::ordinary, pass_through, {S, {}}},
    {"touch", Kind::ordinary, pass_through, {S, {}}},
    {"import_file", Kind::ordinary, pass_through, {S, kImport}},
    {"statements", Kind::ordinary, pass_through, {S, {}}},
    {"months", Kind::ordinary, pass_through, {B, {}}},
    {"statement_rows", Kind::ordinary, pass_through, {S, kId}},
    {"set_known_gap", Kind::ordinary, pass_through, {S, kKnownGap}},
    {"set_balances", Kind::ordinary, pass_through, {B, kBalances}},
    {"profiles", Kind::ordinary, pass_through, {S, {}}},
    {"upsert_profile", Kind::ordinary, pass_through, {S, kProfile}},
    {"upsert_account", Kind::ordinary, pass_through, {S, kAccount}},
    {"assign_statement", Kind::ordinary, pass_through, {S, kAssign}},
    {"tagged_rows", Kind::ordinary, pass_through, {S, kId}},
    {"bulk_tag", Kind::ordinary, pass_through, {S, kBulkTag}},
    {"undo_tags", Kind::ordinary, pass_through, {S, {}}},
    {"backup_status", Kind::ordinary, pass_through, {S, {}}},
    {"setup_backup", Kind::ordinary, pass_through, {B, {}}},
    {"report_preview", Kind::ordinary, pass_through, {S, kOptions}},
    {"handoff_summary", Kind::ordinary, pass_through, {S, kHandoff}},
    {"layout_report", Kind::ordinary, pass_through, {S, kLayout}},
};

}  // namespace

// The span views a static table, so the pointers that the lookup keeps into it stay valid.
std::span<const Command> record_commands() { return kRecords; }

}  // namespace vault_shell
