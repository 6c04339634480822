// Inside the platform layer: the record of the most recent failed call, the
// stand-in for DOS function 59h, kept the same way on every system.
#pragma once

namespace pagelet::platform {

// Records a failing call's DOS code as lastErrorCode and returns it.
int fail(int code);

}  // namespace pagelet::platform
