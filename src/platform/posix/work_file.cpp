// The work file: held for this run alone while a message is written into
// it, and removed again only while the name is still this run's file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

using posix::codeForFailure;
using posix::fileTextToNative;
using posix::hasReadOnlyAttribute;
using posix::NativePath;

namespace {

// A name the work file may not take: a link (followed or dangling), a file
// that has another name too, a directory or a device. Writing there would
// write outside the netmail directory, or into a file that is not ours.
bool isNoPlainFileOfItsOwn(const struct stat& info) {
  return !S_ISREG(info.st_mode) || info.st_nlink != 1;
}

}  // namespace

int openWorkFile(File& file, const std::string& path) {
  if (file.isOpen()) {
    ::close(static_cast<int>(std::exchange(file.handle_, -1)));
  }
  // Another run may rename the file away between our open and our lock; then
  // the name is tried afresh, a few times, before we give up as if held.
  constexpr int attempts = 5;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    NativePath native;
    if (const int code = fileTextToNative(path, native); code != 0) {
      return fail(code);
    }
    // The resolution's look and listing may already say nothing is there.
    struct stat named {};
    if (!native.last.absent && lstat(native.path.c_str(), &named) == 0 &&
        isNoPlainFileOfItsOwn(named)) {
      return fail(dosError::lockViolation);  // set aside without opening it
    }
    // O_NOFOLLOW: a link planted after the look above is refused, not followed.
    constexpr int openFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    bool created = true;
    int fd = ::open(native.path.c_str(), openFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(native.path.c_str(), openFlags);
    }
    if (fd < 0) {
      const int openErrno = errno;
      if (openErrno == ELOOP || openErrno == EISDIR) {
        return fail(dosError::lockViolation);
      }
      if (openErrno == ENOENT && !created) {
        continue;  // gone between the two opens
      }
      return fail(codeForFailure(openErrno, native.path));
    }
    struct stat held {};
    if (fstat(fd, &held) != 0) {
      const int statErrno = errno;
      if (created) {
        (void)unlink(native.path.c_str());  // not locked yet, but made by this open
      }
      ::close(fd);
      return fail(posix::dosErrorFromErrno(statErrno));
    }
    if (isNoPlainFileOfItsOwn(held)) {
      ::close(fd);
      return fail(dosError::lockViolation);
    }
    if (!created && hasReadOnlyAttribute(held)) {
      ::close(fd);
      return fail(dosError::accessDenied);
    }
    // flock locks belong to the open file description: a second open in this
    // process is refused just like another process, and exec'd children
    // never get the descriptor (O_CLOEXEC).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lockErrno = errno;
      if (created && lockErrno != EWOULDBLOCK) {
        (void)unlink(native.path.c_str());  // ours alone: nobody else can hold it
      }
      ::close(fd);
      return fail(lockErrno == EWOULDBLOCK ? dosError::lockViolation
                                           : posix::dosErrorFromErrno(lockErrno));
    }
    if (lstat(native.path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    // A file this open made is empty; one it found is emptied.
    if (!created && ftruncate(fd, 0) != 0) {
      const int truncateErrno = errno;
      (void)unlink(native.path.c_str());  // held by us, so no other run's file
      ::close(fd);
      return fail(posix::dosErrorFromErrno(truncateErrno));
    }
    file.handle_ = fd;
    return 0;
  }
  return fail(dosError::lockViolation);
}

int discardWorkFile(File& file, const std::string& path) {
  if (!file.isOpen()) {
    return fail(dosError::invalidHandle);
  }
  const int fd = static_cast<int>(std::exchange(file.handle_, -1));
  // Removed while still held, and only while the name is still this file:
  // a run waiting for the name then finds it gone and makes its own.
  int code = 0;
  NativePath native;
  struct stat held {};
  struct stat named {};
  if (fileTextToNative(path, native) == 0 && fstat(fd, &held) == 0 &&
      lstat(native.path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino && unlink(native.path.c_str()) != 0) {
    code = codeForFailure(errno, native.path);
  }
  ::close(fd);
  return code == 0 ? 0 : fail(code);
}

}  // namespace pagelet::platform
