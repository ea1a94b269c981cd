#include <gtest/gtest.h>

#include <linux/io_uring.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "network_filter.h"

// Handed to posix_spawn below so that the child shell keeps this process's environment, including
// the PATH it uses to find grep and bash.
extern char** environ;

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Env;
using testing::FakeTransport;
using testing::read_text;
using testing::TempDir;

// A device check that answers a set outcome and remembers the reasons it was asked with.
struct FakeCheck : DeviceCheck {
  // Confirmed by default, so a test that is not about the check itself gets straight through to
  // the transport.
  CheckOutcome outcome = CheckOutcome::confirmed;
  std::vector<std::string> reasons;
  // The reason is recorded before the outcome is looked at, so a refused check counts as asked
  // too. The detail "it broke" is expected back only in the text for CheckOutcome::error.
  std::expected<void, std::string> verify(const std::string& reason) override {
    reasons.push_back(reason);
    if (outcome == CheckOutcome::confirmed) return {};
    return std::unexpected(check_text(outcome, "it broke"));
  }
};

// A router with a device check, a launcher and a minimise callback.
struct SystemHarness {
  // Declaration order matters: members are initialised in this order, and the router is built from
  // transport and check. With the router first, it would be handed shared pointers that do not
  // exist yet.
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<FakeCheck> check = std::make_shared<FakeCheck>();
  Router router;
  // The harness keeps its own pointers to the transport and the check it gives the router, so a
  // test can change the outcome or read the requests afterwards. Launcher and minimise callback
  // are left empty unless a test supplies them.
  SystemHarness(FakeTransport::Script script, std::shared_ptr<Launcher> launcher = {},
                Minimise minimise = {})
      : transport(std::make_shared<FakeTransport>(std::move(script))),
        router(ShellContext{Backend(transport, std::make_shared<const FolderList>()),
                            std::make_shared<testing::FakeDialogs>(), Env{}.fn(), "/nowhere", check,
                            std::move(launcher), std::move(minimise)}) {}
  // Turns the callback interface into a blocking call with an empty argument object. The callback
  // refers to a promise on this stack frame, so the function has to wait for the answer before it
  // returns; a command that gives no answer hangs the test instead of failing it.
  CommandResult call(const std::string& name) {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    router.invoke(name, Json::object(), [&p](CommandResult r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

// Both commands run for every outcome on a fresh harness, so the recorded reasons and requests
// belong to one case alone. A refusal of the first command must not keep the second from asking:
// two reasons are expected each time.
TEST(DeviceKey, CheckComesFirstAndAFailedCheckSendsNoRequest) {
  struct Case {
    CheckOutcome outcome;
    std::string error;  // empty: confirmed
  };
  const std::vector<Case> cases = {
      {CheckOutcome::confirmed, ""},
      {CheckOutcome::cancelled, "The check was cancelled. Use your passphrase, or try again."},
      {CheckOutcome::denied, "This computer didn't confirm it's you. Use your passphrase, or try again."},
      {CheckOutcome::unavailable,
       "This computer can't confirm it's you (no authentication agent is set up). Your passphrase "
       "always works."},
      {CheckOutcome::error, "Device check: it broke"},
  };
  for (const auto& c : cases) {
    // The reply to enable_keychain is deliberately an object, so that the null expected below can
    // only come from the router dropping it.
    SystemHarness h([](const std::string& n, const Json&) -> Answer {
      if (n == "enable_keychain") return Json{{"device_key_b64", nullptr}, {"account", "acct"}};
      return Json(nullptr);
    });
    h.check->outcome = c.outcome;
    auto enable = h.call("enable_keychain");
    auto unlock = h.call("unlock_with_keychain");
    EXPECT_EQ(h.check->reasons, (std::vector<std::string>{"turn on unlocking Corvelle with this device",
                                                          "unlock Corvelle"}));
    if (c.error.empty()) {
      EXPECT_TRUE(enable.ok);
      EXPECT_TRUE(enable.value.is_null());  // the service's object is not passed on
      EXPECT_TRUE(unlock.ok);
      EXPECT_EQ(h.transport->names(), (std::vector<std::string>{"enable_keychain", "unlock_with_keychain"}));
    } else {
      EXPECT_EQ(enable.error, c.error);
      EXPECT_EQ(unlock.error, c.error);
      EXPECT_TRUE(h.transport->requests().empty());
    }
  }
}

// The check is left at confirmed, so the error can only come from the service, and it must arrive
// with no prefix added.
TEST(DeviceKey, EnableWhileLockedAsksFirstThenPassesTheServiceText) {
  SystemHarness h([](const std::string& n, const Json&) -> Answer {
    if (n == "keychain_status")
      return Json{{"enabled", false}, {"kind", "keychain"}, {"account", "a"}, {"window_keeps_key", false}};
    return std::unexpected("Corvelle is locked");
  });
  auto r = h.call("enable_keychain");
  EXPECT_EQ(h.check->reasons.size(), 1u);
  EXPECT_EQ(r.error, "Corvelle is locked");
  EXPECT_EQ(h.call("disable_keychain").error, "Corvelle is locked");
  auto status = h.call("keychain_status");
  EXPECT_EQ(status.value["kind"], "keychain");
  // Still one: turning the key off and reading its status go to the service without a device
  // check.
  EXPECT_EQ(h.check->reasons.size(), 1u);
}

// Code 126 shares its outcome with 2 while its neighbour 127 is an error, so the mapping cannot
// treat high codes as one range.
TEST(DeviceKey, PkcheckExitCodes) {
  const std::pair<int, CheckOutcome> cases[] = {
      {0, CheckOutcome::confirmed},   {1, CheckOutcome::denied},   {2, CheckOutcome::unavailable},
      {3, CheckOutcome::cancelled},   {126, CheckOutcome::unavailable}, {4, CheckOutcome::error},
      {127, CheckOutcome::error},
  };
  for (auto [code, outcome] : cases) EXPECT_EQ(pkcheck_outcome(code), outcome) << code;
}

TEST(ReachInfo, StatesWhatTheProgramReachesAndChecksLive) {
  SystemHarness h({});
  auto r = h.call("reach_info");
  ASSERT_TRUE(r.ok);
  // Comparing the whole key list makes an added field fail here as well as a missing one. The
  // expected order is alphabetical.
  std::vector<std::string> keys;
  for (auto it = r.value.begin(); it != r.value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enforced", "firewall", "never", "os", "reaches", "source", "version"}));
  EXPECT_EQ(r.value["version"], "0.1.0");
  EXPECT_EQ(r.value["os"], "Linux");
  EXPECT_EQ(r.value["reaches"], Json::array());
  EXPECT_EQ(r.value["never"], Json::array({"no account with us", "no telemetry or analytics",
                                           "no crash reports from Corvelle unless you choose to send one",
                                           "no AI connector of any kind"}));
  EXPECT_EQ(r.value["source"], "Corvelle's code is not open source and hasn't been independently audited yet.");
  EXPECT_EQ(r.value["enforced"],
            "Corvelle turns off its own internet access as it starts, before it opens your records: "
            "from then on Linux refuses every internet connection that the part of Corvelle that holds "
            "your key and reads your statements tries to open, and the same goes for the web component "
            "that draws its window. A setting built into Corvelle stops its window loading anything from "
            "the internet. That component's crash reports stay on this computer.");
  EXPECT_EQ(r.value["firewall"], Json(false));  // this test process has no filter
  // The router puts this answer together itself; the service is not asked.
  EXPECT_TRUE(h.transport->requests().empty());
}

// A script the launcher runs in place of xdg-open: it writes its seccomp mode and argument.
fs::path opener_script(const fs::path& dir) {
  const fs::path script = dir / "opener.sh";
  // The script writes to opened.tmp and renames it at the end, because the waiting test polls for
  // the name "opened" and could otherwise read a half-written file. $$ is the script's own shell,
  // so the mode reported is the one the opener inherited: 0 means no filter, 2 means a filter is
  // in force.
  std::ofstream(script) << "#!/bin/sh\n"
                           "grep '^Seccomp:' /proc/$$/status > \"" << (dir / "opened.tmp").string() << "\"\n"
                           "echo \"$1\" >> \"" << (dir / "opened.tmp").string() << "\"\n"
                           "mv \"" << (dir / "opened.tmp").string() << "\" \"" << (dir / "opened").string() << "\"\n";
  // A file made by ofstream has no execute permission. The stream above was a temporary, so the
  // script is already flushed and closed by the time it can be run.
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// The launcher's answer does not show that the script has finished, hence the polling. After 500
// waits of 10 ms, about 5 seconds, it reads the path regardless.
std::string wait_for_file(const fs::path& p) {
  for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(10ms);
  return read_text(p);
}

TEST(RevealFolder, TextsAndTheFolderHandedToTheLauncher) {
  TempDir tmp;
  // The space and the accented letter exercise the file URI escaping: the space becomes %20 and é,
  // two bytes in UTF-8, becomes %C3%A9.
  const fs::path records = tmp.path() / "Records folder é";
  fs::create_directories(records);
  auto launcher = Launcher::start(LAUNCHER_PATH, opener_script(tmp.path()).string());
  ASSERT_TRUE(launcher) << launcher.error();
  std::shared_ptr<Launcher> shared = std::move(*launcher);
  struct Case {
    Answer status;
    std::string error;
  };
  // A missing, empty or non-string dir counts as unknown, while a well-formed path with nothing at
  // it gets a text of its own. Only the last case opens anything, so the file read after the loop
  // is from that one.
  const std::vector<Case> cases = {
      {std::unexpected("Corvelle is locked"), "Corvelle is locked"},
      {Json{{"exists", false}}, "the Corvelle folder isn't known yet"},
      {Json{{"dir", ""}}, "the Corvelle folder isn't known yet"},
      {Json{{"dir", 5}}, "the Corvelle folder isn't known yet"},
      {Json{{"dir", (tmp.path() / "not yet").string()}}, "the Corvelle folder isn't there"},
      {Json{{"dir", records.string()}}, ""},
  };
  for (const auto& c : cases) {
    SystemHarness h([&](const std::string&, const Json&) { return c.status; }, shared);
    auto r = h.call("reveal_folder");
    EXPECT_EQ(h.transport->names(), std::vector<std::string>{"status"});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << r.error;
    } else {
      EXPECT_EQ(r.error, c.error);
    }
  }
  // The temporary folder's own path is compared unescaped, so it must hold no character that a URI
  // would escape.
  EXPECT_EQ(wait_for_file(tmp.path() / "opened"),
            "Seccomp:\t0\nfile://" + tmp.path().string() + "/Records%20folder%20%C3%A9\n");
}

TEST(Launcher, OpensOnlyMailLinksAndFolders) {
  TempDir tmp;
  auto launcher = Launcher::start(LAUNCHER_PATH, opener_script(tmp.path()).string());
  ASSERT_TRUE(launcher) << launcher.error();
  EXPECT_EQ((*launcher)->open_mail("https://example.org").error(), "only an email link can be opened");
  // The explicit length of 10 keeps the NUL and the b after it; built from the bare literal, the
  // string would end at "mailto:a" and look like an ordinary link.
  EXPECT_EQ((*launcher)->open_mail(std::string("mailto:a\0b", 10)).error(), "refused");
  EXPECT_EQ((*launcher)->open_folder("relative").error(), "not a folder");
  EXPECT_EQ((*launcher)->open_folder(tmp.path() / "missing").error(), "not a folder");
  EXPECT_FALSE(fs::exists(tmp.path() / "opened"));
  ASSERT_TRUE((*launcher)->open_mail("mailto:x%40y?subject=a%20b"));
  EXPECT_EQ(wait_for_file(tmp.path() / "opened"), "Seccomp:\t0\nmailto:x%40y?subject=a%20b\n");

  // Without this removal the next wait would return at once with the first link's text.
  fs::remove(tmp.path() / "opened");
  SystemHarness h({}, std::shared_ptr<Launcher>(std::move(*launcher)));
  std::promise<CommandResult> p;
  h.router.invoke("feedback_mail", {{"subject", "Corvelle feedback"}, {"body", "hi"}},
                  [&p](CommandResult r) { p.set_value(std::move(r)); });
  const std::string link = "mailto:helpme%40corvelle.example.org?subject=Corvelle%20feedback&body=hi";
  EXPECT_EQ(p.get_future().get().value, Json(link));
  EXPECT_EQ(wait_for_file(tmp.path() / "opened"), "Seccomp:\t0\n" + link + "\n");
}

// An over-long request is answered with an error and the launcher keeps serving: the
// client refuses to send it, and the launcher itself reads past one sent anyway.
TEST(Launcher, AnswersAnOverLongRequestAndKeepsRunning) {
  TempDir tmp;
  auto launcher = Launcher::start(LAUNCHER_PATH, opener_script(tmp.path()).string());
  ASSERT_TRUE(launcher) << launcher.error();
  SystemHarness h({}, std::shared_ptr<Launcher>(std::move(*launcher)));
  auto mail = [&h](const std::string& subject) {
    std::promise<CommandResult> p;
    h.router.invoke("feedback_mail", {{"subject", subject}, {"body", "hi"}},
                    [&p](CommandResult r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  };
  EXPECT_EQ(mail(std::string(1 << 20, 'x')).error, "couldn't open your email app (the request is too long)");
  auto later = mail("later");
  EXPECT_TRUE(later.ok) << later.error;
  EXPECT_NE(wait_for_file(tmp.path() / "opened").find("subject=later"), std::string::npos);

  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Signal settings belong to the whole process, so serving from a thread here would otherwise
  // carry over into later tests.
  struct sigaction child_signal {};
  ::sigaction(SIGCHLD, nullptr, &child_signal);  // the launcher's own setting, put back below
  // Calling the serving loop directly over a socket pair gets round the client's own length check,
  // which would stop the long request before it was sent.
  std::thread server([fd = sv[1]] {
    serve_launcher(fd, "/bin/true");
    ::close(fd);
  });
  // Frame layout: one kind byte, the length as four bytes with the lowest first, then the payload.
  // The long request below has 7 + 1048577 = 1048584 bytes, 0x100008, so its length goes out as 08
  // 00 10 00.
  auto frame = [](char kind, const std::string& bytes) {
    std::string f(1, kind);
    for (int i = 0; i < 4; ++i) f += char((bytes.size() >> (8 * i)) & 0xff);
    return f + bytes;
  };
  // Reads one reply: a status character, a four-byte length, then the text. Only the two low
  // length bytes are used, enough for replies up to 65535 bytes; "the request is too long" has 23.
  // The casts through uint8_t stop a byte above 127 from turning negative. A reply without text
  // comes back as the status alone.
  auto answer = [&]() {
    char head[5] = {};
    EXPECT_EQ(::recv(sv[0], head, 5, MSG_WAITALL), 5);
    std::string text(std::size_t(std::uint8_t(head[1])) | std::size_t(std::uint8_t(head[2])) << 8, '\0');
    if (!text.empty()) {
      EXPECT_EQ(::recv(sv[0], text.data(), text.size(), MSG_WAITALL), ssize_t(text.size()));
    }
    return std::string(1, head[0]) + text;
  };
  const std::string too_long = frame('m', "mailto:" + std::string((1 << 20) + 1, 'x'));
  // Sent from its own thread because a blocking send of over a megabyte may not return until the
  // other end has read most of it, and the reply must be readable meanwhile. The join comes before
  // the next send so that the two frames cannot mix.
  std::thread writer([&] { ASSERT_EQ(::send(sv[0], too_long.data(), too_long.size(), 0), ssize_t(too_long.size())); });
  EXPECT_EQ(answer(), "1the request is too long");
  writer.join();
  const std::string ok = frame('m', "mailto:x");
  // Using the same connection shows that the whole long payload was consumed: leftover bytes would
  // make the server take an x for the next kind byte.
  ASSERT_EQ(::send(sv[0], ok.data(), ok.size(), 0), ssize_t(ok.size()));
  EXPECT_EQ(answer(), "0");
  ::close(sv[0]);
  // Has to follow the closing of sv[0], since the serving loop needs the end of the stream to
  // return.
  server.join();
  ::sigaction(SIGCHLD, &child_signal, nullptr);
}

TEST(HideNow, MinimisesOrAnswersTheWindowsText) {
  int calls = 0;
  SystemHarness ok({}, {}, [&]() -> std::expected<void, std::string> {
    ++calls;
    return {};
  });
  EXPECT_TRUE(ok.call("hide_now").value.is_null());
  EXPECT_EQ(calls, 1);
  SystemHarness bad({}, {}, []() -> std::expected<void, std::string> { return std::unexpected("no window"); });
  EXPECT_EQ(bad.call("hide_now").error, "no window");
  // With no minimise callback at all, the command still succeeds.
  SystemHarness none({});
  EXPECT_TRUE(none.call("hide_now").ok);
  EXPECT_TRUE(ok.transport->requests().empty());
}

// ---- the start-up network filter, in a child process that ends with the verdict ------------

bool connect_refused_by_filter() {
  // No connection is attempted: creating the socket is already what must fail. EACCES tells the
  // filter's refusal from other failures, such as running out of descriptors.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES;
}

// A ring can create and connect sockets through its queue without the usual system calls, so a
// filter on those calls alone would leave a way round; setting up a ring must fail too.
bool io_uring_refused() {
  io_uring_params params{};
  long fd = ::syscall(SYS_io_uring_setup, 4, &params);
  if (fd >= 0) ::close(static_cast<int>(fd));
  return fd < 0 && errno == ENOSYS;
}

// Runs `script` with /bin/sh in a child and answers its exit code.
int run_child(const std::string& script) {
  // argv below holds pointers into these strings, so args must stay unchanged until the spawn is
  // done.
  std::vector<std::string> args = {"/bin/sh", "-c", script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, like a failed spawn, so callers comparing with 0 see both
  // as failures.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NetworkFilterDeathTest, RefusesInternetSocketsHereAndInChildrenButNotForTheLauncher) {
  TempDir tmp;
  const fs::path script = opener_script(tmp.path());
  const std::string child_check = tmp.path() / "child";
  // The child's exit code is a set of bits, one for each failed check: 12, for instance, means
  // that internet sockets (4) and io_uring (8) were both still allowed. All seven bits add up to
  // 127, which fits an exit status. _Exit runs no destructors, so the child leaves the temporary
  // folder in place for the parent to read.
  EXPECT_EXIT(
      {
        auto launcher = Launcher::start(LAUNCHER_PATH, script.string());
        int failed = 0;
        if (!launcher) failed |= 1;
        if (!install_network_filter()) failed |= 2;
        if (!internet_refused() || !connect_refused_by_filter()) failed |= 4;
        if (!io_uring_refused()) failed |= 8;
        // A program started now carries the filter: its status says so and bash cannot
        // open a TCP connection ("Permission denied", not "Connection refused").
        if (run_child("grep -q '^Seccomp:[[:space:]]*2$' /proc/$$/status") != 0) failed |= 16;
        if (run_child("exec bash -c 'exec 3<>/dev/tcp/127.0.0.1/9' 2>&1 | grep -q 'Permission denied'") != 0)
          failed |= 32;
        // The launcher was started before the filter: what it opens is not filtered.
        if (launcher && !(*launcher)->open_mail("mailto:x")) failed |= 64;
        std::_Exit(failed);
      },
      ::testing::ExitedWithCode(0), "");
  // Mode 0 here shows that the opener ran unfiltered although the process asking for it was
  // filtered.
  EXPECT_EQ(wait_for_file(tmp.path() / "opened"), "Seccomp:\t0\nmailto:x\n");
}

// The counterpart of the false expected in the unfiltered test process. Exit code 2 means the
// filter could not be installed, 1 that reach_info did not report it.
TEST(NetworkFilterDeathTest, ReachInfoReportsTheFilterLive) {
  EXPECT_EXIT(
      {
        if (!install_network_filter()) std::_Exit(2);
        SystemHarness h({});
        auto r = h.call("reach_info");
        std::_Exit(r.value["firewall"] == Json(true) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vault_shell
