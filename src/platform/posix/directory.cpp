// Directory search, a directory's own name as it stands on disk, and
// forcing a directory's names to the disk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/run_listings.h"

namespace pagelet::platform {

bool forEachDirectoryEntry(const std::string& directory,
                           const std::function<void(std::string_view)>& visit) {
  const posix::NativePath native = posix::toNative(directory);
  if (native.error != 0) {
    fail(native.error);
    return false;
  }
  if (const int error = posix::runListings::forEachName(native.path, visit); error != 0) {
    fail(error);
    return false;
  }
  return true;
}

namespace {

// The last component of a native directory path as it is on disk; the
// current directory's for an empty path.
std::string ownName(std::string path) {
  if (path.empty() || path == ".") {
    path = currentDirectory();
  }
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool systemIgnoresNameCase() {
  return false;
}

std::string directoryOwnName(const std::string& directory) {
  const posix::NativePath native = posix::toNative(directory);
  return native.error != 0 ? std::string() : ownName(native.path);
}

int syncDirectoryOf(const std::string& path) {
  posix::NativePath native;
  if (const int code = posix::fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  const std::string directory = native.parent.empty() ? std::string(".") : native.parent;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // What is missing is a directory on the way to the name.
    return fail(errno == ENOENT ? dosError::pathNotFound : posix::dosErrorFromErrno(errno));
  }
  // A file system that cannot sync a directory says EINVAL: nothing to force.
  int code = 0;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    code = posix::dosErrorFromErrno(errno);
  }
  if (::close(fd) != 0 && code == 0) {
    code = posix::dosErrorFromErrno(errno);
  }
  return code == 0 ? 0 : fail(code);
}

}  // namespace pagelet::platform
