// The most recent failed call, kept the same way on every system.
#include "platform/last_error.h"

#include "platform/platform.h"

namespace pagelet::platform {

namespace {

int lastError = 0;

}  // namespace

int fail(int code) {
  lastError = code;
  return code;
}

int lastErrorCode() {
  return lastError;
}

}  // namespace pagelet::platform
