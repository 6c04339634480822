// The one stop path: the screen's lines, standard error's line and the exit
// code, and the lock that honours Ctrl-Break.
#include "dos/stop_report.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "common/scratch.h"
#include "common/stdout_capture.h"
#include "dos/file_lock.h"
#include "platform/platform.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// Each case leaves out a different part of the report: an empty string among the screen's lines
// still prints as a blank line, while an empty error text prints nothing at all, not even the
// "pagelet: " prefix.
TEST(StopRun, ShowsTheScreenThenStandardErrorAndEndsWithTheCode) {
  struct Case {
    StopReport report;
    std::string out, errors;
  };
  const Case cases[] = {
      {{{"first", "", "third"}, 0, false, "why"}, "first\n\nthird\n", "pagelet: why\n"},
      {{{}, 0, false, "only standard error"}, "", "pagelet: only standard error\n"},
      {{{"only the screen"}, 0, true, ""}, "only the screen\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out + c.errors);
    // Both captures are made anew for each case and before stopRun, so one case's text can't reach
    // the next one's comparison.
    test::StdoutCapture out;
    test::StdoutCapture errors(2);
    // No report contains 12, so the code must come from stopRun's first argument.
    EXPECT_EQ(test::exitCodeOf([&] { stopRun(12, c.report); }), 12);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(errors.text(), c.errors);
  }
}

TEST(StopRun, AFailedScreenWriteIsAnIoStopOnlyWhereChecked) {
  platform::initialize();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: every write fails
  // The -1 stays if stopRun returns without throwing, and then both code checks below fail.
  struct Ended {
    int code = -1;
    bool ioStop = false;
  };
  Ended checked;
  Ended unchecked;
  {
    // The block ends before the expectations and before fds[1] is closed, so the redirect never
    // outlives its descriptor.
    test::OutputRedirect redirect(fds[1]);
    test::StdoutCapture errors(2);
    // Catches RunEnded itself because the test needs isIoStop() as well as the exit code.
    const auto end = [](bool screenChecked, Ended& ended) {
      StopReport report;
      report.screen = {"lost"};
      report.screenChecked = screenChecked;
      try {
        stopRun(1, report);
      } catch (const RunEnded& stop) {
        ended = {stop.exitCode(), stop.isIoStop()};
      }
    };
    end(true, checked);
    end(false, unchecked);
  }
  close(fds[1]);
  // Both calls asked for code 1: the checked screen turns it into 31, the unchecked one keeps it.
  EXPECT_EQ(checked.code, 31);
  EXPECT_TRUE(checked.ioStop);
  EXPECT_EQ(unchecked.code, 1);
  EXPECT_FALSE(unchecked.ioStop);
}

TEST(FailedOnFile, NamesTheOperationTheFileAndTheReason) {
  EXPECT_EQ(failedOnFile("cannot open", "C:\\FD\\FD.LOG", 5),
            "cannot open 'C:\\FD\\FD.LOG': Access denied");
}

// A Ctrl-Break during the wait ends the run with the console's "^C" line,
// whether or not the lock was taken meanwhile.
TEST(LockOrStop, APendingCtrlBreakEndsTheRun) {
  test::ScratchDir dir;
  test::writeFile(dir / "INBOUND.HIS", "x");
  platform::initialize();
  platform::File file;
  ASSERT_EQ(file.open((dir / "INBOUND.HIS").string(), platform::OpenMode::readWrite), 0);
  // Raised after initialize(), since SIGINT's default action would kill the test process, and
  // before the lock call, so the break is already pending when the wait begins.
  ASSERT_EQ(std::raise(SIGINT), 0);
  test::StdoutCapture capture;
  EXPECT_EQ(test::exitCodeOf([&] { lockOrStop(file, (dir / "INBOUND.HIS").string()); }), 255);
  EXPECT_EQ(capture.text(), "^C\n");
  (void)file.close();
}

TEST(LockEndingOnBreak, APendingCtrlBreakEndsTheRun) {
  test::ScratchDir dir;
  test::writeFile(dir / "PAGELET.LDG", "x");
  platform::initialize();
  platform::File file;
  ASSERT_EQ(file.open((dir / "PAGELET.LDG").string(), platform::OpenMode::readWrite), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  test::StdoutCapture capture;
  bool locksUnsupported = false;
  // The result is dropped because the call is expected to end the run, not return.
  EXPECT_EQ(test::exitCodeOf([&] { (void)lockEndingOnBreak(file, 1000, locksUnsupported); }), 255);
  EXPECT_EQ(capture.text(), "^C\n");
  (void)file.close();
}

TEST(LockOrStop, TakesTheLockOfAFileNoOtherRunHolds) {
  test::ScratchDir dir;
  test::writeFile(dir / "INBOUND.HIS", "x");
  platform::initialize();
  platform::File file;
  ASSERT_EQ(file.open((dir / "INBOUND.HIS").string(), platform::OpenMode::readWrite), 0);
  // Here -1 means that the lambda returned and no stop took place.
  EXPECT_EQ(test::exitCodeOf([&] { lockOrStop(file, (dir / "INBOUND.HIS").string()); }), -1);
  EXPECT_EQ(file.close(), 0);
}

}  // namespace
}  // namespace pagelet
