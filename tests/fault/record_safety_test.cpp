// The mailer's files under faults and interleavings that a test can place
// exactly: a run stopped at a chosen call while another run (or the mailer)
// works on the same file, a run killed or cut short at one write.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

FaxLine faxFrom(const std::string& remoteId, const std::string& seconds) {
  FaxLine line;
  line.remoteId = remoteId;
  line.durationSeconds = seconds;  // a duration of its own: no run is another's duplicate
  return line;
}

void writeFaxLog(const FrontDoorTree& tree, const FaxLine& line) {
  tree.writeFaxLog({faxLogLine(line)});
}

bool headerIsZero(const Bytes& history) {
  return history.size() >= 102 &&
         std::all_of(history.begin(), history.begin() + 102, [](std::uint8_t b) { return b == 0; });
}

// Stops at the first write that the injector counts for `pathFilter`.
FaultedRunOptions stoppedAtFirstWrite(const FrontDoorTree& tree, std::vector<std::string> args,
                                      const std::string& pathFilter) {
  FaultedRunOptions options = runOn(tree.root(), std::move(args), "1");
  options.fault.mode = "stop";
  options.fault.at = 1;
  options.fault.writesOnly = true;
  options.fault.pathFilter = pathFilter;
  return options;
}

// The number, among the calls counted for `pathFilter`, of the first `name`
// call that an unfaulted run of `args` makes; 0 when it makes none. The run
// is done on a copy of the tree, which stays as it was.
long firstCall(const FrontDoorTree& tree, const std::vector<std::string>& args,
               const std::string& task, const std::string& pathFilter, const std::string& name) {
  ScratchDir copy;
  for (const auto& entry : fs::directory_iterator(tree.root())) {
    fs::copy(entry.path(), copy.path() / entry.path().filename(), fs::copy_options::recursive);
  }
  const std::string relative = fs::relative(pathFilter, tree.root()).string();
  FaultedRunOptions counting = runOn(copy.path(), args, task);
  counting.fault.pathFilter = (fs::canonical(copy.path()) / relative).string();
  counting.callLog = copy / "count.calls";
  (void)runFaulted(counting);
  for (const Call& call : readCallLog(counting.callLog)) {
    if (call.name == name) {
      return call.number;
    }
  }
  return 0;
}

class RecordSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (onWindows()) {
      GTEST_SKIP() << injectorIsNativeOnly;
    }
  }

  FrontDoorTree tree;
  fs::path history() const { return tree.fdDir() / "INB1.HIS"; }
  fs::path lastCall() const { return tree.fdDir() / "LASTC1.FD"; }
};

// Two runs of one line meet while the history file is being created: the
// second waits for the first's hold on the ledger, and both records are kept.
TEST_F(RecordSafety, RunsCreatingTheHistoryAtOnceLoseNoRecord) {
  writeFile(lastCall(), Bytes(224, 0));
  writeFaxLog(tree, faxFrom("FIRST", "01"));
  RunningPagelet first(stoppedAtFirstWrite(tree, {"/I"}, history().string()));
  ASSERT_TRUE(first.waitUntilStopped()) << "the first run never created the history";

  writeFaxLog(tree, faxFrom("SECOND", "02"));
  FaultedRunOptions second = runOn(tree.root(), {"/I"}, "1");
  second.injector = false;
  std::future<Outcome> secondRun =
      std::async(std::launch::async, [&] { return runFaulted(second); });
  first.resume();
  const Outcome firstOutcome = first.finish();
  const Outcome secondOutcome = secondRun.get();

  // Where the first run found the second fax as it looked again, the second
  // run finds nothing new.
  ASSERT_TRUE(secondOutcome.exitCode == 0 || secondOutcome.exitCode == 10) << secondOutcome.output;
  ASSERT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
  const Bytes file = readBytes(history());
  EXPECT_TRUE(headerIsZero(file));
  EXPECT_EQ(file.size(), 3U * 102);
  EXPECT_EQ(historyRemoteIds(file), (std::vector<std::string>{"FIRST", "SECOND"}));
}

// Two runs of one line append to one history at the same moment: the one
// that found the end first must not write over the other's record.
TEST_F(RecordSafety, RunsAppendingAtOnceLoseNoRecord) {
  writeFile(history(), Bytes(102, 0));
  writeFaxLog(tree, faxFrom("FIRST", "01"));
  RunningPagelet first(stoppedAtFirstWrite(tree, {"/I"}, "INB1.HIS"));
  ASSERT_TRUE(first.waitUntilStopped());

  writeFaxLog(tree, faxFrom("SECOND", "02"));
  FaultedRunOptions second = runOn(tree.root(), {"/I"}, "1");
  second.callLog = tree.root() / "second.calls";
  RunningPagelet secondRun(second);
  // The second run either finishes or waits for the first one's lock on the
  // ledger (or, where that takes no lock, on the history); either way the
  // first run goes on from here.
  const auto waitsForTheLock = [&] {
    for (const Call& call : readCallLog(second.callLog)) {
      if (call.name == "lock" &&
          (call.path == history().string() || fs::path(call.path).filename() == "PAGELET.LDG")) {
        return true;
      }
    }
    return false;
  };
  for (int i = 0; i < 6000 && !secondRun.hasEnded() && !waitsForTheLock(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  first.resume();
  const Outcome firstOutcome = first.finish();
  const Outcome secondOutcome = secondRun.finish();

  ASSERT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
  // The first run looks at the log again before it ends: where it found the
  // second fax there, it announced it, and the second run finds nothing new.
  ASSERT_TRUE(secondOutcome.exitCode == 0 || secondOutcome.exitCode == 10) << secondOutcome.output;
  const Bytes file = readBytes(history());
  EXPECT_EQ(file.size(), 3U * 102);
  std::vector<std::string> ids = historyRemoteIds(file);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"FIRST", "SECOND"}));
}

// The mailer changes its part of the last-call record (bytes 84 on) while a
// run rewrites the first part: the mailer's change stays.
TEST_F(RecordSafety, LastCallRewriteLeavesTheMailersPartAlone) {
  writeFile(lastCall(), Bytes(224, 0x11));
  RunningPagelet run(stoppedAtFirstWrite(tree, {"/C"}, "LASTC1.FD"));
  ASSERT_TRUE(run.waitUntilStopped());
  {
    const Bytes mailers(140, 0x77);
    const int fd = open(lastCall().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, mailers.data(), mailers.size(), 84), 140);
    close(fd);
  }
  run.resume();
  ASSERT_EQ(run.finish().exitCode, 0);
  const Bytes file = readBytes(lastCall());
  ASSERT_EQ(file.size(), 224U);
  EXPECT_EQ(Bytes(file.begin() + 84, file.end()), Bytes(140, 0x77));
  EXPECT_EQ(file[0], 27) << "the call summary is written";
}

// A run killed while creating a record file, or failing there: the next run
// finds no half-made file and writes its record after the zero header.
struct CreationFault {
  const char* name;
  const char* missing;  // the file to be created; the other one exists
  const char* present;
  std::size_t recordSize;
  const char* mode;
  bool writesOnly;  // fault the first write, else the first call at all
};

class RecordFileCreation : public RecordSafety,
                           public ::testing::WithParamInterface<CreationFault> {};

TEST_P(RecordFileCreation, LeavesNoHalfMadeFile) {
  const CreationFault fault = GetParam();
  writeFile(tree.fdDir() / fault.present, Bytes(fault.present[0] == 'I' ? 102 : 224, 0));
  // Every call on the new file's name or in its directory after the lookups:
  // the first write there is the zero record's.
  FaultedRunOptions faulted = runOn(tree.root(), {"/I", "/C"}, "1");
  faulted.fault.mode = fault.mode;
  faulted.fault.at = 1;
  faulted.fault.writesOnly = true;
  faulted.fault.pathFilter = (tree.fdDir() / fault.missing).string();
  const Outcome outcome = runFaulted(faulted);
  EXPECT_NE(outcome.exitCode, 0);
  const fs::path created = tree.fdDir() / fault.missing;
  if (fs::exists(created)) {
    EXPECT_EQ(readBytes(created), Bytes(fault.recordSize, 0)) << "only a whole file appears";
  }

  FaultedRunOptions next = runOn(tree.root(), {"/I", "/C"}, "1");
  next.injector = false;
  const Outcome nextOutcome = runFaulted(next);
  ASSERT_EQ(nextOutcome.exitCode, 0) << nextOutcome.output;
  const Bytes historyFile = readBytes(history());
  EXPECT_TRUE(headerIsZero(historyFile)) << "no fax in the header slot";
  EXPECT_EQ(historyFile.size(), 204U);
  EXPECT_EQ(fs::file_size(lastCall()), 224U);
  EXPECT_EQ(sortedNames(tree.fdDir()),
            (std::vector<std::string>{"FAX", "INB1.HIS", "LASTC1.FD", "NETMAIL", "PAGELET.LDG",
                                      "SETUP.FD"}));
}

INSTANTIATE_TEST_SUITE_P(
    KilledOrFailed, RecordFileCreation,
    ::testing::Values(
        CreationFault{"LastCallKilled", "LASTC1.FD", "INB1.HIS", 224, "kill", true},
        CreationFault{"LastCallDiskFull", "LASTC1.FD", "INB1.HIS", 224, "enospc", true},
        CreationFault{"HistoryKilled", "INB1.HIS", "LASTC1.FD", 102, "kill", true},
        CreationFault{"HistoryDiskFull", "INB1.HIS", "LASTC1.FD", 102, "enospc", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A lookup that fails for a moment must not make an existing record file
// look missing and have it created again over its records.
TEST_F(RecordSafety, FailedLookupDoesNotRecreateAnExistingFile) {
  const Bytes historyBefore = Bytes(102, 0) + Bytes(102, 0x42);
  const Bytes lastCallBefore(224, 0x33);
  writeFile(history(), historyBefore);
  writeFile(lastCall(), lastCallBefore);
  for (const fs::path& file : {lastCall(), history()}) {
    SCOPED_TRACE(file.filename().string());
    FaultedRunOptions faulted = runOn(tree.root(), {"/\\"}, "1");
    faulted.fault.mode = "eio";
    faulted.fault.pathFilter = file.string();
    faulted.fault.at = firstCall(tree, faulted.args, "1", file.string(), "lstat");
    ASSERT_GT(faulted.fault.at, 0);
    (void)runFaulted(faulted);
    EXPECT_EQ(readBytes(history()), historyBefore);
    EXPECT_EQ(readBytes(lastCall()), lastCallBefore);
  }
}

// A disk that fills during a write, or a write torn by an I/O error: the
// error ends the run, and the file is left as it was, so the next run
// appends after the last whole record or entry.
struct TornWrite {
  const char* name;
  std::vector<std::string> args;
  const char* file;
  const char* mode;  // short: the disk is full; torn: an I/O error half way
};

class FullDuringWrite : public RecordSafety, public ::testing::WithParamInterface<TornWrite> {};

TEST_P(FullDuringWrite, LeavesTheFileAsItWas) {
  const TornWrite torn = GetParam();
  writeFile(history(), Bytes(102, 0) + Bytes(102, 0x42));
  writeFile(lastCall(), Bytes(224, 0x33));
  writeFile(tree.fdDir() / "FD.LOG", "\r\n----------  an earlier entry\r\n");
  const fs::path file = tree.fdDir() / torn.file;
  const Bytes before = readBytes(file);

  FaultedRunOptions faulted = runOn(tree.root(), torn.args, "1");
  faulted.fault.mode = torn.mode;
  faulted.fault.at = 1;
  faulted.fault.writesOnly = true;
  faulted.fault.pathFilter = torn.file;
  const Outcome outcome = runFaulted(faulted);
  EXPECT_NE(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(readBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(CutShort, FullDuringWrite,
                         ::testing::Values(TornWrite{"History", {"/I"}, "INB1.HIS", "short"},
                                           TornWrite{"MailerLog", {"/L"}, "FD.LOG", "short"},
                                           TornWrite{"LastCall", {"/C"}, "LASTC1.FD", "torn"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An ordinary failure while the message is taken, written or filed ends the
// run with the I/O stop. Before the ledger names the work file (its lock) it
// goes with the run; once named, it stays and the next run files it, once.
class WorkFileAfterFailure : public RecordSafety,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkFileAfterFailure, IsRemovedOrFiledByTheNextRun) {
  FaultedRunOptions faulted = runOn(tree.root(), {"/M"});
  faulted.fault.mode = "eio";
  faulted.fault.pathFilter = tree.netmailDir().string();
  faulted.fault.at = firstCall(tree, faulted.args, "", faulted.fault.pathFilter, GetParam());
  ASSERT_GT(faulted.fault.at, 0) << "the run makes no " << GetParam() << " call";
  const Outcome outcome = runFaulted(faulted);
  EXPECT_NE(outcome.exitCode, 0);
  EXPECT_EQ(outcome.signal, 0);
  const bool named = std::string_view(GetParam()) != "flock";
  EXPECT_EQ(sortedNames(tree.netmailDir()),
            named ? std::vector<std::string>{"PAGELET.TMP"} : std::vector<std::string>{});

  FaultedRunOptions next = runOn(tree.root(), {"/M"});
  next.injector = false;
  const Outcome nextOutcome = runFaulted(next);
  EXPECT_EQ(nextOutcome.exitCode, 0) << nextOutcome.output;
  EXPECT_EQ(sortedNames(tree.netmailDir()), std::vector<std::string>{"2.MSG"});
}

INSTANTIATE_TEST_SUITE_P(FailingCall, WorkFileAfterFailure,
                         ::testing::Values("write", "fsync", "flock", "renameat2"));

// /D against the fax receiver: a fax it appends while the run takes the log
// aside is in the taken file, so the run announces it before the erase; no
// line is ever erased unannounced, and nothing is left behind.
TEST_F(RecordSafety, AFaxAppendedAsTheLogIsTakenIsAnnouncedBeforeTheErase) {
  writeFaxLog(tree, faxFrom("FIRST", "01"));
  // Stopped just before the rename.
  FaultedRunOptions taking = runOn(tree.root(), {"/I", "/D"}, "1");
  taking.fault.mode = "stop";
  taking.fault.pathFilter = tree.faxLogDir().string();
  taking.fault.at = firstCall(tree, taking.args, "1", taking.fault.pathFilter, "renameat2");
  ASSERT_GT(taking.fault.at, 0);
  RunningPagelet run(taking);
  ASSERT_TRUE(run.waitUntilStopped()) << "the run never took the log: " << run.finish().output;
  {
    std::ofstream receiver(tree.faxLog(), std::ios::binary | std::ios::app);
    receiver << faxLogLine(faxFrom("SECOND", "02")) << "\r\n";
  }
  run.resume();
  const Outcome outcome = run.finish();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(historyRemoteIds(readBytes(history())), (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_TRUE(fs::is_empty(tree.faxLogDir())) << "the log and its taken copy are erased";
}

}  // namespace
}  // namespace pagelet::test
