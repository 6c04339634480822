// The File handle as DOS handles it: opening with DOS's checks, reading,
// writing in one piece, appending, seeking, cutting, forcing to the disk and
// closing; and the existence and attribute test.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/run_listings.h"

namespace pagelet::platform {

using posix::codeForFailure;
using posix::fileTextToNative;
using posix::hasReadOnlyAttribute;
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
  struct stat before = native.last.info;
  const bool existedBefore =
      native.last.found || (!native.last.absent && stat(nativePath.c_str(), &before) == 0);
  if (existedBefore && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode)) {
    return dosError::accessDenied;
  }
  // O_NONBLOCK: what took the name since the look above is not waited on either.
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool created = false;
  int fd = -1;
  if ((flags & O_CREAT) != 0) {
    // A new file only where nothing stands, not even a dangling link; what
    // stands is opened as it is, so a link planted at a missing file's name
    // is refused rather than written through to wherever it points.
    fd = ::open(nativePath.c_str(), flags | O_EXCL | O_NOFOLLOW | common, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(nativePath.c_str(), (flags & ~O_CREAT) | common);
      struct stat named {};
      if (fd < 0 && errno == ENOENT && lstat(nativePath.c_str(), &named) == 0 &&
          S_ISLNK(named.st_mode)) {
        return dosError::accessDenied;
      }
    }
  } else {
    fd = ::open(nativePath.c_str(), flags | common);
  }
  // O_NOFOLLOW asks for a file of the program's own: a link is refused.
  const bool own = (flags & O_NOFOLLOW) != 0;
  if (fd < 0 && own && errno == ELOOP) {
    return dosError::accessDenied;
  }
  if (fd < 0) {
    // The directory is known to be there: no need to ask which code it is.
    if (errno == ENOENT && native.last.directoryThere && (flags & O_CREAT) == 0) {
      return dosError::fileNotFound;
    }
    // ENXIO: a FIFO with no reader, a socket, a device with nothing behind it.
    return errno == ENXIO ? dosError::accessDenied : codeForFailure(errno, nativePath);
  }
  if (created) {
    posix::runListings::noteCreated(nativePath);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  if (!S_ISREG(info.st_mode) || (writes && !created && hasReadOnlyAttribute(info)) ||
      (own && info.st_nlink != 1)) {
    ::close(fd);
    return dosError::accessDenied;
  }
  // O_NONBLOCK stays set: a regular file's reads and writes do not heed it
  // on the file systems here, and where one did, read and write wait for
  // the file as for a terminal.
  if (truncate && !created && ftruncate(fd, 0) != 0) {
    const int code = posix::dosErrorFromErrno(errno);
    ::close(fd);
    return code;
  }
  fdOut = fd;
  return 0;
}

// What an opening for writing would meet at a file opened for reading: the
// read-only attribute, a missing write right, a read-only file system.
int refusalOfWriting(int fd, const std::string& nativePath) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    return posix::dosErrorFromErrno(errno);
  }
  if (hasReadOnlyAttribute(info)) {
    return dosError::accessDenied;
  }
  return faccessat(AT_FDCWD, nativePath.c_str(), W_OK, AT_EACCESS) == 0
             ? 0
             : posix::dosErrorFromErrno(errno);
}

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read:
    case OpenMode::readAsIfWriting:
      return O_RDONLY;
    case OpenMode::readWrite:
      return O_RDWR;
    case OpenMode::append:
      return O_WRONLY | O_APPEND;
    case OpenMode::create:
      return O_RDWR | O_CREAT;
    case OpenMode::appendOrCreate:
      return O_WRONLY | O_APPEND | O_CREAT;
    case OpenMode::readWriteOwn:
      return O_RDWR | O_NOFOLLOW;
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
  if (native.last.absent) {
    fail(dosError::fileNotFound);
    return EntryKind::none;
  }
  // The resolution's own look stands for the stat where it made one.
  struct stat info = native.last.info;
  if (!native.last.found && stat(native.path.c_str(), &info) != 0) {
    fail(errno == ENOENT && native.last.directoryThere ? dosError::fileNotFound
                                                       : codeForFailure(errno, native.path));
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
  if (mode == OpenMode::readAsIfWriting) {
    if (const int refused = refusalOfWriting(fd, native.path); refused != 0) {
      ::close(fd);
      return fail(refused);
    }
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
    // Opened with O_NONBLOCK: should a file system heed it, the read waits.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{static_cast<int>(handle_), POLLIN, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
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

}  // namespace pagelet::platform
