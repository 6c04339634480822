// The per-system half of File::lock: one try at the run lock's byte.
#include <windows.h>

#include "platform/run_lock.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

namespace {

// The byte that File::lock holds: far beyond any data, so that the lock
// keeps out other runs' lock() and never a read or write of the mailer's.
constexpr DWORD lockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD lockOffsetLow = 0xFFFFFFF0;

}  // namespace

namespace win32 {

void unlockRunLock(HANDLE handle) {
  OVERLAPPED at{};
  at.Offset = lockOffsetLow;
  at.OffsetHigh = lockOffsetHigh;
  (void)UnlockFileEx(handle, 0, 1, 0, &at);  // fails harmlessly where nothing is held
}

}  // namespace win32

namespace runLock {

Attempt tryTake(std::intptr_t handle, int& code) {
  OVERLAPPED at{};
  at.Offset = lockOffsetLow;
  at.OffsetHigh = lockOffsetHigh;
  if (LockFileEx(win32::handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                 0, &at) != 0) {
    return Attempt::taken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    return Attempt::held;
  }
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return Attempt::unsupported;
  }
  code = win32::dosErrorFromWin32(error);
  return Attempt::failed;
}

void pause(unsigned milliseconds) {
  win32::sleepMilliseconds(milliseconds);
}

}  // namespace runLock

}  // namespace pagelet::platform
