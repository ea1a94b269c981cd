/*
 * Checks how Backend::call treats status and create_vault, and that it forwards other names
 * untouched. Fixture joins a Backend to a fake transport, which answers in place of the service
 * and records the requests, and to three candidate folders under a temporary one. A test sets the
 * status answer, may call fill to place records in two of the folders, and then compares both the
 * answer and the requests that were sent.
 */
#include "backend.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes.h"

namespace vault_shell {
namespace {

namespace fs = std::filesystem;
using testing::FakeTransport;
using testing::TempDir;

constexpr const char* kEarlierText =
    "There are records at {} from an earlier version of this app. Nothing was created. To use "
    "them, choose \"Open records from another folder\" and pick that folder.";

std::string earlier_text(const fs::path& p) {
  std::string t = kEarlierText;
  // Replaces the first "{}" only; the template must contain one, or replace throws.
  t.replace(t.find("{}"), 2, p.string());
  return t;
}

struct Fixture {
  TempDir tmp;
  // Members are initialised in declaration order, so tmp must come before the paths built from it,
  // and transport before backend.
  fs::path a = tmp.path() / "a", b = tmp.path() / "b", c = tmp.path() / "c";
  Json status_answer;
  std::shared_ptr<FakeTransport> transport;
  Backend backend;

  // The transport's function captures `this` and reads status_answer at each call, so a test can
  // change the answer after construction. For the same reason a Fixture must not be copied or
  // moved.
  explicit Fixture(Json status)
      : status_answer(std::move(status)),
        transport(std::make_shared<FakeTransport>([this](const std::string& n, const Json&) -> Answer {
          if (n == "status") return status_answer;
          return Json(nullptr);
        })),
        backend(transport, std::make_shared<const FolderList>(FolderList{a, b, c})) {}

  // "VAULT" as a file in a, as a folder in c; b holds nothing.
  void fill() {
    fs::create_directories(a);
    // The folder must exist before this line, as ofstream doesn't create it. The temporary stream
    // closes at the end of the statement, so the file is there when the backend looks.
    std::ofstream(a / "VAULT") << "x";
    fs::create_directories(c / "VAULT");
  }
};

TEST(BackendStatus, AnswerWithRecordsHereIsUnchanged) {
  // Folders a and c hold records too, yet the list must stay at "/old" because exists is true.
  Fixture f(Json{{"exists", true}, {"found_elsewhere", Json::array({"/old"})}});
  f.fill();
  auto a = f.backend.call("status", Json::object());
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, f.status_answer);
}

// Anything but a true boolean in `exists` counts as no records here, and a list that is missing or
// not an array counts as empty. In the last case the service lists "/x" and a; only c is added, so
// a isn't repeated.
TEST(BackendStatus, WithoutRecordsHereAddsEveryEarlierFolderThatHoldsRecords) {
  struct Case {
    Json exists_or_missing;  // the service's `exists`; discarded when null
    Json listed;             // the service's `found_elsewhere`; left out when null
    std::vector<std::string> want_tail;
  };
  // a and c hold records; a is already listed by the service in one case.
  const std::vector<Case> cases = {
      {false, Json::array(), {"a", "c"}},
      {nullptr, Json::array(), {"a", "c"}},
      {"true", Json::array(), {"a", "c"}},
      {false, nullptr, {"a", "c"}},
      {false, "not a list", {"a", "c"}},
      {false, Json::array({"/x", "@a"}), {"/x", "a", "c"}},
  };
  for (const auto& c : cases) {
    Json status = Json::object();
    if (!c.exists_or_missing.is_null()) status["exists"] = c.exists_or_missing;
    status["unlocked"] = false;
    // A new Fixture per case gives new temporary paths. The table can't know them in advance, so
    // it writes "@a" for folder a and the loop below puts the real path in.
    Fixture f(status);
    f.fill();
    if (!c.listed.is_null()) {
      Json listed = c.listed;
      for (auto& e : listed)
        if (e == "@a") e = f.a.string();
      f.status_answer["found_elsewhere"] = listed;
    }
    auto a = f.backend.call("status", Json::object());
    ASSERT_TRUE(a);
    Json want = Json::array();
    for (const auto& t : c.want_tail)
      want.push_back(t == "a" ? f.a.string() : t == "c" ? f.c.string() : t);
    EXPECT_EQ((*a)["found_elsewhere"], want) << status.dump();
    // The other fields of the answer must survive the change to the list.
    EXPECT_EQ((*a)["unlocked"], false);
  }
}

TEST(BackendStatus, ServiceErrorPassesUnchanged) {
  auto t = std::make_shared<FakeTransport>(
      [](const std::string&, const Json&) -> Answer { return std::unexpected("boom"); });
  Backend b(t, std::make_shared<const FolderList>());
  EXPECT_EQ(b.call("status", Json::object()), Answer(std::unexpected("boom")));
}

// Only the boolean true skips the guard; "true", 1, null and a missing key don't. The expected
// requests also show when status is asked: not with start_new true, nor when no candidate folder
// holds records.
TEST(BackendCreate, GuardRefusesOnlyWhenAnEarlierFolderHoldsRecordsAndNoneAreHere) {
  struct Case {
    Json start_new;  // discarded (key left out) when it is the string "absent"
    bool records_elsewhere;
    bool records_here;
    std::vector<std::string> want_requests;
    bool refused;
  };
  const std::vector<Case> cases = {
      {true, true, false, {"create_vault"}, false},
      {false, true, false, {"status"}, true},
      {nullptr, true, false, {"status"}, true},
      {"absent", true, false, {"status"}, true},
      {"true", true, false, {"status"}, true},
      {1, true, false, {"status"}, true},
      {false, true, true, {"status", "create_vault"}, false},
      {false, false, false, {"create_vault"}, false},
  };
  for (const auto& c : cases) {
    Fixture f(Json{{"exists", c.records_here}});
    if (c.records_elsewhere) f.fill();
    Json args = {{"passphrase", "long enough pass"}};
    // A null start_new is sent as null; only "absent" leaves the key out.
    if (c.start_new != "absent") args["start_new"] = c.start_new;
    auto a = f.backend.call("create_vault", args);
    // Compares the whole sequence, so a refused case also proves that create_vault was never sent.
    EXPECT_EQ(f.transport->names(), c.want_requests) << args.dump();
    if (c.refused) {
      // Both a and c hold records; the message names a, the first in the list.
      EXPECT_EQ(a, Answer(std::unexpected(earlier_text(f.a)))) << args.dump();
    } else {
      EXPECT_TRUE(a) << args.dump();
      // On success the arguments arrive as given, start_new included.
      EXPECT_EQ(f.transport->requests().back().args, args);
    }
  }
}

TEST(BackendCall, OtherNamesGoThroughUnchanged) {
  Fixture f(Json{{"exists", false}});
  f.fill();
  // Names are compared whole and by case, so "Status" and "status " don't get the special
  // treatment of status.
  for (const char* name : {"Status", "status ", "create_Vault", "unlock", "months"}) {
    Json args = {{"k", name}};
    EXPECT_TRUE(f.backend.call(name, args));
    EXPECT_EQ(f.transport->requests().back().name, name);
    EXPECT_EQ(f.transport->requests().back().args, args);
  }
  // Five calls make five requests: no extra status is sent for these names, although records exist
  // elsewhere.
  EXPECT_EQ(f.transport->requests().size(), 5u);
}

}  // namespace
}  // namespace vault_shell
