// Directory search, and the case a new entry takes among the names there.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "support/text.h"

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

std::string extensionInDirectoryCase(const std::string& directory, std::string_view extension,
                                     std::string_view example) {
  if (!example.empty() && example.size() >= extension.size()) {
    const std::string_view tail = example.substr(example.size() - extension.size());
    if (equalIgnoringAsciiCase(tail, extension)) {
      return std::string(tail);
    }
  }
  const posix::NativePath native = posix::toNative(directory);
  const std::string name = native.error != 0 ? std::string() : ownName(native.path);
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::string(extension);
  }
  return lowerAscii(extension);
}

}  // namespace pagelet::platform
