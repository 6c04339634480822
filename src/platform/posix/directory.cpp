// Directory search, and a directory's own name as it stands on disk.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

bool forEachDirectoryEntry(const std::string& directory,
                           const std::function<void(std::string_view)>& visit) {
  const posix::NativePath native = posix::toNative(directory);
  if (native.error != 0) {
    fail(native.error);
    return false;
  }
  posix::DirectoryListing scratch;
  int error = 0;
  posix::DirectoryListing* listing = posix::listingOf(native.path, scratch, error);
  if (listing == nullptr) {
    fail(error);
    return false;
  }
  listing->forEach(visit);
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

}  // namespace pagelet::platform
