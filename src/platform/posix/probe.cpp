// Asking whether a file could be created without touching the disk.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

int probeNewFile(const std::string& path) {
  posix::NativePath native;
  if (const int code = posix::fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  const std::string directory = native.parent.empty() ? std::string(".") : native.parent;
  if (!posix::isDirectory(directory)) {
    return fail(dosError::pathNotFound);
  }
  // The rights the creation itself needs: to add a name and to reach the directory.
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

}  // namespace pagelet::platform
