// Files made and removed whole: a new file that appears under its name
// with all of its content or not at all, and the erasing of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/per_run_name.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/run_listings.h"

namespace pagelet::platform {

using posix::codeForFailure;
using posix::fileTextToNative;
using posix::hasReadOnlyAttribute;
using posix::joinNative;
using posix::NativePath;
using posix::writeAll;

namespace {

// Writes the content and forces it to the disk before any name shows it.
int fillNewFile(int fd, std::span<const std::uint8_t> content) {
  if (const int code = writeAll(fd, content.data(), content.size()); code != 0) {
    return code;
  }
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    return posix::dosErrorFromErrno(errno);
  }
  return 0;
}

// An unnamed file in the directory, given its name once it is whole
// (O_TMPFILE and linkat, which never replaces). 0, a DOS code, or -1 where
// the file system cannot do it, so that a named temporary file is used.
int createThroughUnnamedFile(const std::string& directory, const std::string& target,
                             std::span<const std::uint8_t> content) {
#if defined(O_TMPFILE)
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    return (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
               ? -1
               : codeForFailure(errno, target);
  }
  int code = fillNewFile(fd, content);
  if (code == 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        (errno != ENOENT || linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) != 0)) {
      // No /proc, and not allowed to link by descriptor: the named way.
      code = (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP)
                 ? -1
                 : posix::dosErrorFromErrno(errno);
    }
  }
  if (::close(fd) != 0 && code == 0) {
    code = posix::dosErrorFromErrno(errno);
  }
  return code;
#else
  (void)directory;
  (void)target;
  (void)content;
  return -1;
#endif
}

// A temporary file of this run's own in the directory, renamed to the
// target without replacing. A run killed on the way leaves the temporary.
int createThroughNamedFile(const std::string& directory, const std::string& target,
                           std::span<const std::uint8_t> content) {
  return perRunNames::tryEach(static_cast<std::uint32_t>(getpid()), [&](const std::string& name) {
    const std::string temporary = joinNative(directory, name);
    const int fd =
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      return errno == EEXIST ? perRunNames::taken : codeForFailure(errno, temporary);
    }
    int code = fillNewFile(fd, content);
    if (::close(fd) != 0 && code == 0) {
      code = posix::dosErrorFromErrno(errno);
    }
    if (code == 0) {
      code = posix::renameWithoutReplacing(temporary, target);
    }
    if (code != 0) {
      (void)unlink(temporary.c_str());
    }
    return code;
  });
}

}  // namespace

int createWholeFile(const std::string& path, std::span<const std::uint8_t> content) {
  NativePath native;
  if (const int code = fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  // The name as composed; one that exists in another case is the same name to DOS.
  const std::string target = joinNative(native.parent, native.lastName);
  if (native.path != target) {
    return fail(dosError::fileExists);
  }
  const std::string directory = native.parent.empty() ? std::string(".") : native.parent;
  int code = createThroughUnnamedFile(directory, target, content);
  if (code < 0) {
    code = createThroughNamedFile(directory, target, content);
  }
  return code == 0 ? 0 : fail(code);
}

int eraseFile(const std::string& path) {
  NativePath native;
  if (const int code = fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  // DOS does not erase a read-only file either.
  struct stat info {};
  if (lstat(native.path.c_str(), &info) == 0 && hasReadOnlyAttribute(info)) {
    return fail(dosError::accessDenied);
  }
  if (unlink(native.path.c_str()) != 0) {
    return fail(codeForFailure(errno, native.path));
  }
  posix::runListings::noteRemoved(native.path);
  return 0;
}

}  // namespace pagelet::platform
