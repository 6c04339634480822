#include "dos/file_lock.h"

#include "dos/console.h"
#include "support/run_stop.h"

namespace pagelet {

void lockOrStop(platform::File& file, const std::string& path) {
  const int locked = file.lock();
  // The break cuts the wait short, so it is noticed here and not at the
  // next output, which might be a file's.
  console::stopOnBreak();
  ioCheck(locked, path);
}

int lockEndingOnBreak(platform::File& file, unsigned waitMilliseconds, bool& locksUnsupported) {
  const int locked = file.lock(waitMilliseconds, locksUnsupported);
  console::stopOnBreak();
  return locked;
}

}  // namespace pagelet
