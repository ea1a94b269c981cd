// The request table as its two readers rely on it: one entry a name, and the shell checking
// the page's payload for exactly the keys the service reads.
#include "request_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace vault_service {
namespace {

std::vector<std::pair<std::string_view, Type>> sorted(std::span<const Param> params) {
  std::vector<std::pair<std::string_view, Type>> out;
  for (const Param& p : params) out.emplace_back(p.name, p.type);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RequestTable, EachNameOnceAndThePageCheckedForTheKeysTheServiceReads) {
  std::set<std::string_view> names;
  for (const Request& r : requests()) {
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_EQ(find_request(r.name), &r);
    EXPECT_EQ(sorted(r.page_order), sorted(r.params)) << r.name;
  }
  for (std::string_view name : {"Status", "status ", "", "make_backup\n"})
    EXPECT_EQ(find_request(name), nullptr) << name;
}

}  // namespace
}  // namespace vault_service
