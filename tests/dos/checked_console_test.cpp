// The console every layer writes through: Ctrl-Break ends the run at the next
// output, and an output that fails is an I/O stop on the console.
#include "dos/console.h"

#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "common/scratch.h"
#include "common/stdout_capture.h"
#include "platform/platform.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

TEST(CheckedConsole, CtrlBreakEndsTheRunAtTheNextOutput) {
  platform::initialize();
  ASSERT_EQ(std::raise(SIGINT), 0);
  test::StdoutCapture capture;
  EXPECT_EQ(test::exitCodeOf([] { console::line("not shown"); }), 255);
  EXPECT_EQ(capture.text(), "^C\n");
}

TEST(CheckedConsole, FailedOutputIsAnIoStopOnTheConsole) {
  platform::initialize();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: every write fails
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  int code = -1;
  bool ioStop = false;
  std::string file;
  try {
    console::line("lost");
  } catch (const RunEnded& ended) {
    code = ended.exitCode();
    ioStop = ended.isIoStop();
    file = ended.file();
  }
  // Messages of a run that is ending anyway ignore such failures.
  EXPECT_NO_THROW(console::lineIgnoringFailure("lost too"));
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(code, 31);
  EXPECT_TRUE(ioStop);
  EXPECT_EQ(file, "standard output");
}

}  // namespace
}  // namespace pagelet
