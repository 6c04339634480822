// Ctrl-C and Ctrl-Break on Windows. The system calls the handler on a thread
// of its own; the console notices the flag at its next output, as DOS did.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/win32/internal.h"

namespace pagelet::platform {

namespace {

std::atomic<bool> breakFlag{false};

BOOL WINAPI onControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    breakFlag = true;
    return TRUE;  // handled: the run ends at its next console output
  }
  return FALSE;  // closing the window or logging off ends the process at once
}

}  // namespace

namespace win32 {

void installBreakHandler() {
  // A run starts with no break pending (one pressed before this point ended
  // the process under the default handler).
  breakFlag = false;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

}  // namespace win32

bool breakPressed() {
  return breakFlag;
}

}  // namespace pagelet::platform
