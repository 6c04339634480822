// What File does the same way on every system, on top of its system calls.
#include "platform/last_error.h"
#include "platform/platform.h"
#include "support/run_stop.h"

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
      return fail(readPastEndOfFile);
    }
    filled += got;
  }
  return 0;
}

}  // namespace pagelet::platform
