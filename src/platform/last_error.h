// Inside the platform layer: the record of the most recent failed call, the
// stand-in for DOS function 59h, kept the same way on every system.
#pragma once

namespace pagelet::platform {

// Records a failing call's DOS code as lastErrorCode and returns it.
int fail(int code);

// Notes what the system said of the failure that `code` was mapped from:
// whether the disk or the user's quota was full. Every mapping of a system
// error notes it, so the note belongs to the most recent one.
void noteMappedFailure(int code, bool diskFull);

}  // namespace pagelet::platform
