// Signals: Ctrl-Break is SIGINT, noticed by the console at its next output;
// a closed pipe on standard output gives an error code instead of ending the run.
#include <csignal>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {

namespace {

volatile std::sig_atomic_t breakFlag = 0;

extern "C" void onInterrupt(int) {
  breakFlag = 1;
}

}  // namespace

namespace posix {

void installSignalHandlers() {
  // A run starts with no break pending (one pressed before this point ended
  // the process under the default handler).
  breakFlag = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction interrupt {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
}

}  // namespace posix

bool breakPressed() {
  return breakFlag != 0;
}

}  // namespace pagelet::platform
