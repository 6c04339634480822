// Renaming that never replaces an existing name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/run_listings.h"

namespace pagelet::platform {

using posix::codeForDirectoryText;
using posix::codeForFailure;
using posix::joinNative;
using posix::NativePath;
using posix::toNative;

namespace {

int renameExclusive(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1U));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A missing name in a rename may be the source or the target's directory.
int codeForRenameFailure(int errorNumber, const std::string& from, const std::string& to) {
  struct stat info {};
  if (errorNumber == ENOENT && lstat(from.c_str(), &info) != 0) {
    return codeForFailure(errorNumber, from);
  }
  return codeForFailure(errorNumber, to);
}

}  // namespace

namespace posix {

// Where the file system has no exclusive rename: a hard link never replaces
// an existing name, and the old name goes only once the new one is there.
int renameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) {
    return codeForRenameFailure(errno, from, to);
  }
  if (unlink(from.c_str()) != 0) {
    const int unlinkErrno = errno;
    (void)unlink(to.c_str());  // one name, as before, rather than two
    return codeForFailure(unlinkErrno, from);
  }
  return 0;
}

int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameExclusive(from, to) == 0) {
    return 0;
  }
  const int renameErrno = errno;
  return renameErrno == EINVAL || renameErrno == ENOSYS
             ? renameByLink(from, to)
             : codeForRenameFailure(renameErrno, from, to);
}

}  // namespace posix

int renameNoReplace(const std::string& from, const std::string& to) {
  const NativePath source = toNative(from);
  const NativePath target = toNative(to);
  if (source.error != 0) {
    return fail(source.error);
  }
  if (target.error != 0) {
    return fail(target.error);
  }
  if (source.endsInSeparator) {
    return fail(codeForDirectoryText(source.path));
  }
  if (target.endsInSeparator) {
    return fail(dosError::pathNotFound);
  }
  // The target's name is the one composed. When toNative found it on disk in
  // another case, that is the same name to DOS: it exists (unless it is the
  // source itself, renamed to another case).
  const std::string composedTarget = joinNative(target.parent, target.lastName);
  if (target.path != composedTarget && !sameFile(target.path, source.path)) {
    return fail(dosError::fileExists);
  }
  const int code = posix::renameWithoutReplacing(source.path, composedTarget);
  if (code == 0) {
    posix::runListings::noteRemoved(source.path);
  }
  // A target that another run filed meanwhile is in the directory too.
  if (code == 0 || code == dosError::fileExists) {
    posix::runListings::noteCreated(composedTarget);
  }
  return code == 0 ? 0 : fail(code);
}

}  // namespace pagelet::platform
