// The locks on the history and the mailer log keep out other runs of the
// program alone: a reader's lock never holds a run up, and Ctrl-C during a
// wait for another run ends the run at once with 255.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

enum class ReaderLock { sharedFlock, exclusiveFlock, fcntlOnTheData };

// Another process, under another user where the test may switch to one,
// holds a lock on each file until the holder is released.
class LockHolder {
 public:
  LockHolder(const std::vector<fs::path>& files, ReaderLock kind) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
      throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      std::vector<int> fds;
      for (const fs::path& file : files) {
        fds.push_back(open(file.c_str(), O_RDONLY | O_CLOEXEC));
      }
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(2);
      }
      for (const int fd : fds) {
        struct stat info {};
        struct flock data {};
        data.l_type = F_RDLCK;
        data.l_whence = SEEK_SET;
        const bool locked = kind == ReaderLock::sharedFlock ? flock(fd, LOCK_SH) == 0
                            : kind == ReaderLock::exclusiveFlock
                                ? flock(fd, LOCK_EX) == 0
                                : fstat(fd, &info) == 0 &&
                                      (data.l_len = info.st_size, fcntl(fd, F_SETLK, &data) == 0);
        if (fd < 0 || !locked) {
          _exit(3);
        }
      }
      const char byte = 'r';
      (void)!write(ready[1], &byte, 1);
      char ignored = 0;
      (void)!read(release[0], &ignored, 1);  // returns once the test closes its end
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

class RunLock : public ::testing::Test {
 protected:
  RunLock() {
    writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
    writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
    writeFile(tree.fdDir() / "FD.LOG", "earlier\r\n");
  }
  FrontDoorTree tree;
};

TEST_F(RunLock, AReadersLockDoesNotHoldUpARun) {
  const struct {
    const char* what;
    ReaderLock kind;
  } cases[] = {
      {"a shared flock", ReaderLock::sharedFlock},
      {"an exclusive flock", ReaderLock::exclusiveFlock},
      {"a read lock on the data", ReaderLock::fcntlOnTheData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LockHolder holder({tree.fdDir() / "INBOUND.HIS", tree.fdDir() / "FD.LOG"}, c.kind);
    ASSERT_TRUE(holder.held());
    // Without the wait for the lock a run would end with 33 after 30 seconds.
    const RunResult result = tree.run({"/\\", "/I", "/L"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, banner() + added);
  }
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 4 * 102U);
  const std::string log = readText(tree.fdDir() / "FD.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '*'), 3) << log;
}

// What another run holds while it appends: the byte far past the data, the
// same on every system and processor (this test's own off_t is 64 bits).
constexpr off_t runLockByte = std::numeric_limits<std::int64_t>::max() - 15;

class RunsLock {
 public:
  explicit RunsLock(const fs::path& file, off_t byte = runLockByte)
      : fd_(open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &range) == 0;
  }
  ~RunsLock() { close(fd_); }
  RunsLock(const RunsLock&) = delete;
  RunsLock& operator=(const RunsLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

TEST_F(RunLock, CtrlCDuringTheWaitEndsTheRunWith255) {
  // The history is locked once the "Added" line is out; the log already by
  // the check before it, which takes the log's lock as its entry will.
  const struct {
    const char* file;
    std::vector<std::string> args;
    std::string waitingAfter;
  } cases[] = {{"INBOUND.HIS", {"/I"}, banner() + added}, {"FD.LOG", {"/L"}, banner()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case a first run: the one before was stopped part way, and the
    // next run would finish it rather than wait.
    fs::remove(tree.fdDir() / "PAGELET.LDG");
    const fs::path file = tree.fdDir() / c.file;
    const Bytes before = readBytes(file);
    const RunsLock other(file);
    ASSERT_TRUE(other.held());
    RunOptions options = tree.options(c.args);
    // Ctrl-C while the run waits; the wait would last 30 seconds.
    options.interruptAfter = c.waitingAfter;
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, 255) << result.output << result.errors;
    EXPECT_EQ(result.output, c.waitingAfter + "^C\n");
    EXPECT_EQ(readBytes(file), before) << "nothing written";
  }
}

}  // namespace
}  // namespace pagelet::test

namespace pagelet::test {
namespace {

// Runs on machines of other kinds that share a tree over the network
// exclude each other only where each takes the same byte: a 32-bit build
// with a 32-bit off_t would take one below 2 GiB, and a run that held more
// than the byte would hold up readers' own locks on the data.
TEST_F(RunLock, RunsMeetOnOneByteWhateverTheProcessor) {
  const struct {
    const char* what;
    off_t byte;
    bool waits;
  } cases[] = {
      {"the run lock's byte", runLockByte, true},
      {"the byte before it", runLockByte - 1, false},
      {"the byte after it", runLockByte + 1, false},
      {"a 32-bit off_t's byte", std::numeric_limits<std::int32_t>::max() - 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunsLock other(tree.fdDir() / "INBOUND.HIS", c.byte);
    ASSERT_TRUE(other.held());
    RunOptions options = tree.options({"/\\", "/I"});
    // Ctrl-C once the waiting run is at the lock; the wait would last 30
    // seconds. A run that takes its byte is left to end by itself.
    options.interruptAfter = c.waits ? banner() + added : "";
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, c.waits ? 255 : 0) << result.output << result.errors;
  }
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 4 * 102U) << "three runs appended";
}

}  // namespace
}  // namespace pagelet::test
