// The recovery code as the window prints it: the real page in this process's window, on a Backup
// screen whose code is on show, printed by WebKit through GTK's "Print to File" printer as the
// print dialog prints it, in every look, on two papers. Each print is one sheet holding the code
// in dark ink on white paper: WebKit prints backgrounds, so a box or a page coloured for the
// screen would come out on the sheet behind the code. (The test runs under xvfb-run.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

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

// A page rendered from a PDF as a picture of 8-bit RGB pixels, and the PDF's points to its pixels.
struct SheetPicture {
  int width = 0, height = 0;
  double pixels_per_point = 0;
  std::vector<unsigned char> rgb;
  // Luminance of a pixel, 0 to 255 (ITU-R BT.601 weights, as a grey rendering would take it).
  int luminance(int x, int y) const {
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5);
  }
  int darkest_channel(int x, int y) const {
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return std::min({p[0], p[1], p[2]});
  }
};

// The first page of `pdf` at `dpi`, through pdftoppm into `stem`.ppm; empty when it could not be
// rendered or read.
SheetPicture render_first_page(const std::filesystem::path& pdf, const std::filesystem::path& stem, int dpi) {
  SheetPicture picture;
  output_of("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
            stem.string() + "'");
  std::ifstream in(stem.string() + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  if (!(in >> magic >> picture.width >> picture.height >> max) || magic != "P6" || max != 255) return {};
  in.get();  // the one white space after the header
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  const auto bytes = static_cast<std::streamsize>(picture.rgb.size());
  if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), bytes)) return {};
  picture.pixels_per_point = dpi / 72.0;
  return picture;
}

// Where `text` stands on the first page of `pdf`, in points from the top left: the box around the
// words pdftotext finds of it (it may break after one of its dashes). Empty when none is found.
struct PointBox {
  double left = 1e9, top = 1e9, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};
PointBox words_of(const std::filesystem::path& pdf, const std::string& text) {
  PointBox box;
  const std::string html = output_of("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' -");
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]+)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[5].length() < 5 || text.find(m[5].str()) == std::string::npos) continue;
    box.left = std::min(box.left, std::stod(m[1].str()));
    box.top = std::min(box.top, std::stod(m[2].str()));
    box.right = std::max(box.right, std::stod(m[3].str()));
    box.bottom = std::max(box.bottom, std::stod(m[4].str()));
  }
  return box;
}

// The colours of the sheet where the code is: `paper` is the luminance most of the region has
// (what stands behind the characters), `paper_channel` the weakest colour channel of the pixels
// of that luminance (a tinted paper shows there), `ink` the luminance farthest from the paper's
// (the characters' strokes, whether darker or lighter than what is behind them).
struct SheetColours {
  int paper = -1, paper_channel = -1, ink = -1;
};
SheetColours colours_in(const SheetPicture& picture, const PointBox& box) {
  const auto px = [&](double points, int limit) {
    return std::clamp(static_cast<int>(points * picture.pixels_per_point), 0, limit);
  };
  const int x0 = px(box.left, picture.width), x1 = px(box.right, picture.width);
  const int y0 = px(box.top, picture.height), y1 = px(box.bottom, picture.height);
  if (x1 <= x0 || y1 <= y0) return {};
  std::array<long, 256> count{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++count[picture.luminance(x, y)];
  SheetColours colours;
  colours.paper = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  colours.ink = colours.paper;
  for (int l = 0; l < 256; ++l)
    if (count[l] && std::abs(l - colours.paper) > std::abs(colours.ink - colours.paper)) colours.ink = l;
  colours.paper_channel = 255;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (picture.luminance(x, y) == colours.paper)
        colours.paper_channel = std::min(colours.paper_channel, picture.darkest_channel(x, y));
  return colours;
}

// A look as a household picks it on the Privacy screen: its colours and its text size.
struct PrintLook {
  const char* name;
  const char* colours;  // the button's words
  const char* theme;    // what the page puts on its root element for it
  bool large;
};
constexpr PrintLook print_looks[] = {
    {"light", "Light", "light", false},
    {"dark", "Dark", "dark", false},
    {"light-larger", "Light", "light", true},
    {"dark-larger", "Dark", "dark", true},
};
constexpr const char* print_papers[] = {GTK_PAPER_NAME_LETTER, GTK_PAPER_NAME_A4};

TEST(PrintedCode, OneSheetOfDarkInkOnWhitePaperInEveryLookOnEitherPaper) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
    ASSERT_FALSE(output_of(std::string("command -v ") + tool).empty())
        << "no " << tool << ": install poppler-utils (scripts/install-deps --test)";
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
  const auto shots = std::filesystem::path(SHOTS_DIR) / "print";
  std::filesystem::create_directories(shots);
  for (const PrintLook& look : print_looks) {
    SCOPED_TRACE(look.name);
    // The look chosen on the Privacy screen; then a code made on the Backup screen (a code left
    // on show is gone once its screen is left).
    ASSERT_EQ(page_script(view, until + "(await until(() => tab('Privacy'))).click();"
                                        "(await until(() => button('" + look.colours + "'))).click();"
                                        "(await until(() => button('" + (look.large ? "Larger text" : "Standard") + "'))).click();"
                                        "(await until(() => tab('Backup'))).click();"
                                        "(await until(() => button('Create recovery code'))).click();"
                                        "const code = await until(() => document.querySelector('.recovery .code'));"
                                        "await document.fonts.ready;"
                                        "const root = document.documentElement.dataset;"
                                        "return [root.theme, root.size, code.textContent];"),
              std::string("[\"") + look.theme + "\",\"" + (look.large ? "large" : "normal") + "\",\"" + recovery_code + "\"]");
    for (const char* paper : print_papers) {
      SCOPED_TRACE(paper);
      const std::string name = std::string(look.name) + "-" + paper;
      const auto pdf = folder.dir / (name + ".pdf");
      ASSERT_TRUE(print_to_file(view, paper, pdf));
      const std::string info = output_of("pdfinfo '" + pdf.string() + "'");
      const auto pages = info.find("Pages:");
      EXPECT_EQ(pages == std::string::npos ? -1 : std::atoi(info.c_str() + pages + 6), 1) << info;
      const std::string text = output_of("pdftotext '" + pdf.string() + "' -");
      EXPECT_NE(text.find(recovery_code), std::string::npos) << text;
      // The code spelled out for a screen reader ("A, B, C, …") is heard, never printed.
      EXPECT_EQ(text.find("A, B, C"), std::string::npos) << text;
      // The paper behind the code's characters is white, with no tint of a box behind it, and
      // the ink is dark. The region reaches a little past the characters, into what would be
      // the padding of a box drawn around them.
      PointBox code = words_of(pdf, recovery_code);
      ASSERT_FALSE(code.empty()) << output_of("pdftotext -bbox '" + pdf.string() + "' -");
      code.left -= 6, code.top -= 6, code.right += 6, code.bottom += 6;
      const SheetPicture picture = render_first_page(pdf, folder.dir / name, 150);
      ASSERT_GT(picture.width, 0) << "pdftoppm rendered nothing of " << pdf;
      const SheetColours colours = colours_in(picture, code);
      std::printf("printed code, %s on %s: paper behind the code %d/255 (weakest channel %d), ink %d/255\n", look.name,
                  paper, colours.paper, colours.paper_channel, colours.ink);
      EXPECT_GE(colours.paper, 250) << "the paper behind the code is not white";
      EXPECT_GE(colours.paper_channel, 245) << "the paper behind the code is tinted";
      EXPECT_LE(colours.ink, 80) << "the code's ink is not dark";
      // A picture of the sheet, for a person to look at.
      output_of("pdftoppm -png -r 40 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + (shots / name).string() + "'");
    }
  }
}

}  // namespace
}  // namespace vault_shell
