// Tests that act as an ordinary user. Root passes every permission check, so what a permission
// does to its owner (a folder made read-only, a limit on threads) is seen only by a user other
// than root: as root such a test becomes "nobody"; as anyone else it stays who it is, ordinary
// already. Every test that switches user does it here (a whole test program run as another
// user goes through app/desktop/tests/window/as-another-user, which follows the same rules).
//
// "nobody" may not reach the build: a clone under root's home, or under a home only its owner
// may enter, is shut to every other user. So a program the work starts as that user is first
// copied into a fresh folder any user may read, and the copy is what runs; and every other path
// the work uses is checked once the user has changed: one that user cannot reach fails the test,
// naming the folder that shuts it out, and the work does not run.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vault_core::testing {

// The user and group a test becomes as root.
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

// Gives `folder` and everything in it to kOrdinaryUser, when this process can (as root);
// otherwise they stay the running user's, who is ordinary already.
inline void hand_over(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  EXPECT_EQ(lchown(folder.c_str(), kOrdinaryUser, kOrdinaryGroup), 0) << folder;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_EQ(lchown(e.path().c_str(), kOrdinaryUser, kOrdinaryGroup), 0) << e.path();
}

namespace ordinary_user_detail {

// Why this process cannot reach `path` (every folder above it must let it in), or "" when it
// can. Absolute paths only: the working folder may itself be shut.
inline std::string unreachable(const std::filesystem::path& path) {
  if (!path.is_absolute()) return path.string() + " is not an absolute path";
  std::filesystem::path above = path.root_path();
  for (const auto& part : path.parent_path().relative_path()) {
    above /= part;
    if (access(above.c_str(), X_OK) == 0) continue;
    const int error = errno;
    struct stat st {};
    std::string why = path.string() + " can't be reached by user " + std::to_string(getuid()) + ": " +
                      above.string() + ": " + std::strerror(error);
    if (stat(above.c_str(), &st) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      why += " (mode " + std::string(mode) + ", owner " + std::to_string(st.st_uid) + ")";
    }
    return why;
  }
  return "";
}

}  // namespace ordinary_user_detail

// Becomes the ordinary user (as root; as anyone else, stays), moves to the root folder (the
// build's, where tests start, may be shut to that user) and checks that every path in `reached`
// can be reached. Answers "" or why it could not, for the caller to report and stop on. For a
// process of its own: the change cannot be undone.
inline std::string become_ordinary_user(const std::vector<std::filesystem::path>& reached = {}) {
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kOrdinaryGroup) != 0 || setuid(kOrdinaryUser) != 0))
    return std::string("could not become an ordinary user: ") + std::strerror(errno);
  if (chdir("/") != 0) return std::string("could not move to /: ") + std::strerror(errno);
  for (const auto& path : reached) {
    std::string why = ordinary_user_detail::unreachable(path);
    if (!why.empty()) return why;
  }
  return "";
}

// Copies of programs, in a fresh folder any user may read and run them from; removed with it.
class ReachableCopies {
 public:
  explicit ReachableCopies(const std::vector<std::filesystem::path>& programs) {
    namespace fs = std::filesystem;
    if (geteuid() != 0 || programs.empty()) {
      paths_ = programs;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "corvelle-ordinary-user.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no folder for the programs' copies: " << std::strerror(errno);
      paths_ = programs;
      return;
    }
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    for (const auto& program : programs) {
      const fs::path copy = folder_ / program.filename();
      std::error_code error;
      if (!fs::copy_file(program, copy, error))
        ADD_FAILURE() << "could not copy " << program << ": " << error.message();
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
      paths_.push_back(copy);
    }
  }
  ~ReachableCopies() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ReachableCopies(const ReachableCopies&) = delete;
  ReachableCopies& operator=(const ReachableCopies&) = delete;

  // The programs as the ordinary user names them, in the order given.
  const std::vector<std::filesystem::path>& paths() const { return paths_; }

 private:
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> paths_;
};

// Runs `work` in a child process as the ordinary user and answers the text it returned. It is
// given `programs`, the programs it may start, as it must name them (their copies, as root);
// `reached` are the other paths it uses. A path the user cannot reach fails the test and answers
// "", without running `work`.
inline std::string as_ordinary_user(
    const std::vector<std::filesystem::path>& programs,
    const std::function<std::string(const std::vector<std::filesystem::path>& programs)>& work,
    const std::vector<std::filesystem::path>& reached = {}) {
  const ReachableCopies copies(programs);
  std::vector<std::filesystem::path> checked = reached;
  checked.insert(checked.end(), copies.paths().begin(), copies.paths().end());
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return "";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string why = become_ordinary_user(checked);
    const std::string text = why.empty() ? work(copies.paths()) : why;
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
    _exit(why.empty() ? 0 : 4);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 4) {
    ADD_FAILURE() << "as an ordinary user: " << text;
    return "";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ordinary user's work ended with " << status;
  return text;
}

// As above, for work that starts no program.
inline std::string as_ordinary_user(const std::function<std::string()>& work,
                                     const std::vector<std::filesystem::path>& reached = {}) {
  return as_ordinary_user({}, [&](const std::vector<std::filesystem::path>&) { return work(); }, reached);
}

}  // namespace vault_core::testing
