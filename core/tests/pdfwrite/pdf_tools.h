// Runs the outside PDF tools on bytes the writer made: qpdf checks the file's structure and
// pdftotext reads its text back, so the tests see the file as a reader does.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/bytes.h"

namespace vault_core::testing {

struct ToolRun {
  int status = -1;
  std::string output;
};

inline ToolRun run_on_pdf(const Bytes& pdf, const std::string& command_before_path,
                          const std::string& after_path = "") {
  static int counter = 0;
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) /
      ("corvelle-pdfwrite-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
       ".pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  const std::string command =
      command_before_path + " '" + path.string() + "'" + after_path + " 2>&1";
  ToolRun run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::filesystem::remove(path);
  return run;
}

// qpdf --check passes without warnings.
inline void expect_valid_pdf(const Bytes& pdf) {
  const ToolRun run = run_on_pdf(pdf, "qpdf --check");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("No syntax or stream encoding errors found"), std::string::npos)
      << run.output;
}

// The text of every page as pdftotext reads it, in UTF-8, pages separated by form feeds.
inline std::string pdf_text(const Bytes& pdf) {
  const ToolRun run = run_on_pdf(pdf, "pdftotext -enc UTF-8", " -");
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

}  // namespace vault_core::testing
