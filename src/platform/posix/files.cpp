// Files as DOS handles them: opening with DOS's checks, reading, writing in
// one piece, the work file held for one run, renaming that never replaces,
// erasing, and the existence and attribute test.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/run_lock.h"
#include "support/run_stop.h"

namespace pagelet::platform {

using posix::codeForDirectoryText;
using posix::codeForFailure;
using posix::fileTextToNative;
using posix::hasReadOnlyAttribute;
using posix::joinNative;
using posix::NativePath;
using posix::toNative;
using posix::writeAll;

namespace {

// Opens a native path the way DOS would: a directory is not a file, and a
// read-only file is not opened for writing. `truncate` empties the file after
// the checks, so a refused file is left as it was. What is neither a file nor
// a directory (a FIFO, a device, a socket) is refused without being opened:
// an open of a FIFO waits for its other end, a device's open can act, and a
// read of /dev/zero never ends. Returns 0 or a DOS code.
int openNative(const NativePath& native, int flags, bool truncate, int& fdOut) {
  const std::string& nativePath = native.path;
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  // The resolution's own look, where it made one, stands for this one.
  struct stat before = native.found;
  const bool existedBefore = native.looked || stat(nativePath.c_str(), &before) == 0;
  if (existedBefore && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode)) {
    return dosError::accessDenied;
  }
  // O_NONBLOCK: what took the name since the look above is not waited on either.
  const int fd = ::open(nativePath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // ENXIO: a FIFO with no reader, a socket, a device with nothing behind it.
    return errno == ENXIO ? dosError::accessDenied : codeForFailure(errno, nativePath);
  }
  if ((flags & O_CREAT) != 0) {
    posix::noteCreated(nativePath);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  if (!S_ISREG(info.st_mode) ||
      (writes && (existedBefore || (flags & O_CREAT) == 0) && hasReadOnlyAttribute(info))) {
    ::close(fd);
    return dosError::accessDenied;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
      (truncate && ftruncate(fd, 0) != 0)) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  fdOut = fd;
  return 0;
}

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
      return O_RDONLY;
    case OpenMode::readWrite:
      return O_RDWR;
    case OpenMode::append:
      return O_WRONLY | O_APPEND;
    case OpenMode::create:
      return O_RDWR | O_CREAT;
    case OpenMode::appendOrCreate:
      return O_WRONLY | O_APPEND | O_CREAT;
  }
  return O_RDONLY;
}

}  // namespace

namespace posix {

bool hasReadOnlyAttribute(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int writeAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t* written) {
  std::size_t done = 0;
  if (written == nullptr) {
    written = &done;
  }
  *written = 0;
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A terminal shared with a program that made it non-blocking.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, -1) >= 0 || errno == EINTR) {
          continue;
        }
      }
      return posix::dosErrorFromErrno(errno);
    }
    if (count == 0) {
      return dosError::generalFailure;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
    *written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace posix

EntryKind entryKind(const std::string& path) {
  const NativePath native = toNative(path);
  if (native.error != 0) {
    fail(native.error);
    return EntryKind::none;
  }
  struct stat info {};
  if (stat(native.path.c_str(), &info) != 0) {
    fail(codeForFailure(errno, native.path));
    return EntryKind::none;
  }
  if (S_ISDIR(info.st_mode)) {
    return EntryKind::directory;
  }
  if (native.endsInSeparator) {
    fail(dosError::pathNotFound);  // "NAME\" where NAME is no directory
    return EntryKind::none;
  }
  return S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::other;
}

File::~File() {
  if (isOpen()) {
    ::close(static_cast<int>(handle_));
  }
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) {
      ::close(static_cast<int>(handle_));
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

int File::open(const std::string& path, OpenMode mode) {
  if (isOpen()) {
    ::close(static_cast<int>(std::exchange(handle_, -1)));
  }
  NativePath native;
  if (const int code = fileTextToNative(path, native); code != 0) {
    return fail(code);
  }
  int fd = -1;
  const int code = openNative(native, openFlags(mode), mode == OpenMode::create, fd);
  if (code != 0) {
    return fail(code);
  }
  handle_ = fd;
  return 0;
}

int File::read(std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  for (;;) {
    const ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) {
      return fail(posix::dosErrorFromErrno(errno));
    }
  }
}

int File::write(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  const int code = writeAll(static_cast<int>(handle_), data.data(), data.size());
  return code == 0 ? 0 : fail(code);
}

int File::append(std::span<const std::uint8_t> data) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  const int fd = static_cast<int>(handle_);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || ((flags & O_APPEND) == 0 && lseek(fd, 0, SEEK_END) < 0)) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  std::size_t written = 0;
  const int code = writeAll(fd, data.data(), data.size(), &written);
  if (code == 0) {
    return 0;
  }
  // Where the data went is known only after it went (O_APPEND picks the end
  // at each write): it ends at the file position. The cut is made only while
  // the file still ends there, so nobody else's later data is cut away.
  struct stat info {};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (written > 0 && end >= static_cast<off_t>(written) && fstat(fd, &info) == 0 &&
      info.st_size == end) {
    (void)ftruncate(fd, end - static_cast<off_t>(written));
  }
  return fail(code);
}

int File::resize(std::uint64_t bytes) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return fail(dosError::invalidParameter);
  }
  if (ftruncate(static_cast<int>(handle_), static_cast<off_t>(bytes)) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

namespace runLock {

Attempt tryTake(std::intptr_t handle, int& code) {
  // The same byte as the Windows build locks. An open-file-description lock
  // belongs to this open of the file, as LockFileEx's belongs to the handle:
  // a second open in this process is kept out too, and a flock, or a
  // process's lock on the data, never meets it.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = std::numeric_limits<off_t>::max() - 15;
  range.l_len = 1;
#if defined(F_OFD_SETLK)
  constexpr int command = F_OFD_SETLK;
#else
  constexpr int command = F_SETLK;
#endif
  for (;;) {
    if (fcntl(static_cast<int>(handle), command, &range) == 0) {
      return Attempt::taken;
    }
    const int lockErrno = errno;
    if (lockErrno == EINTR) {
      continue;
    }
    if (lockErrno == EAGAIN || lockErrno == EACCES) {
      return Attempt::held;
    }
    // No locks on this file system (EINVAL: none of this kind).
    if (lockErrno == ENOLCK || lockErrno == EOPNOTSUPP || lockErrno == ENOSYS ||
        lockErrno == EINVAL) {
      return Attempt::unsupported;
    }
    code = posix::dosErrorFromErrno(lockErrno);
    return Attempt::failed;
  }
}

void pause(unsigned milliseconds) {
  posix::sleepMilliseconds(milliseconds);
}

}  // namespace runLock

int File::seek(std::uint64_t offset) {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return fail(dosError::invalidParameter);
  }
  if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

int File::size(std::uint64_t& bytes) {
  bytes = 0;
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  bytes = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int File::flush() {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  // Pipes and devices have nothing to force to a disk (EINVAL, EROFS).
  if (fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL && errno != EROFS) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

int File::close() {
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  // The descriptor is gone whatever close(2) says; its error still counts,
  // since it can be the first word of data that never reached the disk.
  if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) {
    return fail(posix::dosErrorFromErrno(errno));
  }
  return 0;
}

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
    struct stat named {};
    if (lstat(native.path.c_str(), &named) == 0 && isNoPlainFileOfItsOwn(named)) {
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
    if (ftruncate(fd, 0) != 0) {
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
  int code = 0;
  if (renameExclusive(source.path, composedTarget) != 0) {
    const int renameErrno = errno;
    code = renameErrno == EINVAL || renameErrno == ENOSYS
               ? posix::renameByLink(source.path, composedTarget)
               : codeForRenameFailure(renameErrno, source.path, composedTarget);
  }
  if (code == 0) {
    posix::noteRemoved(source.path);
  }
  // A target that another run filed meanwhile is in the directory too.
  if (code == 0 || code == dosError::fileExists) {
    posix::noteCreated(composedTarget);
  }
  return code == 0 ? 0 : fail(code);
}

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
  char name[16];
  std::snprintf(name, sizeof name, "PL%06X.TMP", static_cast<unsigned>(getpid()) & 0xFFFFFFU);
  const std::string temporary = joinNative(directory, name);
  const int fd =
      ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return codeForFailure(errno, temporary);
  }
  int code = fillNewFile(fd, content);
  if (::close(fd) != 0 && code == 0) {
    code = posix::dosErrorFromErrno(errno);
  }
  if (code == 0 && renameExclusive(temporary, target) != 0) {
    code = (errno == EINVAL || errno == ENOSYS) ? posix::renameByLink(temporary, target)
                                                : codeForFailure(errno, target);
  }
  if (code != 0) {
    (void)unlink(temporary.c_str());
  }
  return code;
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
  posix::noteRemoved(native.path);
  return 0;
}

}  // namespace pagelet::platform
