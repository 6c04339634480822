// What the runners of the real binary share to start a child and read it:
// the argument and environment vectors execve takes, and a pipe read to its end.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace pagelet::test {

// "NAME=value" texts of an environment, appended to `list`.
void appendEnvironment(const std::map<std::string, std::string>& env,
                       std::vector<std::string>& list);

// The null-terminated pointer array execve takes; it points into `texts`.
std::vector<char*> execPointers(std::vector<std::string>& texts);

// Starts `argv[0]` with `env` in `cwd` (the current directory where empty):
// standard input from /dev/null, standard output and error into one pipe,
// whose reading end is `output`. In a group of its own where `ownGroup`, so
// that a kill reaches what it starts too. Everything the child needs is made
// before the fork: other threads may hold the allocator's lock then.
pid_t startWithOutputPipe(std::vector<std::string> argv, std::vector<std::string> env,
                          const std::string& cwd, bool ownGroup, int& output);

// Waits for each of `children`: how many could not be waited for or did not
// exit with 0.
int childrenFailed(const std::vector<pid_t>& children);

// Everything readable from `fd` until its end (or EIO once a
// pseudo-terminal's last writer is gone).
std::string drain(int fd);

}  // namespace pagelet::test
