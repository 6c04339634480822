// Asking whether a file could be created, and where a path text lies on the
// host, without touching the disk.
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

std::string hostPath(const std::string& path) {
  const posix::NativePath native = posix::toNative(path);
  if (native.error != 0) {
    return {};
  }
  if (native.path.empty() || native.path.front() == '/') {
    return native.path;
  }
  return posix::joinNative(currentDirectory(), native.path);
}

}  // namespace pagelet::platform
