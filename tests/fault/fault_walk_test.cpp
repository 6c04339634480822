// Walks a fault over every file system call of a typical run: each call in
// turn fails with ENOSPC or EIO, or the run is killed there, and each write in
// turn is cut short on a disk that is then full, or torn by an I/O error
// half way. After each faulted run the
// tree must be as before or hold exactly one new whole record, entry and
// message, and the next fax's run must finish what the faulted run began,
// then announce its own: each fax in each output exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/text_shape.h"
#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

const std::string task = "1";

FaxLine earlierFax() {
  FaxLine line;
  line.pages = "5";
  line.durationMinutes = "01";
  line.durationSeconds = "05";
  line.remoteId = "EARLIER";
  return line;
}

FaxLine followUpFax() {
  FaxLine line;
  line.pages = "7";
  line.durationMinutes = "03";
  line.durationSeconds = "40";
  line.remoteId = "FOLLOW UP";
  return line;
}

void writeFaxLog(const fs::path& root, const FaxLine& line) {
  writeFile(root / "c" / "BGFAX" / "FAXIN.LOG", faxLogLine(line) + "\r\n");
}

void copyTree(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive);
  }
}

template <typename T>
bool isOneOf(const std::optional<T>& value, const std::vector<std::optional<T>>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Names in C:\FD that are neither there before nor the run's own files.
std::vector<std::string> strayNames(const TreeState& before, const TreeState& after) {
  std::vector<std::string> stray;
  for (const std::string& name : after.fdNames) {
    if (std::find(before.fdNames.begin(), before.fdNames.end(), name) == before.fdNames.end() &&
        name != "INB" + task + ".HIS" && name != "LASTC" + task + ".FD" && name != "FD.LOG" &&
        name != "PAGELET.LDG" && name != "PAGELET.MID") {
      stray.push_back(name);
    }
  }
  return stray;
}

const Bytes zeroHistory(102, 0);
const Bytes zeroLastCall(224, 0);

struct WalkCase {
  const char* name;
  bool laterRun;  // the files exist from an earlier run; else this run creates them
  bool deleteFaxLog;
};

std::vector<std::string> runArguments(const WalkCase& walk) {
  std::vector<std::string> args = {"/I", "/L", "/C", "/M"};
  if (walk.deleteFaxLog) {
    args.emplace_back("/D");
  }
  return args;
}

// The faulted run: an error exit that left every file as before or one whole
// step further, or exit 0 with every step done.
std::vector<std::string> checkFaultedRun(const WalkCase& walk, const TreeState& before,
                                         const TreeState& after, const Announcement& fax,
                                         const Outcome& outcome, const Call* faulted,
                                         const std::string& mode) {
  std::vector<std::string> problems;
  const bool killed = mode == "kill" && outcome.signal == SIGKILL;
  if (outcome.signal != 0 && !killed) {
    problems.push_back("ended by signal " + std::to_string(outcome.signal));
  }
  if (hasSanitizerReport(outcome.output)) {
    problems.push_back("sanitizer report: " + outcome.output);
  }
  // A short write whose rest fits (over the file's own bytes) is no failure.
  if (faulted != nullptr && mode != "kill" && mode != "short" && isWriteCall(faulted->name) &&
      outcome.exitCode == 0) {
    problems.push_back("exit 0 after a failed " + faulted->name);
  }

  const auto historyOk =
      before.history
          ? isOneOf(after.history, {before.history, *before.history + fax.historyRecord})
          : isOneOf(after.history, {std::nullopt, zeroHistory, zeroHistory + fax.historyRecord});
  if (!historyOk) {
    problems.push_back("history torn or lost: " +
                       std::to_string(after.history ? after.history->size() : 0) + " bytes");
  }
  const auto lastCallOk = before.lastCall
                              ? isOneOf(after.lastCall, {before.lastCall, fax.lastCall})
                              : isOneOf(after.lastCall, {std::nullopt, zeroLastCall, fax.lastCall});
  if (!lastCallOk) {
    problems.push_back("last-call record torn: " +
                       std::to_string(after.lastCall ? after.lastCall->size() : 0) + " bytes");
  }
  const std::string logBefore = before.log.value_or("");
  const auto logOk = before.log ? isOneOf(after.log, {before.log, logBefore + fax.logEntry})
                                : isOneOf(after.log, {std::nullopt, std::string(), fax.logEntry});
  if (!logOk) {
    problems.push_back("mailer log holds a partial entry: " + after.log.value_or("(none)"));
  }

  int messages = 0;
  for (const auto& [name, bytes] : after.netmail) {
    const auto old = before.netmail.find(name);
    if (old != before.netmail.end()) {
      if (old->second != bytes) {
        problems.push_back("existing " + name + " changed");
      }
    } else if (isMessageName(name)) {
      ++messages;
      if (withoutMsgidSerial(bytes) != withoutMsgidSerial(fax.message)) {
        problems.push_back("partial message " + name + " (" + std::to_string(bytes.size()) +
                           " bytes)");
      }
    } else if (outcome.exitCode == 0) {
      // A failed run keeps the work file its ledger entry names.
      problems.push_back("work file " + name + " left by a run that succeeded");
    }
  }
  if (messages > 1) {
    problems.push_back(std::to_string(messages) + " new messages");
  }
  if (!killed) {
    for (const std::string& name : strayNames(before, after)) {
      problems.push_back("stray file " + name + " in the FD directory");
    }
  }
  if (!walk.deleteFaxLog && !after.faxLog) {
    problems.push_back("fax log deleted without /D");
  }

  if (outcome.exitCode == 0) {
    const bool complete =
        after.history == before.history.value_or(zeroHistory) + fax.historyRecord &&
        after.log == logBefore + fax.logEntry && messages == 1 && after.lastCall == fax.lastCall &&
        after.faxLog != walk.deleteFaxLog;
    if (!complete) {
      problems.push_back("exit 0 with a step left undone");
    }
  }
  return problems;
}

// The run after it, with no fault: it finishes the faulted run's fax where
// that run had begun its outputs, then adds its own. Either way each fax is
// in every output exactly once, whole, and nothing of a work file is left.
std::vector<std::string> checkFollowUp(const WalkCase& walk, const TreeState& before,
                                       const TreeState& faulted, const TreeState& after,
                                       const Announcement& fax, const Announcement& next,
                                       const Outcome& outcome, bool killed) {
  std::vector<std::string> problems;
  if (outcome.exitCode != 0) {
    problems.push_back("the next run failed with " + std::to_string(outcome.exitCode) + ": " +
                       outcome.output);
    return problems;
  }
  const Bytes historyBefore = before.history.value_or(zeroHistory);
  const std::string logBefore = before.log.value_or("");
  const std::vector<std::string> added = newMessages(before, after);
  // Each message's MSGID serial is its own: compared without it.
  std::vector<Bytes> messages;
  for (const std::string& name : added) {
    messages.push_back(withoutMsgidSerial(after.netmail.at(name)));
  }
  const Bytes faxMessage = withoutMsgidSerial(fax.message);
  const Bytes nextMessage = withoutMsgidSerial(next.message);
  // The faulted run's fax is in every output or in none: it is in none only
  // where that run wrote nothing of it.
  const bool finished = after.history == historyBefore + fax.historyRecord + next.historyRecord;
  if (finished) {
    if (after.log != logBefore + fax.logEntry + next.logEntry) {
      problems.push_back("the log does not hold both entries once, in order");
    }
    if (messages.size() != 2 || std::count(messages.begin(), messages.end(), faxMessage) != 1 ||
        std::count(messages.begin(), messages.end(), nextMessage) != 1) {
      problems.push_back("not one whole message for each fax");
    }
  } else {
    if (after.history != historyBefore + next.historyRecord) {
      problems.push_back("the history holds neither both faxes nor the next one alone");
    }
    if (after.log != logBefore + next.logEntry) {
      problems.push_back("the log does not hold the next entry alone");
    }
    if (messages != std::vector<Bytes>{nextMessage}) {
      problems.push_back("not one whole message for the next fax alone");
    }
    if (faulted.history.value_or(zeroHistory) != historyBefore ||
        faulted.log.value_or("") != logBefore || !newMessages(before, faulted).empty()) {
      problems.push_back("the faulted run's fax is part made and was not finished");
    }
  }
  if (after.lastCall != next.lastCall) {
    problems.push_back("the next run's last-call record is wrong");
  }
  for (const auto& [name, bytes] : after.netmail) {
    if (!isMessageName(name)) {
      problems.push_back("work file " + name + " left after the next run");
    }
  }
  if (!killed && !strayNames(faulted, after).empty()) {
    problems.push_back("stray files in the FD directory after the next run");
  }
  if (after.faxLog == walk.deleteFaxLog) {
    problems.push_back("fax log not handled as /D says");
  }
  return problems;
}

struct Job {
  std::string mode;
  long at;
};

struct Tally {
  long tried = 0;
  long held = 0;
};

class FaultWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  void SetUp() override {
    if (onWindows()) {
      GTEST_SKIP() << injectorIsNativeOnly;
    }
  }
};

TEST_P(FaultWalk, EveryCallFailedOrKilledLeavesTheFilesWhole) {
  const WalkCase walk = GetParam();
  const std::vector<std::string> args = runArguments(walk);

  // The tree before the faulted run.
  FrontDoorTree baseline;
  if (walk.laterRun) {
    writeFaxLog(baseline.root(), earlierFax());
    FaultedRunOptions earlier = runOn(baseline.root(), args, task);
    earlier.args = {"/I", "/L", "/C", "/M"};
    earlier.injector = false;
    ASSERT_EQ(runFaulted(earlier).exitCode, 0);
    // The mailer's own part of the last-call record, which must survive.
    Bytes lastCall = readBytes(baseline.fdDir() / ("LASTC" + task + ".FD"));
    for (std::size_t i = 84; i < lastCall.size(); ++i) {
      lastCall[i] = static_cast<std::uint8_t>(i);
    }
    writeFile(baseline.fdDir() / ("LASTC" + task + ".FD"), lastCall);
  }
  writeFaxLog(baseline.root(), FaxLine{});
  const TreeState before = readTreeState(baseline.root(), task);

  // A clean run and the one after it give the bytes every step must write,
  // and the injector's list of the calls to walk over.
  ScratchDir reference;
  copyTree(baseline.root(), reference.path());
  FaultedRunOptions counting = runOn(reference.path(), args, task);
  counting.callLog = reference / "calls.log";
  ASSERT_EQ(runFaulted(counting).exitCode, 0);
  const TreeState afterFax = readTreeState(reference.path(), task);
  const Announcement fax = announcementBetween(before, afterFax);
  writeFaxLog(reference.path(), followUpFax());
  FaultedRunOptions followUp = runOn(reference.path(), args, task);
  followUp.injector = false;
  ASSERT_EQ(runFaulted(followUp).exitCode, 0);
  const Announcement next = announcementBetween(afterFax, readTreeState(reference.path(), task));

  const std::vector<Call> calls = readCallLog(counting.callLog);
  const long writes = std::count_if(calls.begin(), calls.end(), [](const Call& call) {
    return call.name == "write" || call.name == "pwrite";
  });
  ASSERT_GT(calls.size(), 20U);
  ASSERT_GT(writes, 3);

  // Every call; a sanitizer build, whose runs start slowly, may take every
  // n-th (PAGELET_WALK_EVERY), the writes always all.
  const char* every = std::getenv("PAGELET_WALK_EVERY");
  const long step = every != nullptr && std::atol(every) > 1 ? std::atol(every) : 1;
  std::vector<Job> jobs;
  for (const char* mode : {"enospc", "eio", "kill"}) {
    for (long at = 1; at <= static_cast<long>(calls.size()); at += step) {
      jobs.push_back({mode, at});
    }
  }
  for (const char* mode : {"short", "torn"}) {
    for (long at = 1; at <= writes; ++at) {
      jobs.push_back({mode, at});
    }
  }

  std::mutex lock;
  std::map<std::string, Tally> tallies;
  std::vector<std::string> failures;
  long killsSurvived = 0;
  std::atomic<std::size_t> nextJob{0};
  const auto worker = [&] {
    for (std::size_t index = nextJob++; index < jobs.size(); index = nextJob++) {
      const Job& job = jobs[index];
      ScratchDir dir;
      copyTree(baseline.root(), dir.path());
      FaultedRunOptions faultedRun = runOn(dir.path(), args, task);
      faultedRun.fault.mode = job.mode;
      faultedRun.fault.at = job.at;
      faultedRun.fault.writesOnly = job.mode == "short" || job.mode == "torn";
      faultedRun.callLog = dir / "calls.log";
      const Outcome outcome = runFaulted(faultedRun);
      const std::vector<Call> seen = readCallLog(faultedRun.callLog);
      const auto hit =
          std::find_if(seen.begin(), seen.end(), [](const Call& call) { return call.faulted; });
      const Call* faulted = hit == seen.end() ? nullptr : &*hit;
      const TreeState afterFault = readTreeState(dir.path(), task);
      std::vector<std::string> problems =
          checkFaultedRun(walk, before, afterFault, fax, outcome, faulted, job.mode);

      writeFaxLog(dir.path(), followUpFax());
      FaultedRunOptions nextRun = runOn(dir.path(), args, task);
      nextRun.injector = false;
      const Outcome nextOutcome = runFaulted(nextRun);
      const bool killed = outcome.signal == SIGKILL;
      for (std::string& problem :
           checkFollowUp(walk, before, afterFault, readTreeState(dir.path(), task), fax, next,
                         nextOutcome, killed)) {
        problems.push_back(std::move(problem));
      }

      const std::lock_guard<std::mutex> guard(lock);
      Tally& tally = tallies[job.mode];
      ++tally.tried;
      if (problems.empty()) {
        ++tally.held;
        killsSurvived += killed ? 1 : 0;
      } else {
        std::string where = job.mode + " at call " + std::to_string(job.at);
        if (faulted != nullptr) {
          where += " (" + faulted->name + " " + faulted->path + ")";
        }
        for (const std::string& problem : problems) {
          failures.push_back(where + ": " + problem);
        }
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(2U, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(worker);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  long tried = 0;
  long held = 0;
  std::printf("fault walk %s: %zu calls, %ld writes in the run%s\n", walk.name, calls.size(),
              writes, step > 1 ? (", every " + std::to_string(step) + "th call").c_str() : "");
  for (const auto& [mode, tally] : tallies) {
    std::printf("  %-6s %5ld faults tried, %5ld held\n", mode.c_str(), tally.tried, tally.held);
    tried += tally.tried;
    held += tally.held;
  }
  std::printf("  total  %5ld faults tried, %5ld held, %ld kills survived\n", tried, held,
              killsSurvived);
  for (std::size_t i = 0; i < failures.size() && i < 40; ++i) {
    ADD_FAILURE() << failures[i];
  }
  EXPECT_EQ(failures.size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(TypicalRuns, FaultWalk,
                         ::testing::Values(WalkCase{"FirstRun", false, false},
                                           WalkCase{"FirstRunDeletingTheLog", false, true},
                                           WalkCase{"LaterRun", true, false},
                                           WalkCase{"LaterRunDeletingTheLog", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagelet::test
