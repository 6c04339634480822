// Files on POSIX: reading and writing, the work file's lock, the exclusive
// rename and erasing, on a real scratch directory.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.h"
#include "common/scratch.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {
namespace {

using test::readText;
using test::ScratchDir;
using test::toBytes;
using test::writeFile;

// Reads from the current offset to the end in 16-byte pieces. The end shows as a successful read
// of 0 bytes; an error also stops the loop, and the caller gets what was read so far with no sign
// of it.
std::string readAll(File& file) {
  std::string content;
  std::uint8_t buffer[16];
  std::size_t got = 0;
  while (file.read(buffer, got) == 0 && got > 0) {
    content.append(reinterpret_cast<const char*>(buffer), got);
  }
  return content;
}

TEST(PosixFile, ReadWriteSeekAndSize) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/RECORD.FD";
  File file;
  ASSERT_EQ(file.open(path, OpenMode::create), 0);
  ASSERT_EQ(file.write(toBytes("hello world")), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(file.size(size), 0);
  EXPECT_EQ(size, 11U);
  // Offset 6 skips "hello " and leaves "world" to read. After the return to 0, writing J replaces
  // one byte and cuts nothing off.
  ASSERT_EQ(file.seek(6), 0);
  EXPECT_EQ(readAll(file), "world");
  ASSERT_EQ(file.seek(0), 0);
  ASSERT_EQ(file.write(toBytes("J")), 0);
  EXPECT_EQ(file.flush(), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(readText(path), "Jello world");

  // create empties a file that is there.
  ASSERT_EQ(file.open(path, OpenMode::create), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(readText(path), "");
}

TEST(PosixFile, ReadExactlyFailsWith100OnAShortFile) {
  ScratchDir scratch;
  writeFile(scratch / "short.his", "0123456789");
  File file;
  ASSERT_EQ(file.open(scratch.str() + "/short.his", OpenMode::readWrite), 0);
  std::vector<std::uint8_t> record(4);
  ASSERT_EQ(file.readExactly(record), 0);
  EXPECT_EQ(record, toBytes("0123"));
  // Four of the ten bytes are used up, so six are left and a request for seven cannot be met. A
  // plain read would take the short result as success.
  std::vector<std::uint8_t> tooLong(7);
  EXPECT_EQ(file.readExactly(tooLong), 100);
  EXPECT_EQ(lastErrorCode(), 100);
}

TEST(PosixFile, AppendWritesAtTheEndWhereverTheOffset) {
  ScratchDir scratch;
  writeFile(scratch / "fd.log", "one\r\n");
  File file;
  // FD.LOG finds fd.log, as names are matched without regard to case. The seek succeeds, yet the
  // write still goes after the first line instead of over it.
  ASSERT_EQ(file.open(scratch.str() + "/FD.LOG", OpenMode::append), 0);
  ASSERT_EQ(file.seek(0), 0);
  ASSERT_EQ(file.write(toBytes("two\r\n")), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(readText(scratch / "fd.log"), "one\r\ntwo\r\n");
}

TEST(PosixFile, AppendOrCreateMakesAMissingFileAndNeverEmptiesOne) {
  ScratchDir scratch;
  File file;
  ASSERT_EQ(file.open(scratch.str() + "/FD.LOG", OpenMode::appendOrCreate), 0);
  ASSERT_EQ(file.write(toBytes("one\r\n")), 0);
  ASSERT_EQ(file.close(), 0);
  // The other spelling must find FD.LOG, not make a second file beside it. The last check can tell
  // the two apart only on a case-sensitive file system.
  ASSERT_EQ(file.open(scratch.str() + "/fd.log", OpenMode::appendOrCreate), 0);
  ASSERT_EQ(file.write(toBytes("two\r\n")), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(readText(scratch / "FD.LOG"), "one\r\ntwo\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch / "fd.log"));
}

TEST(PosixFile, ClosedHandlesAndBadOffsetsFail) {
  File file;
  std::uint8_t byte = 0;
  std::size_t got = 0;
  std::uint64_t size = 0;
  // A File that was never opened answers these calls with 6, the invalid handle code, as does a
  // second close further down.
  EXPECT_EQ(file.read({&byte, 1}, got), 6);
  EXPECT_EQ(file.write(toBytes("x")), 6);
  EXPECT_EQ(file.seek(0), 6);
  EXPECT_EQ(file.size(size), 6);
  EXPECT_EQ(file.flush(), 6);
  EXPECT_EQ(file.close(), 6);
  EXPECT_EQ(lastErrorCode(), 6);

  ScratchDir scratch;
  ASSERT_EQ(file.open(scratch.str() + "/f", OpenMode::create), 0);
  // The largest 64-bit value does not fit the signed offset POSIX seeks with. The refusal leaves
  // the file open and its offset at 0, where the later write through moved lands.
  EXPECT_EQ(file.seek(std::numeric_limits<std::uint64_t>::max()), 87);

  // A moved file carries its handle; the one it came from is closed.
  File moved(std::move(file));
  EXPECT_FALSE(file.isOpen());  // NOLINT(bugprone-use-after-move): the contract
  EXPECT_EQ(moved.write(toBytes("m")), 0);
  EXPECT_EQ(moved.close(), 0);
  EXPECT_EQ(moved.close(), 6);
  EXPECT_EQ(readText(scratch / "f"), "m");
}

// Entries appended by several runs at once each land whole.
TEST(PosixFile, ParallelAppendsDoNotInterleave) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/FD.LOG";
  writeFile(path, "");
  constexpr int writers = 4;
  constexpr int entries = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each entry is 2 + 1 + 300 + 1 + 2 = 306 bytes and goes out in a single write call. Split
      // over several calls, it could have another writer's bytes in between.
      const std::string entry = "\r\n<" + std::string(300, static_cast<char>('a' + w)) + ">\r\n";
      File log;
      int failures = 0;
      for (int i = 0; i < entries; ++i) {
        failures += log.open(path, OpenMode::append) != 0;
        failures += log.write(toBytes(entry)) != 0;
        failures += log.close() != 0;
      }
      // _exit skips destructors, so the child does not run that of the ScratchDir the parent still
      // uses. Failures are counted and passed on as the exit status, since a failed assertion here
      // would return into a copy of the test run.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  EXPECT_EQ(test::childrenFailed(children), 0);
  const std::string log = readText(path);
  // 4 * 200 * 306 = 244800 bytes means no entry overwrote another. The writers may come in any
  // order, so the letter is taken from the entry itself, 3 bytes in.
  ASSERT_EQ(log.size(), static_cast<std::size_t>(writers * entries * 306));
  for (std::size_t at = 0; at < log.size(); at += 306) {
    const char letter = log[at + 3];
    ASSERT_EQ(log.substr(at, 306), "\r\n<" + std::string(300, letter) + ">\r\n") << "at " << at;
  }
}

TEST(PosixWorkFile, HeldFileIsRefusedAndLeftAloneThenReused) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/PAGELET.TMP";
  File first;
  ASSERT_EQ(openWorkFile(first, path), 0);
  ASSERT_EQ(first.write(toBytes("message")), 0);

  // The lock is per open: a second open, even in this process, is refused.
  File second;
  // The other spelling leads to the same file and so meets the same lock. The refusal must come
  // before any emptying, or the holder's message would be lost.
  EXPECT_EQ(openWorkFile(second, scratch.str() + "/pagelet.tmp"), 33);
  EXPECT_EQ(lastErrorCode(), 33);
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(readText(path), "message");

  ASSERT_EQ(first.close(), 0);
  // What a finished (or dead) run left behind is emptied and reused.
  ASSERT_EQ(openWorkFile(second, path), 0);
  EXPECT_EQ(readText(path), "");
  ASSERT_EQ(second.write(toBytes("again")), 0);
  ASSERT_EQ(second.close(), 0);
  EXPECT_EQ(readText(path), "again");
}

// Kills and reaps a child at the end of the scope, so a failed check leaves
// no process behind.
struct ChildProcess {
  pid_t pid = -1;
  ~ChildProcess() { killAndReap(); }
  void killAndReap() {
    // Only a real child may be signalled: kill with 0 reaches the caller's whole process group,
    // and with -1 nearly every process it may signal. The forked copy holds 0 here, and -1 is set
    // after a kill, so a second call does nothing.
    if (pid > 0) {
      kill(pid, SIGKILL);
      // Once the child is reaped its descriptors are closed and its lock is gone, which the
      // reopening after killAndReap relies on.
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

TEST(PosixWorkFile, FileHeldByAnotherProcessIsRefusedUntilThatProcessDies) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/PAGELET.TMP";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  ChildProcess child;
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    close(ready[0]);
    File held;
    const bool ok = openWorkFile(held, path) == 0 && held.write(toBytes("child")) == 0;
    const char report = ok ? 'y' : 'n';
    (void)!write(ready[1], &report, 1);
    pause();  // held until killed, like a run that hangs or dies
    _exit(0);
  }
  // With this copy of the write end closed, a child that dies early makes the read return 0 and
  // the test fail; left open, the read would wait for ever.
  close(ready[1]);
  char report = 0;
  ASSERT_EQ(read(ready[0], &report, 1), 1);
  close(ready[0]);
  ASSERT_EQ(report, 'y');

  File mine;
  EXPECT_EQ(openWorkFile(mine, path), 33);
  EXPECT_EQ(readText(path), "child");

  child.killAndReap();
  ASSERT_EQ(openWorkFile(mine, path), 0);
  EXPECT_EQ(readText(path), "");
}

// A run renames its finished work file while it still holds it; the name is
// free again at once, and the message it became is never emptied.
TEST(PosixWorkFile, FileRenamedAwayWhileHeldFreesTheName) {
  ScratchDir scratch;
  const std::string tmp = scratch.str() + "/PAGELET.TMP";
  File first;
  ASSERT_EQ(openWorkFile(first, tmp), 0);
  ASSERT_EQ(first.write(toBytes("message")), 0);
  ASSERT_EQ(renameNoReplace(tmp, scratch.str() + "/2.MSG"), 0);

  File second;
  // The lock belongs to the open file, not to its name, so after the rename PAGELET.TMP is free
  // and second gets a new file while first still holds 2.MSG.
  ASSERT_EQ(openWorkFile(second, tmp), 0);
  ASSERT_EQ(second.write(toBytes("next")), 0);
  ASSERT_EQ(first.close(), 0);
  ASSERT_EQ(second.close(), 0);
  EXPECT_EQ(readText(scratch / "2.MSG"), "message");
  EXPECT_EQ(readText(scratch / "PAGELET.TMP"), "next");
}

TEST(PosixWorkFile, ReadOnlyWorkFileIsRefused) {
  ScratchDir scratch;
  writeFile(scratch / "PAGELET.TMP", "keep");
  chmod((scratch / "PAGELET.TMP").c_str(), 0444);
  File file;
  EXPECT_EQ(openWorkFile(file, scratch.str() + "/PAGELET.TMP"), 5);
  EXPECT_EQ(readText(scratch / "PAGELET.TMP"), "keep");
}

TEST(PosixRename, NeverReplacesAnExistingName) {
  ScratchDir scratch;
  const auto netmail = scratch / "netmail";
  std::filesystem::create_directory(netmail);
  writeFile(netmail / "pagelet.tmp", "new");
  writeFile(netmail / "2.MSG", "two");
  writeFile(netmail / "3.msg", "three");
  const std::string dir = scratch.str() + "\\NETMAIL\\";

  EXPECT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "2.MSG"), 80);
  EXPECT_EQ(lastErrorCode(), 80);
  EXPECT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "3.MSG"), 80);  // same name to DOS
  EXPECT_EQ(readText(netmail / "pagelet.tmp"), "new");
  EXPECT_EQ(readText(netmail / "2.MSG"), "two");
  EXPECT_EQ(readText(netmail / "3.msg"), "three");

  // The source is found in any case; the new name is exactly as composed.
  ASSERT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "4.MSG"), 0);
  EXPECT_FALSE(std::filesystem::exists(netmail / "pagelet.tmp"));
  EXPECT_EQ(readText(netmail / "4.MSG"), "new");

  // The rename above took the source away, hence 2, file not found. A missing target directory
  // gives 3 instead and leaves the source in place.
  EXPECT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "5.MSG"), 2);
  EXPECT_EQ(renameNoReplace(dir + "4.MSG", dir + "NOWHERE\\5.MSG"), 3);
  EXPECT_EQ(readText(netmail / "4.MSG"), "new");
}

TEST(PosixRename, LinkFallbackNeverReplacesEither) {
  ScratchDir scratch;
  writeFile(scratch / "a", "A");
  writeFile(scratch / "b", "B");
  const std::string s = scratch.str();
  // Called directly, so this way of renaming is tested whichever one renameNoReplace takes. A hard
  // link cannot be made over an existing name, and a must survive the refusal as well as b.
  EXPECT_EQ(posix::renameByLink(s + "/a", s + "/b"), 80);
  EXPECT_EQ(readText(scratch / "a"), "A");
  EXPECT_EQ(readText(scratch / "b"), "B");
  ASSERT_EQ(posix::renameByLink(s + "/a", s + "/c"), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "a"));
  EXPECT_EQ(readText(scratch / "c"), "A");
  EXPECT_EQ(posix::renameByLink(s + "/a", s + "/d"), 2);
  EXPECT_EQ(posix::renameByLink(s + "/c", s + "/none/d"), 3);
}

TEST(PosixErase, ErasesFilesOnly) {
  ScratchDir scratch;
  writeFile(scratch / "faxin.log", "x");
  writeFile(scratch / "locked.log", "x");
  // POSIX lets a read-only file be unlinked if its directory is writable, so the 5 expected below
  // cannot come from unlink alone: eraseFile has to heed the mode itself.
  chmod((scratch / "locked.log").c_str(), 0444);
  std::filesystem::create_directory(scratch / "dir");
  const std::string s = scratch.str();

  EXPECT_EQ(eraseFile(s + "/FAXIN.LOG"), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "faxin.log"));
  EXPECT_EQ(eraseFile(s + "/FAXIN.LOG"), 2);
  EXPECT_EQ(eraseFile(s + "/none/FAXIN.LOG"), 3);
  EXPECT_EQ(eraseFile(s + "/locked.log"), 5);  // read-only, as DOS keeps it
  EXPECT_TRUE(std::filesystem::exists(scratch / "locked.log"));
  EXPECT_EQ(eraseFile(s + "/dir"), 5);
  EXPECT_TRUE(std::filesystem::exists(scratch / "dir"));
}

}  // namespace
}  // namespace pagelet::platform
