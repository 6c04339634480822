/*
 * Puts a Ctrl-Break check before each console output and turns a failed write into an I/O stop.
 * The two IgnoringFailure functions drop the write's error code but keep the check.
 */
#include "dos/console.h"

#include <string>

#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"

namespace pagelet::console {
void stopOnBreak() {
  if (platform::breakPressed()) {
    // The results of both writes are dropped, so that a failing console cannot replace the
    // Ctrl-Break exit code with an I/O stop.
    platform::discardPendingInput();
    (void)platform::consoleWrite("^C");
    (void)platform::consoleLineBreak();
    endRun(exitCtrlBreak);
  }
}

namespace {

// Ctrl-Break is noticed at the next console output, as DOS does it.
void checkBreak() {
  stopOnBreak();
}

void checked(int errorCode) {
  ioCheck(errorCode, std::string(consoleName));
}

}  // namespace

void write(std::string_view cp437) {
  checkBreak();
  checked(platform::consoleWrite(cp437));
}

void line(std::string_view cp437) {
  checkBreak();
  checked(platform::consoleWriteLine(cp437));
}

void setAttribute(std::uint8_t attribute) {
  checkBreak();
  checked(platform::consoleSetAttribute(attribute));
}

void clearToEndOfLine() {
  checkBreak();
  checked(platform::consoleClearToEndOfLine());
}

// This can still throw RunEnded on a break, which is why runProgram calls it inside a try of its
// own.
void lineIgnoringFailure(std::string_view cp437) {
  checkBreak();
  (void)platform::consoleWriteLine(cp437);
}

void setAttributeIgnoringFailure(std::uint8_t attribute) {
  checkBreak();
  (void)platform::consoleSetAttribute(attribute);
}

}  // namespace pagelet::console
