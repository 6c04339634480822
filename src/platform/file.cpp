// What File does the same way on every system, on top of its system calls.
#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/run_lock.h"

namespace pagelet::platform {

int File::readExactly(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t got = 0;
    const int code = read(buffer.subspan(filled), got);
    if (code != 0) {
      return code;
    }
    if (got == 0) {
      return fail(dosError::readPastEndOfFile);
    }
    filled += got;
  }
  return 0;
}

int File::lock() {
  // Another run holds a record file for a few milliseconds; thirty seconds
  // of waiting means it hangs, and this run must not hang with it.
  constexpr unsigned recordLockWaitMs = 30000;
  bool locksUnsupported = false;
  return lock(recordLockWaitMs, locksUnsupported);
}

int File::lock(unsigned waitMilliseconds, bool& locksUnsupported) {
  locksUnsupported = false;
  if (!isOpen()) {
    return fail(dosError::invalidHandle);
  }
  // A Ctrl-Break ends the wait at once: the caller finds breakPressed() set.
  constexpr unsigned stepMs = 10;
  const unsigned waitSteps = waitMilliseconds / stepMs;
  for (unsigned step = 1;; ++step) {
    int code = 0;
    switch (runLock::tryTake(handle_, code)) {
      // Without locks on the file system the run goes on as it did before
      // there were any, unguarded against a second run of its own line.
      case runLock::Attempt::taken:
        return 0;
      case runLock::Attempt::unsupported:
        locksUnsupported = true;
        return 0;
      case runLock::Attempt::failed:
        return fail(code);
      case runLock::Attempt::held:
        break;
    }
    if (step >= waitSteps || breakPressed()) {
      return fail(dosError::lockViolation);
    }
    runLock::pause(stepMs);
    if (breakPressed()) {
      return fail(dosError::lockViolation);
    }
  }
}

}  // namespace pagelet::platform
