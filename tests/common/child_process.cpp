#include "common/child_process.h"

#include <unistd.h>

#include <cerrno>

namespace pagelet::test {

void appendEnvironment(const std::map<std::string, std::string>& env,
                       std::vector<std::string>& list) {
  for (const auto& [name, value] : env) {
    list.push_back(name + "=" + value);
  }
}

std::vector<char*> execPointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

std::string drain(int fd) {
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return output;
    }
  }
}

}  // namespace pagelet::test
