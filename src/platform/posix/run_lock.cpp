// The per-system half of File::lock: one try at the run lock's byte.
#include <fcntl.h>

#include <cerrno>
#include <limits>

#include "platform/posix/internal.h"
#include "platform/run_lock.h"

namespace pagelet::platform {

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

}  // namespace pagelet::platform
