// Directory search: the names of a directory's entries, for the callers'
// own pattern matching.
#include <dirent.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

std::vector<std::string> directoryEntries(const std::string& directory) {
  const posix::NativePath native = posix::toNative(directory);
  if (native.error != 0) {
    posix::fail(native.error);
    return {};
  }
  DIR* dir = opendir(native.path.empty() ? "." : native.path.c_str());
  if (dir == nullptr) {
    // The directory is on the way to its entries: a missing one is "path not found".
    posix::fail(errno == ENOENT ? dosError::pathNotFound : posix::dosErrorFromErrno(errno));
    return {};
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  const int readErrno = errno;
  closedir(dir);
  if (readErrno != 0) {
    posix::fail(posix::dosErrorFromErrno(readErrno));
    return {};
  }
  return names;
}

}  // namespace pagelet::platform
