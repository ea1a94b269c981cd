// Saving files, restoring a backup and opening records from another folder. Every one runs
// as a task: it may wait for a dialog, and it holds no lock while the dialog is open (the
// service request, when there is one, has ended before the dialog opens).
#include <system_error>

#include "backup/reading.h"
#include "base/base64.h"
#include "base/wipe.h"
#include "commands.h"
#include "files.h"
#include "vault/header.h"

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultFileName = "Corvelle file";
constexpr std::string_view kDefaultCsvName = "section.csv";
constexpr std::string_view kDefaultCsvFolder = "Financial records summary (CSV)";
// A records header is a few hundred bytes; this leaves room for members a later version adds.
constexpr std::size_t kMostHeaderBytes = 64 * 1024;

std::string text_member(const Json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The restore dialog lists the files a backup is saved as.
std::vector<std::string> backup_patterns() {
  std::vector<std::string> patterns;
  for (std::string_view e : backup_extensions) patterns.push_back("*" + std::string(e));
  return patterns;
}

fs::path start_folder(const ShellContext& ctx) {
  return ctx.save_places ? ctx.save_places->start() : fs::path();
}

// Where the user last opened or saved a file, for the next dialog of either kind.
void used(const ShellContext& ctx, const fs::path& folder) {
  if (ctx.save_places) ctx.save_places->saved_in(folder);
}

bool in_records(const ShellContext& ctx, const fs::path& target) {
  return ctx.save_places && ctx.save_places->in_records(target);
}

// Where the save dialog says `name` goes, its name given the kind's extension when it lacks it
// (nullopt: cancelled). Adding the extension makes a name the dialog did not ask about: when a
// file of that name is already there, the dialog is shown again, in that folder and with that
// name, so that replacing it is asked as the dialog asks it. A place inside the records folder is
// refused in words and the dialog shown again where it started, on the name typed.
std::optional<fs::path> ask_where(const ShellContext& ctx, const std::string& name) {
  std::string suggested = name;
  fs::path folder = start_folder(ctx);
  while (true) {
    auto chosen = ctx.dialogs->save_file("", suggested, {}, folder);
    if (!chosen) return std::nullopt;
    fs::path target = with_kind_extension(*chosen, name);
    if (in_records(ctx, target)) {
      ctx.dialogs->tell(std::string(outside_records_text));
      suggested = target.filename().string();
      folder = start_folder(ctx);
      continue;
    }
    std::error_code ec;
    if (target == *chosen || !fs::exists(fs::symlink_status(target, ec))) return target;
    suggested = target.filename().string();
    folder = target.parent_path();
  }
}

// Writes the bytes under `name` into VAULT_EXPORT_DIR, or where the save dialog says.
Outcome save_bytes(const ShellContext& ctx, std::string_view name, vault_core::ByteView bytes,
                   Access access = Access::shared) {
  const std::string file_name = safe_name(name, kDefaultFileName);
  fs::path target;
  bool asked = false;
  if (auto dir = ctx.env("VAULT_EXPORT_DIR")) {
    target = fs::path(*dir) / file_name;
    // Refused as a dialog's choice is, before a folder is made there.
    if (in_records(ctx, target)) return fail(std::string(outside_records_text));
    std::error_code ignored;  // a folder that cannot be made shows in the write's failure
    fs::create_directories(*dir, ignored);
  } else {
    auto chosen = ask_where(ctx, file_name);
    if (!chosen) return Json(nullptr);
    target = *chosen;
    asked = true;
  }
  if (auto w = write_file(target, bytes, access); !w) return fail("couldn't save the file: " + w.error());
  if (asked) used(ctx, target.parent_path());
  return Json(display_path(target));
}

Outcome save_file(const ShellContext& ctx, const Json& file, Access access = Access::shared) {
  auto bytes = decode_file(file);
  if (!bytes) return fail(bytes.error());
  return save_bytes(ctx, text_member(file, "name", kDefaultFileName), *bytes, access);
}

Outcome save_report_text(const Command&, const ShellContext& ctx, const Payload& p) {
  auto name = p.text("name");
  if (!name) return fail(name.error());
  auto text = p.text("text");
  if (!text) return fail(text.error());
  return save_bytes(ctx, *name, vault_core::as_bytes(*text));
}

// The request each saving command makes for its file.
std::string_view request_of(std::string_view command) {
  if (command == "save_backup") return "make_backup";
  if (command == "export_report_pdf") return "report_pdf";
  return command;  // export_csv, export_pdf
}

Outcome save_service_file(const Command& c, const ShellContext& ctx, const Payload& p) {
  Json args = Json::object();
  if (c.name == "export_report_pdf") {
    auto options = p.any("options");
    if (!options) return fail(options.error());
    args["options"] = std::move(*options);
  }
  auto file = ctx.backend.call(request_of(c.name), args);
  if (!file) return fail(file.error().text);
  return save_file(ctx, *file, c.name == "save_backup" ? Access::owner_only : Access::shared);
}

Outcome export_report_csvs(const Command&, const ShellContext& ctx, const Payload& p) {
  auto options = p.any("options");
  if (!options) return fail(options.error());
  auto set = ctx.backend.call("report_csvs", Json{{"options", std::move(*options)}});
  if (!set) return fail(set.error().text);

  const std::string folder_name = safe_name(text_member(*set, "folder", kDefaultCsvFolder), kDefaultCsvFolder);
  fs::path base;
  bool asked = false;
  if (auto dir = ctx.env("VAULT_EXPORT_DIR")) {
    base = *dir;
    if (in_records(ctx, base / folder_name)) return fail(std::string(outside_records_text));
  } else {
    // A folder inside the records is refused as a save dialog's place is.
    while (true) {
      auto chosen = ctx.dialogs->pick_folder("", start_folder(ctx));
      if (!chosen) return Json(nullptr);
      if (!in_records(ctx, *chosen / folder_name)) {
        base = *chosen;
        break;
      }
      ctx.dialogs->tell(std::string(outside_records_text));
    }
    asked = true;
  }
  const fs::path folder = base / folder_name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("couldn't make the folder: " + ec.message());
  auto open = OpenFolder::open(folder);
  if (!open) return fail("couldn't save the file: " + open.error());
  // One file after another, each written as a saved file is; the first failure ends the export
  // and the files written before it stay.
  if (set->is_object()) {
    auto files = set->find("files");
    if (files != set->end() && files->is_array()) {
      for (const auto& file : *files) {
        const std::string name = safe_name(text_member(file, "name", kDefaultCsvName), kDefaultCsvName);
        auto bytes = decode_file(file);
        if (!bytes) return fail(bytes.error());
        if (auto w = open->write(name, *bytes); !w) return fail("couldn't save the file: " + w.error());
      }
    }
  }
  if (asked) used(ctx, base);
  return Json(display_path(folder));
}

Outcome restore_backup(const Command&, const ShellContext& ctx, const Payload& p) {
  auto code = p.text("code");
  if (!code) return fail(code.error());
  const vault_core::WipedAtExit code_wiped(*code);
  auto passphrase = p.text("passphrase");
  if (!passphrase) return fail(passphrase.error());
  const vault_core::WipedAtExit passphrase_wiped(*passphrase);

  auto status = ctx.backend.call("status", Json::object());
  if (!status) return fail(status.error().text);
  if (status->is_object() && status->value("exists", Json(false)) == Json(true))
    return fail("Corvelle already has records on this device");

  fs::path file;
  if (auto env = ctx.env("VAULT_RESTORE_FILE")) {
    file = *env;
  } else {
    auto chosen = ctx.dialogs->open_file("", {{"Corvelle backup", backup_patterns()}}, start_folder(ctx));
    if (!chosen) return Json(false);
    file = *chosen;
    // Chosen: a try again after a wrong code starts where the backup is.
    used(ctx, file.parent_path());
  }
  // A file that is not a backup is known by its first line or two, and is read no further (it
  // may be gigabytes): the service is sent that start, which it answers as it would the whole
  // file, after its own checks of the records and the passphrase.
  auto start = read_file_start(file, true, vault_core::backup::kMostStartBytes);
  if (!start) return fail("couldn't read the backup: " + start.error());
  vault_core::Bytes bytes = std::move(start->bytes);
  const auto lines = vault_core::backup::check_start(bytes);
  if (lines && bytes.size() < start->size) {
    // A backup longer than its start is read whole only once its seal is known to open with the
    // typed code: the seal is checked as the file is read, a piece at a time. One that does not
    // open, or a code that is no code, is sent as its first two lines alone, a payload of
    // nothing, which the service answers as it would the whole file: the same checks come
    // first, and a code that opens nothing is told so.
    auto check = vault_core::backup::PayloadCheck::begin(bytes, *code);
    std::uint64_t checked = 0;
    if (check) {
      auto read = read_in_pieces(file, true, [&](vault_core::ByteView piece) { check->add(piece); });
      if (!read) return fail("couldn't read the backup: " + read.error());
      checked = *read;
    }
    if (check && check->opens()) {
      auto read = read_regular_file(file, true, checked);
      if (!read) return fail("couldn't read the backup: " + read.error());
      bytes = std::move(*read);
    } else {
      bytes.resize(*lines);
    }
  }

  Json args{{"code", std::move(*code)},
            {"passphrase", std::move(*passphrase)},
            {"data_b64", vault_core::base64::encode(bytes)}};
  auto restored = ctx.backend.call("restore_backup", args);
  vault_core::wipe(args);
  if (!restored) return fail(restored.error().text);
  return Json(true);
}

Outcome open_existing_vault(const Command&, const ShellContext& ctx, const Payload& p) {
  auto passphrase = p.text("passphrase");
  if (!passphrase) return fail(passphrase.error());
  const vault_core::WipedAtExit passphrase_wiped(*passphrase);

  fs::path folder;
  if (auto env = ctx.env("VAULT_ADOPT_DIR")) {
    folder = *env;
  } else {
    auto chosen = ctx.dialogs->pick_folder("Choose the folder that holds your records", start_folder(ctx));
    if (!chosen) return Json(false);
    folder = *chosen;
  }
  std::error_code ec;
  if (!fs::is_regular_file(folder / "VAULT", ec))
    return fail(display_path(folder) + " isn't a Corvelle folder (there's no records file in it).");
  // Its records file is read first. When it is no records header (or is far larger than one),
  // nothing else in the folder is read: the service is sent that file alone (its start), and
  // answers it as it would the whole folder (the JSON reader's text), after its own checks.
  auto header = read_file_start(folder / "VAULT", true, kMostHeaderBytes + 1);
  if (!header) return fail("couldn't read that folder: " + header.error());
  const bool no_header =
      header->size > kMostHeaderBytes ||
      !vault_core::vault::read_header(vault_core::as_text(header->bytes)).has_value();
  Json files = Json::array();
  if (no_header) {
    files.push_back(Json{{"path", "VAULT"}, {"b64", vault_core::base64::encode(header->bytes)}});
  } else if (auto w = walk(folder, folder, files); !w) {
    return fail("couldn't read that folder: " + w.error());
  }

  Json args{{"passphrase", std::move(*passphrase)}, {"files", std::move(files)}};
  auto adopted = ctx.backend.call("adopt_vault", args);
  vault_core::wipe(args["passphrase"]);
  if (!adopted) return fail(adopted.error().text);
  return Json(true);
}

using enum Type;
constexpr Param kNamedText[] = {{"name", text}, {"text", text}};
constexpr Param kOptions[] = {{"options", any}};
constexpr Param kRestore[] = {{"code", text}, {"passphrase", text}};
constexpr Param kPassphrase[] = {{"passphrase", text}};

constexpr Command kFiles[] = {
    {"save_report_text", Kind::long_running, save_report_text, kNamedText},
    {"save_backup", Kind::long_running, save_service_file},
    {"export_csv", Kind::long_running, save_service_file},
    {"export_pdf", Kind::long_running, save_service_file},
    {"export_report_pdf", Kind::long_running, save_service_file, kOptions},
    {"export_report_csvs", Kind::long_running, export_report_csvs, kOptions},
    {"restore_backup", Kind::long_running, restore_backup, kRestore},
    {"open_existing_vault", Kind::long_running, open_existing_vault, kPassphrase},
};

}  // namespace

std::span<const Command> file_commands() { return kFiles; }

}  // namespace vault_shell
