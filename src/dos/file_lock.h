// Taking a file's lock, the one wait a run makes for other runs of the
// system: the caller gets the lock or the run ends.
#pragma once

#include <string>

#include "platform/platform.h"

namespace pagelet {

// Takes the lock of the open `file` at `path`. A Ctrl-Break during the wait
// ends the run as at any console output (the "^C" line, 255); any other
// failure is an I/O stop on `path`.
void lockOrStop(platform::File& file, const std::string& path);

// The lock with a wait of `waitMilliseconds`, for a caller that handles a
// failure itself: the DOS code, `locksUnsupported` as File::lock sets it;
// only a Ctrl-Break during the wait ends the run, as above.
int lockEndingOnBreak(platform::File& file, unsigned waitMilliseconds, bool& locksUnsupported);

}  // namespace pagelet
