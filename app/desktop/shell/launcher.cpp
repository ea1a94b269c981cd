/*
 * Holds both ends of a small request protocol over a stream socket. Launcher sends a frame and
 * waits for the answer frame, while serve_launcher reads frames in a loop, checks each one and
 * spawns the opener for those it accepts. Both ends use the same send_frame and read_frame, so the
 * layout is defined once. Answers carry no identifier and are matched to requests by order alone,
 * which is why request holds the mutex from sending until the answer is read.
 */
#include "launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "feedback.h"

extern char** environ;

namespace vault_shell {

namespace fs = std::filesystem;

namespace {

// 1 MiB (1048576 bytes), checked by request before sending and by read_frame on receipt, so a
// declared length cannot make the reader allocate more than this.
constexpr std::uint32_t kMaxRequest = 1 << 20;

std::string errno_text(int err) { return std::system_category().message(err); }

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE, which by default ends the process.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed the socket. It counts as a failure between frames too, and that
    // is what ends the loop in serve_launcher.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_frame(int fd, char kind, std::string_view bytes) {
  unsigned char head[5] = {static_cast<unsigned char>(kind)};
  const auto len = static_cast<std::uint32_t>(bytes.size());
  // Lowest byte first: a length of 300 (0x12c) goes out as 2c 01 00 00.
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<unsigned char>(len >> (8 * i));
  return write_all(fd, head, sizeof head) && write_all(fd, bytes.data(), bytes.size());
}

constexpr std::string_view kTooLong = "the request is too long";

// One frame. A frame longer than kMaxRequest is read past, so the next one is found, and
// comes back with `too_long` set and no bytes.
bool read_frame(int fd, char& kind, std::string& bytes, bool& too_long) {
  unsigned char head[5];
  if (!read_all(fd, head, sizeof head)) return false;
  kind = static_cast<char>(head[0]);
  std::uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= std::uint32_t(head[1 + i]) << (8 * i);
  too_long = len > kMaxRequest;
  if (too_long) {
    bytes.clear();
    char sink[65536];
    while (len > 0) {
      // The sink is reused, so skipping needs no memory for the frame: 1048577 bytes take 16 reads
      // of 65536 and one of 1.
      const std::uint32_t n = std::min<std::uint32_t>(len, sizeof sink);
      if (!read_all(fd, sink, n)) return false;
      len -= n;
    }
    return true;
  }
  bytes.assign(len, '\0');
  return read_all(fd, bytes.data(), len);
}

// Starts `opener target` in a session of its own and does not wait for it (SIGCHLD is ignored
// in the launcher, so it leaves no zombie).
std::expected<void, std::string> spawn_detached(const std::string& opener, const std::string& target) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so SIGCHLD is set back to its default for the
  // opener; otherwise it could not collect the exit status of its own children.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  sigset_t all;
  sigemptyset(&all);
  sigaddset(&all, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 3 is the launcher's socket. An opener that inherited it would hold the socket open
  // after the launcher ended, and the other side would not see it close.
  posix_spawn_file_actions_addclose(&actions, 3);
  std::vector<char*> argv = {const_cast<char*>(opener.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, opener.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return std::unexpected(errno_text(err));
  return {};
}

}  // namespace

std::string file_uri(const fs::path& folder) {
  std::string out = "file://";
  for (char c : folder.native()) {
    if (c == '/') out += '/';
    else out += feedback::pct(std::string_view(&c, 1));
  }
  return out;
}

std::expected<std::unique_ptr<Launcher>, std::string> Launcher::start(const fs::path& program,
                                                                     const std::string& opener) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::unexpected(errno_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 3);  // dup2 clears close-on-exec
  std::string path = program.native();
  std::string flag = "--opener", replacement = opener;
  std::vector<char*> argv = {path.data()};
  if (!opener.empty()) {
    argv.push_back(flag.data());
    argv.push_back(replacement.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's copy of sv[1] is closed next whether or not the spawn worked, so that a launcher
  // that ends shows up as end of file on sv[0].
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  if (err != 0) {
    ::close(sv[0]);
    return std::unexpected(errno_text(err));
  }
  return std::unique_ptr<Launcher>(new Launcher(sv[0]));
}

Launcher::~Launcher() { ::close(fd_); }

std::expected<void, std::string> Launcher::request(char kind, std::string_view bytes) {
  // Refusing here keeps the size within the 32 bits send_frame writes, and saves a transfer that
  // the launcher would only discard.
  if (bytes.size() > kMaxRequest) return std::unexpected(std::string(kTooLong));
  std::lock_guard lock(m_);
  char status = 0;
  std::string text;
  bool too_long = false;
  if (!send_frame(fd_, kind, bytes) || !read_frame(fd_, status, text, too_long) || too_long)
    return std::unexpected(std::string("the launcher isn't running"));
  if (status != '0') return std::unexpected(text);
  return {};
}

std::expected<void, std::string> Launcher::open_mail(std::string_view link) {
  return request('m', link);
}

std::expected<void, std::string> Launcher::open_folder(const fs::path& folder) {
  return request('f', folder.native());
}

fs::path launcher_beside_program() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path() / "corvelle-launcher";
}

int serve_launcher(int fd, const std::string& opener) {
  ::signal(SIGCHLD, SIG_IGN);
  char kind = 0;
  std::string bytes;
  bool too_long = false;
  // A refused request is still answered and the loop goes on; a failed read ends it with 0, a
  // failed answer with 1.
  while (read_frame(fd, kind, bytes, too_long)) {
    std::expected<void, std::string> done;
    if (too_long) {
      done = std::unexpected(std::string(kTooLong));
    } else if (bytes.find('\0') != std::string::npos) {
      // stat and the opener take C strings, which stop at the first NUL, so the text checked and
      // the text used could differ.
      done = std::unexpected(std::string("refused"));
    } else if (kind == 'm') {
      if (bytes.rfind("mailto:", 0) != 0) done = std::unexpected(std::string("only an email link can be opened"));
      else done = spawn_detached(opener, bytes);
    } else if (kind == 'f') {
      struct stat st {};
      if (bytes.empty() || bytes.front() != '/' || ::stat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        done = std::unexpected(std::string("not a folder"));
      else done = spawn_detached(opener, file_uri(bytes));
    } else {
      done = std::unexpected(std::string("refused"));
    }
    if (!send_frame(fd, done ? '0' : '1', done ? std::string_view() : std::string_view(done.error())))
      return 1;
  }
  return 0;
}

}  // namespace vault_shell
