// The most recent failed call, kept the same way on every system.
#include "platform/last_error.h"

#include "platform/platform.h"

namespace pagelet::platform {

namespace {

int lastError = 0;

struct MappedFailure {
  int code = 0;
  bool diskFull = false;
};
MappedFailure lastMapped;

}  // namespace

int fail(int code) {
  lastError = code;
  return code;
}

int lastErrorCode() {
  return lastError;
}

void noteMappedFailure(int code, bool diskFull) {
  lastMapped = MappedFailure{code, diskFull};
}

bool failedForFullDisk(int code) {
  return code != 0 && lastMapped.code == code && lastMapped.diskFull;
}

}  // namespace pagelet::platform
