// The command line on POSIX: argv holds the bytes as the caller gave them.
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pagelet::platform {

std::vector<std::string> arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace pagelet::platform
