// The processes a test started, found by /proc's parent links.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test_processes {

struct Proc {
  pid_t pid;
  std::string name;  // as the kernel keeps it: at most 15 characters
};

// Every process below `root` (children, their children, ...).
inline std::vector<Proc> descendants(pid_t root) {
  std::map<pid_t, std::vector<Proc>> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string id = e.path().filename();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    children[parent].push_back({std::stoi(id), line.substr(open + 1, close - open - 1)});
  }
  std::vector<Proc> out;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (const auto& c : children[p]) {
      out.push_back(c);
      todo.push_back(c.pid);
    }
  }
  return out;
}

}  // namespace test_processes
