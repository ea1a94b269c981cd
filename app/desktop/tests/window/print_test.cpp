// The recovery code as the window prints it: the real page in this process's window, on a Backup
// screen whose code is on show, printed by WebKit through GTK's "Print to File" printer as the
// print dialog prints it, on two papers, at both text sizes. Each print is one sheet holding the
// code. (The test runs under xvfb-run.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "page_script.h"
#include "temp_folder.h"
#include "window_host.h"

namespace vault_shell {
namespace {

using window_test::page_script;
using window_test::spin_until;

constexpr const char* recovery_code = "ABCDE-FGHJK-MNPQR-STVWX-YZ012";

// Open records with nothing in them, a backup not set up yet, and the code the service makes.
class OpenRecordsPort : public CommandPort {
 public:
  void invoke(std::string name, Json, Reply reply) override {
    if (name == "status") reply({true, Json{{"exists", true}, {"unlocked", true}}, {}});
    else if (name == "statements" || name == "months") reply({true, Json::array(), {}});
    else if (name == "backup_status") reply({true, false, {}});
    else if (name == "setup_backup") reply({true, recovery_code, {}});
    else reply({false, nullptr, "not in this test"});
  }
};

// The output of a program run with `args`, or nothing when it could not run.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Prints the page on `paper` as a PDF file; answers whether it was printed.
bool print_to_file(WebKitWebView* view, const char* paper, const std::filesystem::path& file) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPaperSize* size = gtk_paper_size_new(paper);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size_and_default_margins(setup, size);
  gtk_paper_size_free(size);
  WebKitPrintOperation* op = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(op, settings);
  webkit_print_operation_set_page_setup(op, setup);
  struct Outcome {
    bool finished = false, failed = false;
  } outcome;
  g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer o) { static_cast<Outcome*>(o)->finished = true; }),
                   &outcome);
  g_signal_connect(op, "failed",
                   G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer o) { static_cast<Outcome*>(o)->failed = true; }),
                   &outcome);
  webkit_print_operation_print(op);
  const bool ended = spin_until([&] { return outcome.finished || outcome.failed; }, 120);
  g_signal_handlers_disconnect_by_data(op, &outcome);
  g_object_unref(op);
  g_object_unref(setup);
  g_object_unref(settings);
  return ended && !outcome.failed && std::filesystem::exists(file);
}

TEST(PrintedCode, OneSheetAtEitherTextSizeOnEitherPaper) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  ASSERT_FALSE(output_of("command -v pdfinfo").empty()) << "no pdfinfo: install poppler-utils (scripts/install-deps --test)";
  window_test::TempFolder folder("corvelle-print");
  OpenRecordsPort port;
  WindowOptions options;
  options.standby_after = std::chrono::hours(1);
  WindowHost host(options, &port);
  gtk_widget_show_all(GTK_WIDGET(host.window()));
  WebKitWebView* view = host.view();
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));
  const std::string until =
      "const until = async (f) => { for (let i = 0; i < 1200; i++) { const v = f(); if (v) return v;"
      " await new Promise((r) => setTimeout(r, 50)); } throw 'waited in vain: ' + f; };"
      "const button = (words) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === words);"
      "const tab = (name) => [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === name);";
  for (const bool large : {false, true}) {
    // The look chosen on the Privacy screen; then a code made on the Backup screen (a code left
    // on show is gone once its screen is left).
    ASSERT_EQ(page_script(view, until + "(await until(() => tab('Privacy'))).click();"
                                        "(await until(() => button('" + std::string(large ? "Larger text" : "Standard") +
                                        "'))).click();"
                                        "(await until(() => tab('Backup'))).click();"
                                        "(await until(() => button('Create recovery code'))).click();"
                                        "const code = await until(() => document.querySelector('.recovery .code'));"
                                        "await document.fonts.ready;"
                                        "return [document.documentElement.dataset.size, code.textContent];"),
              std::string("[\"") + (large ? "large" : "normal") + "\",\"" + recovery_code + "\"]");
    for (const char* paper : {GTK_PAPER_NAME_LETTER, GTK_PAPER_NAME_A4}) {
      SCOPED_TRACE(std::string(large ? "larger text" : "standard text") + ", " + paper);
      const auto pdf = folder.dir / (std::string(large ? "large-" : "standard-") + paper + ".pdf");
      ASSERT_TRUE(print_to_file(view, paper, pdf));
      const std::string info = output_of("pdfinfo '" + pdf.string() + "'");
      const auto pages = info.find("Pages:");
      EXPECT_EQ(pages == std::string::npos ? -1 : std::atoi(info.c_str() + pages + 6), 1) << info;
      const std::string text = output_of("pdftotext '" + pdf.string() + "' -");
      EXPECT_NE(text.find(recovery_code), std::string::npos) << text;
      std::filesystem::create_directories(std::filesystem::path(SHOTS_DIR) / "print");
      output_of("pdftoppm -png -r 40 -f 1 -l 1 '" + pdf.string() + "' '" +
                (std::filesystem::path(SHOTS_DIR) / "print" / pdf.stem()).string() + "'");
    }
  }
}

}  // namespace
}  // namespace vault_shell
