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
#include <set>
#include <thread>
#include <tuple>

#include "common/text_shape.h"
#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// Runs `worker` on as many threads as the machine has cores (two at least),
// each taking the next call to walk until none is left.
template <class Worker>
void onEveryCore(const Worker& worker) {
  std::vector<std::thread> threads;
  const unsigned count = std::max(2U, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(worker);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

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
  onEveryCore(worker);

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

// The order of syncs in one run's calls, which a kill cannot show but a
// machine crash would: no store to the ledger (a done mark) is made while a
// file written, or a directory changed by a rename, a link or an erase, is
// not yet synced, and no work file is filed unsynced. For a run that notes a
// fax (`notes`), the note is stored and synced before the first output is
// touched. A record file made empty (its header written to an unnamed file,
// whose calls carry the directory's path, then linked in) holds no fax and
// may come first; so may emptying a work file. The MSGID serial file is no
// output of a fax.
std::vector<std::string> syncOrderProblems(const std::vector<Call>& calls, bool notes) {
  std::vector<std::string> problems;
  const auto isWorkFile = [](const fs::path& path) {
    return path.parent_path().filename() == "NETMAIL" && !isMessageName(path.filename().string());
  };
  const auto isOutput = [](const fs::path& path) {
    const std::string name = path.filename().string();
    return name.rfind("INB", 0) == 0 || name.rfind("LASTC", 0) == 0 || name == "FD.LOG" ||
           name == "FAXIN.LOG" || path.parent_path().filename() == "NETMAIL";
  };
  std::set<std::string> unsynced;
  std::set<std::string> unsyncedWork;
  bool ledgerStored = false;
  bool noteSynced = false;
  bool outputTouched = false;
  for (const Call& call : calls) {
    const bool write = call.name == "write" || call.name == "pwrite" || call.name == "ftruncate";
    const bool sync = call.name == "fsync" || call.name == "fdatasync";
    const bool naming = call.name == "rename" || call.name == "renameat" ||
                        call.name == "renameat2" || call.name == "link" || call.name == "linkat" ||
                        call.name == "unlink" || call.name == "unlinkat";
    const fs::path path(call.path);
    const std::string where = "call " + std::to_string(call.number) + ": ";
    if (path.filename() == "PAGELET.MID") {
      continue;
    }
    if (path.filename() == "PAGELET.LDG" && write) {
      for (const std::string& dirty : unsynced) {
        problems.push_back(where + "the ledger is stored while " + dirty + " is not synced");
      }
      ledgerStored = true;
      continue;
    }
    if (path.filename() == "PAGELET.LDG" && sync) {
      noteSynced = noteSynced || ledgerStored;
      continue;
    }
    if (sync) {
      unsynced.erase(call.path);
      unsyncedWork.erase(call.path);
      continue;
    }
    if (!write && !naming) {
      continue;
    }
    if (write && isWorkFile(path)) {
      unsyncedWork.insert(call.path);
      continue;
    }
    if (naming && path.parent_path().filename() == "NETMAIL") {
      for (const std::string& dirty : unsyncedWork) {
        problems.push_back(where + "filed while " + dirty + " is not synced");
      }
    }
    const bool makesEmptyRecord = call.name == "link" || call.name == "linkat";
    if (notes && isOutput(path) && !makesEmptyRecord && !noteSynced) {
      problems.push_back(where + call.name + " " + call.path +
                         " before the fax is noted and synced in the ledger");
    }
    outputTouched = outputTouched || isOutput(path);
    unsynced.insert(write ? call.path : path.parent_path().string());
  }
  if (notes && !outputTouched) {
    problems.emplace_back("the run touched no output");
  }
  return problems;
}

const std::string finishedLine = "that an earlier run left unfinished.";
const std::string takenLogErased = "that an earlier run took aside.";

// Compares the outputs, messages without their MSGID serial.
std::vector<std::string> differences(const TreeState& want, const TreeState& got,
                                     const TreeState& before) {
  std::vector<std::string> problems;
  if (got.history != want.history) {
    problems.emplace_back("history differs");
  }
  if (got.lastCall != want.lastCall) {
    problems.emplace_back("last-call record differs");
  }
  if (got.log != want.log) {
    problems.push_back("mailer log differs: " + got.log.value_or("(none)"));
  }
  // The same messages, in any order. Compared for equality only: g++ 12
  // warns falsely of an over-read in the ordering of byte vectors at -O3.
  std::vector<Bytes> wantMessages;
  for (const std::string& name : newMessages(before, want)) {
    wantMessages.push_back(withoutMsgidSerial(want.netmail.at(name)));
  }
  std::vector<Bytes> gotMessages;
  for (const std::string& name : newMessages(before, got)) {
    gotMessages.push_back(withoutMsgidSerial(got.netmail.at(name)));
  }
  const bool sameMessages =
      gotMessages.size() == wantMessages.size() &&
      std::all_of(wantMessages.begin(), wantMessages.end(), [&](const Bytes& message) {
        return std::count(gotMessages.begin(), gotMessages.end(), message) ==
               std::count(wantMessages.begin(), wantMessages.end(), message);
      });
  if (!sameMessages) {
    problems.push_back(std::to_string(gotMessages.size()) + " new messages, not the " +
                       std::to_string(wantMessages.size()) + " of a clean run");
  }
  for (const auto& [name, bytes] : got.netmail) {
    if (!isMessageName(name)) {
      problems.push_back("work file " + name + " left");
    }
  }
  if (got.faxLog != want.faxLog) {
    problems.emplace_back("fax log not handled as /D says");
  }
  return problems;
}

bool outputsAsBefore(const TreeState& before, const TreeState& state) {
  return state.history.value_or(zeroHistory) == before.history.value_or(zeroHistory) &&
         state.log.value_or("") == before.log.value_or("") &&
         state.lastCall.value_or(zeroLastCall) == before.lastCall.value_or(zeroLastCall) &&
         newMessages(before, state).empty();
}

const std::string otherTask = "2";
const char* const deadClock = "1994-10-14 09:30:00";
const char* const laterClock = "1994-10-14 11:45:00";

class KillWalk : public FaultWalk {};

// A kill at every call, then in turn the same command again, and another
// task's run on the same FrontDoor directory and fax log: each finishes the
// dead run's fax where that run noted it, into the dead run's files, with
// its start date, and announces nothing twice.
TEST_P(KillWalk, TheSameCommandOrAnotherTaskFinishesTheFax) {
  const WalkCase walk = GetParam();
  const std::vector<std::string> args = runArguments(walk);
  // Each tree is made where it is used: the ledger names the fax log by
  // its path on the host, so a tree copied elsewhere is another fax log.
  const auto prepare = [&walk](const FrontDoorTree& tree) {
    const fs::path root = tree.root();
    if (walk.laterRun) {
      writeFaxLog(root, earlierFax());
      FaultedRunOptions earlier = runOn(root, {"/I", "/L", "/C", "/M"}, task);
      earlier.injector = false;
      EXPECT_EQ(runFaulted(earlier).exitCode, 0);
    }
    writeFaxLog(root, FaxLine{});
  };
  const FrontDoorTree baseline;
  prepare(baseline);
  const TreeState before = readTreeState(baseline.root(), task);
  const TreeState otherBefore = readTreeState(baseline.root(), otherTask);

  // Clean runs: this task's at the dead run's clock (counted), and this
  // task's and the other task's at the later clock.
  const auto cleanRun = [&](const std::string& runTask, const char* clock, bool count) {
    const FrontDoorTree tree;
    prepare(tree);
    FaultedRunOptions clean = runOn(tree.root(), args, runTask);
    clean.clock = clock;
    clean.injector = count;
    if (count) {
      clean.callLog = tree.root() / "calls.log";
    }
    const Outcome outcome = runFaulted(clean);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    std::vector<Call> calls = count ? readCallLog(clean.callLog) : std::vector<Call>{};
    return std::make_tuple(readTreeState(tree.root(), task), readTreeState(tree.root(), otherTask),
                           calls);
  };
  const TreeState dead = std::get<0>(cleanRun(task, deadClock, false));
  const std::vector<Call> calls = std::get<2>(cleanRun(task, deadClock, true));
  const TreeState fresh = std::get<0>(cleanRun(task, laterClock, false));
  const TreeState otherFresh = std::get<1>(cleanRun(otherTask, laterClock, false));
  ASSERT_GT(calls.size(), 20U);
  ASSERT_FALSE(differences(dead, fresh, before).empty()) << "the later clock shows in the outputs";
  for (const std::string& problem : syncOrderProblems(calls, true)) {
    ADD_FAILURE() << "clean run: " << problem;
  }

  struct Next {
    const char* name;
    std::string task;
  };
  const std::vector<Next> nexts = {{"the same command", task}, {"another task's run", otherTask}};
  std::mutex lock;
  std::vector<std::string> failures;
  std::map<std::string, long> finished;
  std::atomic<long> nextAt{1};
  const auto worker = [&] {
    for (long at = nextAt++; at <= static_cast<long>(calls.size()); at = nextAt++) {
      std::vector<std::string> problems;
      for (const Next& next : nexts) {
        const FrontDoorTree tree;
        prepare(tree);
        const fs::path dir = tree.root();
        FaultedRunOptions dying = runOn(dir, args, task);
        dying.fault.mode = "kill";
        dying.fault.at = at;
        const Outcome death = runFaulted(dying);
        const TreeState afterKill = readTreeState(dir, task);
        if (death.signal != SIGKILL) {
          problems.push_back("the run was not killed: " + death.output);
        }
        FaultedRunOptions again = runOn(dir, args, next.task);
        again.clock = laterClock;
        again.callLog = dir / "calls.log";
        const Outcome outcome = runFaulted(again);
        const std::string where = std::string(next.name) + ": ";
        if (outcome.exitCode != 0) {
          // Killed after its last mark, the dead run left nothing to do:
          // the fax is a duplicate now, or its log is erased.
          const bool nothingLeft = (outcome.exitCode == 10 || outcome.exitCode == 4) &&
                                   differences(dead, afterKill, before).empty() &&
                                   differences(dead, readTreeState(dir, task), before).empty();
          if (!nothingLeft) {
            problems.push_back(where + "exit " + std::to_string(outcome.exitCode) + ": " +
                               outcome.output);
          }
          continue;
        }
        const bool finishing = outcome.output.find(finishedLine) != std::string::npos;
        const bool added = outcome.output.find("Added") != std::string::npos;
        // Killed after its last fax and before the erase: the log it took
        // aside is erased, and nothing else is left.
        const bool erasedOnly = !finishing && !added &&
                                outcome.output.find(takenLogErased) != std::string::npos &&
                                differences(dead, readTreeState(dir, task), before).empty();
        if (erasedOnly) {
          continue;
        }
        if (finishing == added) {
          problems.push_back(where + "neither finished nor added, or both: " + outcome.output);
        }
        if (!finishing && !outputsAsBefore(before, afterKill)) {
          problems.emplace_back(where + "the dead run's fax was announced afresh");
        }
        const TreeState mine = readTreeState(dir, task);
        const TreeState other = readTreeState(dir, otherTask);
        // Finishing goes into the dead run's (this task's) files; a fresh
        // announcement into the files of the task that runs.
        std::vector<std::string> found;
        if (finishing) {
          found = differences(dead, mine, before);
          if (next.task != task &&
              (other.history.value_or(zeroHistory) != otherBefore.history.value_or(zeroHistory) ||
               other.lastCall.value_or(zeroLastCall) !=
                   otherBefore.lastCall.value_or(zeroLastCall))) {
            found.emplace_back("the finishing task made records of its own");
          }
        } else if (next.task == task) {
          found = differences(fresh, mine, before);
        } else {
          found = differences(otherFresh, other, otherBefore);
          if (mine.history.value_or(zeroHistory) != before.history.value_or(zeroHistory) ||
              mine.lastCall.value_or(zeroLastCall) != before.lastCall.value_or(zeroLastCall)) {
            found.emplace_back("the dead run's task's files changed");
          }
        }
        for (std::string& problem : found) {
          problems.push_back(where + problem);
        }
        // A run that announces afresh notes its fax; a finishing run works
        // from the dead run's note.
        for (std::string& problem : syncOrderProblems(readCallLog(again.callLog), added)) {
          problems.push_back(where + problem);
        }
        if (finishing) {
          const std::lock_guard<std::mutex> guard(lock);
          ++finished[next.name];
        }
      }
      const std::lock_guard<std::mutex> guard(lock);
      for (const std::string& problem : problems) {
        failures.push_back("kill at call " + std::to_string(at) + " (" +
                           calls[static_cast<std::size_t>(at - 1)].name + " " +
                           calls[static_cast<std::size_t>(at - 1)].path + "): " + problem);
      }
    }
  };
  onEveryCore(worker);
  std::printf("kill walk %s: %zu kills; finished by the same command %ld, by another task %ld\n",
              walk.name, calls.size(), finished["the same command"],
              finished["another task's run"]);
  for (std::size_t i = 0; i < failures.size() && i < 40; ++i) {
    ADD_FAILURE() << failures[i];
  }
  EXPECT_EQ(failures.size(), 0U);
  EXPECT_GT(finished["the same command"], 0) << "some kills came after the note";
}

INSTANTIATE_TEST_SUITE_P(TypicalRuns, KillWalk,
                         ::testing::Values(WalkCase{"FirstRun", false, false},
                                           WalkCase{"FirstRunDeletingTheLog", false, true},
                                           WalkCase{"LaterRun", true, false},
                                           WalkCase{"LaterRunDeletingTheLog", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagelet::test
