// A run that fails part way, where no check could have seen it coming,
// names what it made and that the next run makes the rest; the same command
// again leaves every output exactly once. A dry run makes no call that changes
// the disk, on a whole tree and across the failures a run foresees.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "e2e/failure_table.h"
#include "fault/faulted_run.h"
#include "platform/platform.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> batchLine = {"/I", "/L", "/M", "/C", "/FC:\\BGFAX"};

// What an unfaulted run of `args` leaves in a prepared tree.
Outputs referenceOutputs(const std::vector<std::string>& args) {
  FrontDoorTree reference;
  prepareTree(reference);
  FaultedRunOptions clean = runOn(reference.root(), args);
  clean.injector = false;
  const Outcome outcome = runFaulted(clean);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  return outputsOf(reference);
}

const std::string nextRun = " (the same command again, or the next fax's run)";

struct Interruption {
  const char* name;
  std::string failingFile;  // the first write to it fails with an I/O error
  std::vector<std::string> args;
  std::string line;  // on standard error, after "pagelet: "
};

class UnfinishedRun : public ::testing::TestWithParam<Interruption> {
 protected:
  void SetUp() override {
    if (onWindows()) {
      GTEST_SKIP() << injectorIsNativeOnly;
    }
  }
};

TEST_P(UnfinishedRun, NamesTheCommandThatFinishesIt) {
  const Interruption& cut = GetParam();
  FrontDoorTree tree;
  prepareTree(tree);
  FaultedRunOptions faulted = runOn(tree.root(), cut.args);
  faulted.fault.mode = "eio";
  faulted.fault.at = 1;
  faulted.fault.writesOnly = true;
  faulted.fault.pathFilter = cut.failingFile;
  const Outcome outcome = runFaulted(faulted);
  EXPECT_EQ(outcome.exitCode, 31) << outcome.output;  // General failure, from EIO
  EXPECT_NE(outcome.output.find("\npagelet: " + cut.line + "\n"), std::string::npos)
      << outcome.output;

  // --status with the same command line says what is left, and changes nothing.
  std::vector<std::string> statusArgs = cut.args;
  statusArgs.emplace_back("--status");
  FaultedRunOptions look = runOn(tree.root(), statusArgs);
  look.fault.writesOnly = true;
  look.callLog = tree.root() / "status.calls";
  const TreeSnapshot beforeLook = snapshotOf(tree.root());
  const Outcome looked = runFaulted(look);
  for (const Call& call : readCallLog(look.callLog)) {
    ADD_FAILURE() << "--status made a call that writes: " << call.name << " " << call.path;
  }
  fs::remove(look.callLog);
  EXPECT_EQ(looked.exitCode, 7) << looked.output;
  EXPECT_NE(looked.output.find("Unfinished: the fax '10-15 09:23 FAX0001.FAX' lacks "),
            std::string::npos)
      << looked.output;
  EXPECT_EQ(snapshotOf(tree.root()), beforeLook);

  // No command to type: the same command again finishes the fax, once.
  FaultedRunOptions again = runOn(tree.root(), cut.args);
  again.injector = false;
  const Outcome finished = runFaulted(again);
  EXPECT_EQ(finished.exitCode, 0) << finished.output;
  EXPECT_NE(finished.output.find("Finished Fax inbound call 10-15 09:23 FAX0001.FAX that an "
                                 "earlier run left unfinished.\n"),
            std::string::npos)
      << finished.output;
  EXPECT_EQ(finished.output.find("Added Fax"), std::string::npos) << "announced once";
  EXPECT_EQ(outputsOf(tree), referenceOutputs(cut.args)) << "every output exactly once";
}

INSTANTIATE_TEST_SUITE_P(
    FirstWriteFails, UnfinishedRun,
    ::testing::Values(
        Interruption{"History", "INBOUND.HIS", batchLine,
                     "the fax is not announced yet; the next run makes the history record, the "
                     "log entry, the message and the last call" +
                         nextRun},
        Interruption{"MailerLog", "FD.LOG", batchLine,
                     "the fax is in the inbound history; the next run makes the log entry, the "
                     "message and the last call" +
                         nextRun},
        Interruption{"Message", "NETMAIL", batchLine,
                     "the fax is in the inbound history and the log; the next run makes the "
                     "message and the last call" +
                         nextRun},
        Interruption{"LastCall",
                     "LASTCALL.FD",
                     {"/L", "/M", "/C"},
                     "the fax is in the log and a netmail message; the next run makes the last "
                     "call" +
                         nextRun},
        // The log is erased once all its faxes are announced: after the last call.
        Interruption{
            "LastCallBeforeTheLogIsErased",
            "LASTCALL.FD",
            {"/I", "/D", "/C"},
            "the fax is in the inbound history; the next run makes the last call" + nextRun}),
    [](const auto& info) { return std::string(info.param.name); });

class DryRunCalls : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (onWindows()) {
      GTEST_SKIP() << injectorIsNativeOnly;
    }
  }
};

// The dry run ends as the real run does, with no call that changes the disk.
TEST_P(DryRunCalls, ChangeNothingAndEndAsTheRunDoes) {
  std::vector<std::string> args = batchLine;
  args.emplace_back("/D");
  FrontDoorTree tree;
  prepareTree(tree);
  if (GetParam() != "Whole") {
    const ForeseenFailure& failure = foreseenFailure(GetParam());
    if (const std::string why = failure.unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    failure.breakTree(tree);
    args = failure.args;
  }
  args.emplace_back("--dry-run");
  FaultedRunOptions dry = runOn(tree.root(), args);
  dry.callLog = tree.root() / "dry.calls";
  const Outcome dryOutcome = runFaulted(dry);
  const std::vector<Call> calls = readCallLog(dry.callLog);
  EXPECT_FALSE(calls.empty()) << "the injector saw nothing";
  for (const Call& call : calls) {
    EXPECT_FALSE(isMutatingCall(call.name)) << call.name << " " << call.path;
  }
  fs::remove(dry.callLog);

  args.pop_back();
  FaultedRunOptions real = runOn(tree.root(), args);
  real.injector = false;
  EXPECT_EQ(dryOutcome.exitCode, runFaulted(real).exitCode) << dryOutcome.output;
}

std::vector<std::string> dryRunCases() {
  std::vector<std::string> names = {"Whole"};
  for (const std::string& name : foreseenFailureNames()) {
    names.push_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Table, DryRunCalls, ::testing::ValuesIn(dryRunCases()),
                         [](const auto& info) { return info.param; });

// What the checks before the first write made sure of is what is written:
// the history, the last-call file and a log that exists are each opened once,
// for the check and the write alike, and SETUP.FD once for both writers.
TEST(ChecksAndWrites, GoThroughOneOpeningOfEachFile) {
  if (onWindows()) {
    GTEST_SKIP() << injectorIsNativeOnly;
  }
  FrontDoorTree tree;
  prepareTree(tree);
  FaultedRunOptions first = runOn(tree.root(), batchLine);
  first.injector = false;
  ASSERT_EQ(runFaulted(first).exitCode, 0);  // the log exists from here on

  std::vector<std::string> again = batchLine;
  again.emplace_back("/\\");
  FaultedRunOptions later = runOn(tree.root(), again);
  later.callLog = tree.root() / "later.calls";
  const Outcome outcome = runFaulted(later);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  std::map<std::string, int> openings;
  for (const Call& call : readCallLog(later.callLog)) {
    if (call.name == "open" || call.name == "create") {
      ++openings[fs::path(call.path).filename().string()];
    }
  }
  for (const char* name : {"INBOUND.HIS", "LASTCALL.FD", "FD.LOG", "SETUP.FD"}) {
    EXPECT_EQ(openings[name], 1) << name;
  }
}

// A log that another holds locked (a run of another FrontDoor directory
// that shares it, here the test itself) ends the run at the check, before
// the first write; once it is let go, the same command announces the fax in
// full.
TEST(LockedMailerLog, StopsBeforeTheFirstWrite) {
  if (onWindows()) {
    GTEST_SKIP() << injectorIsNativeOnly;
  }
  FrontDoorTree tree;
  prepareTree(tree);
  writeFile(tree.fdDir() / "FD.LOG", "");
  std::optional<platform::File> holding(std::in_place);
  ASSERT_EQ(holding->open((tree.fdDir() / "FD.LOG").string(), platform::OpenMode::append), 0);
  ASSERT_EQ(holding->lock(), 0);

  const TreeSnapshot before = snapshotOf(tree.root());
  FaultedRunOptions blocked = runOn(tree.root(), batchLine);
  blocked.injector = false;
  const Outcome refused = runFaulted(blocked);
  EXPECT_EQ(refused.exitCode, 33) << refused.output;
  EXPECT_NE(refused.output.find("Runtime error 33 (Lock violation) on C:\\FD\\FD.LOG\n"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.output.find("Added"), std::string::npos);
  EXPECT_EQ(snapshotOf(tree.root()), before);

  holding.reset();
  const Outcome retry = runFaulted(blocked);
  EXPECT_EQ(retry.exitCode, 0) << retry.output;
  EXPECT_EQ(outputsOf(tree), referenceOutputs(batchLine));
}

}  // namespace
}  // namespace pagelet::test
