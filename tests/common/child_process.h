// What the runners of the real binary share to start a child and read it:
// the argument and environment vectors execve takes, and a pipe read to its end.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pagelet::test {

// "NAME=value" texts of an environment, appended to `list`.
void appendEnvironment(const std::map<std::string, std::string>& env,
                       std::vector<std::string>& list);

// The null-terminated pointer array execve takes; it points into `texts`.
std::vector<char*> execPointers(std::vector<std::string>& texts);

// Everything readable from `fd` until its end (or EIO once a
// pseudo-terminal's last writer is gone).
std::string drain(int fd);

}  // namespace pagelet::test
