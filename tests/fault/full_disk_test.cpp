// A real full disk: the FD directory on a small tmpfs, filled up, so that
// the history append, the mailer log entry and the cover message each run
// into ENOSPC once. Needs root to mount; skipped otherwise, with the reason.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t pageSize = 4096;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root to mount a small tmpfs (running as uid " << geteuid() << ")";
    }
    // The FD directory moves onto the tmpfs with what the tree put there.
    const fs::path aside = tree.root() / "fd-aside";
    fs::rename(tree.fdDir(), aside);
    fs::create_directory(tree.fdDir());
    if (mount("tmpfs", tree.fdDir().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
      const int error = errno;
      fs::remove(tree.fdDir());
      fs::rename(aside, tree.fdDir());
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(error);
    }
    mounted = true;
    for (const auto& entry : fs::directory_iterator(aside)) {
      fs::copy(entry.path(), tree.fdDir() / entry.path().filename(), fs::copy_options::recursive);
    }
    fs::remove_all(aside);
  }

  void TearDown() override {
    if (mounted) {
      umount2(tree.fdDir().c_str(), MNT_DETACH);
    }
  }

  // Takes every free page, then gives back `pagesLeft` of them. The ledger
  // holds a record for the log first, as after any earlier fax (an earlier
  // line announced with no output), so that what meets the full disk is the
  // output, not the ledger's first record.
  void fillDisk(std::size_t pagesLeft = 0) {
    const std::string log = readText(tree.faxLog());
    tree.writeFaxLog({faxLogLine(FaxLine{.minute = 59})});
    ASSERT_EQ(run({"/\\"}).exitCode, 0);
    writeFile(tree.faxLog(), log);
    const fs::path filler = tree.fdDir() / "FILLER";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string page(pageSize, 'f');
      while (out.write(page.data(), page.size())) {
        out.flush();
      }
    }
    const auto size = fs::file_size(filler);
    fs::resize_file(filler, size > pagesLeft * pageSize ? size - pagesLeft * pageSize : 0);
  }

  void freeDisk() { fs::remove(tree.fdDir() / "FILLER"); }

  // The plain binary under the frozen clock, preloaded without the faketime
  // wrapper, whose semaphores collide with ones that killed runs left behind.
  Outcome run(std::vector<std::string> args) const {
    FaultedRunOptions options = runOn(tree.root(), std::move(args));
    options.injector = false;
    return runFaulted(options);
  }

  FrontDoorTree tree;
  bool mounted = false;
};

// The screen keeps its I/O stop line and the exit code stays; a line on
// standard error names the file and says that its disk is full (a work file
// that cannot be created at all keeps its exit 2 and its own line).
void expectFullDiskNamed(const Outcome& outcome, const std::string& name) {
  const std::size_t full = outcome.output.find("its disk is full");
  ASSERT_NE(full, std::string::npos) << outcome.output;
  const std::size_t at = outcome.output.rfind("pagelet: ", full);
  ASSERT_NE(at, std::string::npos) << outcome.output;
  const std::string line = outcome.output.substr(at, outcome.output.find('\n', at) - at);
  EXPECT_NE(line.find(name + "'"), std::string::npos) << line;
  if (outcome.exitCode != 2) {
    EXPECT_NE(outcome.output.find("Runtime error " + std::to_string(outcome.exitCode) + " ("),
              std::string::npos)
        << outcome.output;
  }
}

// History of 40 records: 4,080 bytes, so the next record needs a new page
// that the disk does not have; 16 of its bytes would fit.
TEST_F(FullDisk, HistoryAppendIsTakenBackWhole) {
  const Bytes history = Bytes(102 * 40, 0);
  writeFile(tree.fdDir() / "INBOUND.HIS", history);
  writeFile(tree.fdDir() / "LASTCALL.FD", Bytes(224, 0));
  fillDisk();
  const Outcome full = run({"/I"});
  EXPECT_NE(full.exitCode, 0) << full.output;
  EXPECT_EQ(full.signal, 0);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), history) << "no torn record";
  expectFullDiskNamed(full, "INBOUND.HIS");
  std::printf("full disk: history append ended with %d, file left at %zu bytes\n", full.exitCode,
              static_cast<std::size_t>(fs::file_size(tree.fdDir() / "INBOUND.HIS")));

  freeDisk();
  ASSERT_EQ(run({"/I"}).exitCode, 0);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 102U * 41);
}

// A log whose last page has room for part of the entry only.
TEST_F(FullDisk, MailerLogEntryIsTakenBackWhole) {
  writeFile(tree.fdDir() / "INBOUND.HIS", Bytes(102, 0));
  writeFile(tree.fdDir() / "LASTCALL.FD", Bytes(224, 0));
  const std::string log = std::string(pageSize - 40, 'x') + "\r\n";
  writeFile(tree.fdDir() / "FD.LOG", log);
  fillDisk();
  const Outcome full = run({"/L"});
  EXPECT_NE(full.exitCode, 0) << full.output;
  EXPECT_EQ(full.signal, 0);
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"), log) << "no partial entry";
  expectFullDiskNamed(full, "FD.LOG");
  std::printf("full disk: mailer log entry ended with %d, log left at %zu bytes\n", full.exitCode,
              static_cast<std::size_t>(fs::file_size(tree.fdDir() / "FD.LOG")));

  freeDisk();
  ASSERT_EQ(run({"/L"}).exitCode, 0);
  const std::string after = readText(tree.fdDir() / "FD.LOG");
  EXPECT_EQ(after.substr(0, log.size()), log);
  EXPECT_EQ(after.substr(log.size(), 14), "\r\n----------  ");
}

// The message's work file gets no page at all: no message is filed. Where
// the work file was made (the ledger names it), it stays for the next run;
// where not even that was possible (Wine), the run stopped at its checks.
// Either way the next run files the message once.
TEST_F(FullDisk, MessageIsFiledOnceByTheNextRun) {
  writeFile(tree.fdDir() / "INBOUND.HIS", Bytes(102, 0));
  writeFile(tree.fdDir() / "LASTCALL.FD", Bytes(224, 0));
  // The MSGID serial file there already, its serial 1 in both slots: the
  // work file is what meets the full disk.
  const Bytes serial = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  writeFile(tree.fdDir() / "PAGELET.MID", serial);
  fillDisk();
  const Outcome full = run({"/M"});
  EXPECT_NE(full.exitCode, 0) << full.output;
  EXPECT_EQ(full.signal, 0);
  const std::vector<std::string> left = sortedNames(tree.netmailDir());
  EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"PAGELET.TMP"}) << left.size();
  expectFullDiskNamed(full, "PAGELET.TMP");
  std::printf("full disk: cover message ended with %d, %zu files left in the netmail directory\n",
              full.exitCode, sortedNames(tree.netmailDir()).size());

  freeDisk();
  const Outcome freed = run({"/M"});
  ASSERT_EQ(freed.exitCode, 0) << freed.output;
  EXPECT_NE(readBytes(tree.fdDir() / "PAGELET.MID"), serial) << "the next serial stored";
  EXPECT_EQ(sortedNames(tree.netmailDir()), std::vector<std::string>{"2.MSG"});
}

}  // namespace
}  // namespace pagelet::test
