// Files dropped on the window, as the page reaches them: which dropped URIs are files here, what
// reading one answers, and that the page gets only the files of a drop it took, each once.
#include "file_drops.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "base/base64.h"
#include "temp_folder.h"
#include "window_state.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using vault_core::json::dump;

TEST(FileDrops, OnlyFileUrisOfThisComputerAreFiles) {
  const auto paths = local_paths({"file:///home/sam/May%20statement.pdf", "file://localhost/tmp/a.csv",
                                  "file://otherhost/tmp/b.csv", "https://example.org/c.csv", "file:relative.csv",
                                  "not a uri", "file:///tmp/%C3%A9t%C3%A9.ofx"});
  EXPECT_EQ(paths, (std::vector<fs::path>{"/home/sam/May statement.pdf", "/tmp/a.csv", "/tmp/été.ofx"}));
}

// The drag source tells a busy window of no place newer than the last it answered, nor of any with
// the drop: the drop is where the pointer is as it comes, when that is over the view, and only
// otherwise the last place the drag told of.
TEST(FileDrops, ADropIsWhereThePointerIsWhenItComesIfThatIsOnTheView) {
  constexpr int width = 1280, height = 820;
  const ViewPoint on_the_way{1261, 162};  // where the drag last told a busy window of
  const struct {
    const char* what;
    std::optional<ViewPoint> pointer;
    ViewPoint landed;
  } cases[] = {
      {"let go on the drop zone", ViewPoint{902, 126}, ViewPoint{902, 126}},
      {"let go where the drag was last told of", on_the_way, on_the_way},
      {"the view's first pixel", ViewPoint{0, 0}, ViewPoint{0, 0}},
      {"the view's last pixel", ViewPoint{width - 1, height - 1}, ViewPoint{width - 1, height - 1}},
      {"no pointer", std::nullopt, on_the_way},
      {"left of the view", ViewPoint{-1, 126}, on_the_way},
      {"above the view", ViewPoint{902, -1}, on_the_way},
      {"right of the view", ViewPoint{width, 126}, on_the_way},
      {"below the view", ViewPoint{902, height}, on_the_way},
  };
  for (const auto& c : cases) {
    const ViewPoint got = drop_point(on_the_way, c.pointer, width, height);
    EXPECT_EQ(got, c.landed) << c.what << ": landed at " << got.x << "," << got.y;
  }
}

// A listening socket at `path`, bound while the test runs.
struct BoundSocket {
  explicit BoundSocket(const fs::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd < 0 || name.size() >= sizeof address.sun_path) return;
    name.copy(address.sun_path, name.size());
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
  }
  ~BoundSocket() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
  bool bound = false;
};

// Dropped or chosen in the file dialog, every kind of thing a path may name: only a regular file
// is read; a pipe, a socket or a device is refused at once, never waited on nor read.
TEST(FileDrops, ADroppedFileIsReadAsAChosenFileIs) {
  window_test::TempFolder f("corvelle-drop-files");
  std::ofstream(f.dir / "may.csv") << "Date,Amount\n";
  std::ofstream(f.dir / "empty.csv").close();
  fs::create_directory(f.dir / "Scans");
  fs::create_symlink(f.dir / "may.csv", f.dir / "link.csv");
  fs::create_symlink(f.dir / "nowhere.csv", f.dir / "broken.csv");
  fs::create_symlink(f.dir / "Scans", f.dir / "folder-link");
  ASSERT_EQ(mkfifo((f.dir / "pipe.csv").c_str(), 0600), 0);
  std::ofstream(f.dir / "big.csv") << std::string(101, 'x');
  BoundSocket socket(f.dir / "socket.csv");
  ASSERT_TRUE(socket.bound);
  fs::create_symlink("/dev/zero", f.dir / "zero-link.csv");
  const struct {
    const char* name;
    Json answer;
  } cases[] = {
      {"may.csv", Json{{"b64", vault_core::base64::encode(vault_core::as_bytes("Date,Amount\n"))}}},
      {"empty.csv", Json{{"b64", ""}}},
      {"link.csv", Json{{"b64", vault_core::base64::encode(vault_core::as_bytes("Date,Amount\n"))}}},
      {"Scans", Json{{"problem", "folder"}}},
      {"folder-link", Json{{"problem", "folder"}}},
      {"broken.csv", Json{{"problem", "missing"}}},
      {"gone.csv", Json{{"problem", "missing"}}},
      {"pipe.csv", Json{{"problem", "unreadable"}}},  // never waited on
      {"socket.csv", Json{{"problem", "unreadable"}}},
      {"/dev/zero", Json{{"problem", "unreadable"}}},  // endless, and no folder
      {"/dev/null", Json{{"problem", "unreadable"}}},
      {"zero-link.csv", Json{{"problem", "unreadable"}}},
      {"big.csv", Json{{"problem", "too_large"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_dropped_file(f.dir / c.name, 100), c.answer) << c.name;
  EXPECT_EQ(read_dropped_file(f.dir / "big.csv", 101), (Json{{"b64", vault_core::base64::encode(vault_core::as_bytes(std::string(101, 'x')))}}));
}

// The page's messages about a drop, answered as the page would see them.
CommandResult ask_about_drop(WindowState& state, WebKitUserContentManager* page, std::string_view command, const Json& payload) {
  std::promise<CommandResult> answered;
  auto answer = answered.get_future();
  answer_drop_message(state, page, command, payload, [&answered](CommandResult r) { answered.set_value(std::move(r)); });
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  return answer.get();
}

TEST(FileDrops, ThePageGetsOnlyTheFilesOfADropItTookEachOnce) {
  window_test::TempFolder f("corvelle-drop-files");
  std::ofstream(f.dir / "a.csv") << "a";
  std::ofstream(f.dir / "b.csv") << "b";
  WindowState state;
  auto* page = reinterpret_cast<WebKitUserContentManager*>(&state);  // compared, never used
  auto* other_page = reinterpret_cast<WebKitUserContentManager*>(&f);
  state.drops.push_back(FileDrop{7, page, {f.dir / "a.csv", f.dir / "b.csv"}, {false, false}, false});
  const auto b64 = [](const char* text) { return Json{{"b64", vault_core::base64::encode(vault_core::as_bytes(text))}}; };

  // Not before it is taken; not by another page; not a drop that never was.
  EXPECT_FALSE(ask_about_drop(state, page, "read_dropped_file", Json{{"drop", 7}, {"index", 0}}).ok);
  EXPECT_FALSE(ask_about_drop(state, other_page, "take_dropped_files", Json{{"drop", 7}}).ok);
  EXPECT_FALSE(ask_about_drop(state, page, "take_dropped_files", Json{{"drop", 8}}).ok);
  EXPECT_FALSE(ask_about_drop(state, page, "take_dropped_files", Json{{"drop", "7"}}).ok);

  const auto taken = ask_about_drop(state, page, "take_dropped_files", Json{{"drop", 7}});
  ASSERT_TRUE(taken.ok);
  EXPECT_EQ(taken.value, (Json{"a.csv", "b.csv"}));
  EXPECT_FALSE(ask_about_drop(state, page, "take_dropped_files", Json{{"drop", 7}}).ok) << "taken twice";

  for (const Json& wrong : {Json{{"drop", 7}, {"index", 2}}, Json{{"drop", 7}, {"index", -1}},
                            Json{{"drop", 7}, {"index", "0"}}, Json{{"drop", 7}}})
    EXPECT_FALSE(ask_about_drop(state, page, "read_dropped_file", wrong).ok) << dump(wrong);
  EXPECT_FALSE(ask_about_drop(state, other_page, "read_dropped_file", Json{{"drop", 7}, {"index", 1}}).ok);
  const auto second = ask_about_drop(state, page, "read_dropped_file", Json{{"drop", 7}, {"index", 1}});
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.value, b64("b"));
  EXPECT_FALSE(ask_about_drop(state, page, "read_dropped_file", Json{{"drop", 7}, {"index", 1}}).ok) << "read twice";
  const auto first = ask_about_drop(state, page, "read_dropped_file", Json{{"drop", 7}, {"index", 0}});
  EXPECT_EQ(first.value, b64("a"));
  // Every file read: the drop is gone.
  EXPECT_TRUE(state.drops.empty());
}

}  // namespace
}  // namespace vault_shell
