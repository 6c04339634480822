// Asking whether a file could be created, or erased, without touching the
// disk: the rights the call needs, by access() and the modes, never by an
// opening for writing (a watcher of closes after writing, such as a systemd
// path unit on the fax log, would take one for a change).
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <string>

#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {
namespace {

// Whether the process may remove others' files from a sticky directory:
// CAP_FOWNER on Linux, root elsewhere.
bool overridesFileOwners() {
#ifdef __linux__
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return geteuid() == 0;
  }
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
#else
  return geteuid() == 0;
#endif
}

}  // namespace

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

int probeErase(const std::string& path) {
  posix::NativePath native;
  if (const int code = posix::fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  struct stat file {};
  if (lstat(native.path.c_str(), &file) != 0) {
    return fail(posix::codeForFailure(errno, native.path));
  }
  // DOS erases no directory and no read-only file (eraseFile refuses one too).
  if (S_ISDIR(file.st_mode) || posix::hasReadOnlyAttribute(file)) {
    return fail(dosError::accessDenied);
  }
  // The rights the removal needs: to take a name from the directory and to reach it.
  const std::string directory = native.parent.empty() ? std::string(".") : native.parent;
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  // In a sticky directory (/tmp, a shared spool) only the file's owner, the
  // directory's owner or a process that overrides owners may remove it.
  struct stat parent {};
  if (stat(directory.c_str(), &parent) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  const uid_t self = geteuid();
  if ((parent.st_mode & S_ISVTX) != 0 && self != file.st_uid && self != parent.st_uid &&
      !overridesFileOwners()) {
    return fail(dosError::accessDenied);
  }
  return 0;
}

}  // namespace pagelet::platform
