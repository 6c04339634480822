// Many lines at once on one tree: eight tasks, and separately eight runs that
// share one TASK, start together round after round, now and then with their
// record files gone so that they create them together. Every run that exits
// 0 must have its history record, its whole log entry and its own message.
// And runs of one fax at once: eight started together on each new line, and
// one held inside the ledger's lock while another runs the same fax; each
// fax is announced once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"
#include "support/concat.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

constexpr int runsAtOnce = 8;
// Fewer under Wine, whose runs take longer to start; creation still comes
// round three times.
int rounds() {
  return onWindows() ? 12 : 40;
}
constexpr int recreateEvery = 5;  // every fifth round starts without record files

struct Mode {
  const char* name;
  bool sharedTask;  // all eight on TASK 1, else TASK 1 to 8
};

std::string taskOf(const Mode& mode, int run) {
  return mode.sharedTask ? "1" : std::to_string(run + 1);
}

// "R<round>-<run>": the remote ID that tells each run's output apart. Its
// duration is its own too, so that no run is another's duplicate.
FaxLine faxOf(int round, int run) {
  FaxLine line;
  line.remoteId = concat("R", std::to_string(round), "-", std::to_string(run));
  line.durationMinutes = std::to_string(10 + round);
  line.durationSeconds = std::to_string(10 + run);
  return line;
}

// The log's entries, each the text from its "\r\n----------  " on.
std::vector<std::string> logEntries(const std::string& log) {
  std::vector<std::string> entries;
  const std::string start = "\r\n----------  ";
  for (std::size_t at = log.find(start); at != std::string::npos;) {
    const std::size_t next = log.find(start, at + 1);
    entries.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return entries;
}

// A whole entry: its empty line and three more, the received line naming
// one remote ID.
std::string idOfWholeEntry(const std::string& entry) {
  const std::size_t id = entry.find("(ID: ");
  const std::size_t end = entry.find(")\r\n* ", id);
  const bool whole = entry.find("\r\n+ ") != std::string::npos && id != std::string::npos &&
                     end != std::string::npos && entry.size() > 6 &&
                     entry.compare(entry.size() - 8, 8, " bytes\r\n") == 0 &&
                     std::count(entry.begin(), entry.end(), '\n') == 4;
  if (!whole) {
    return {};
  }
  std::string text = entry.substr(id + 5, end - id - 5);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string idOfWholeMessage(const Bytes& message) {
  const std::string text(message.begin(), message.end());
  const std::string label = "Remote ID: ";
  const std::size_t at = text.find(label);
  const std::string tail = "--- Pagelet+ (Fax cover message)\r";
  if (message.size() < 190 + tail.size() || at == std::string::npos ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return {};
  }
  std::string id = text.substr(at + label.size(), text.find('\r', at) - at - label.size());
  return id.substr(0, id.find_last_not_of(' ') + 1);
}

class ManyLinesAtOnce : public ::testing::TestWithParam<Mode> {};

TEST_P(ManyLinesAtOnce, NothingLostNothingOverwritten) {
  const Mode mode = GetParam();
  FrontDoorTree tree;
  std::map<std::string, std::set<std::string>> expectedHistory;  // task -> IDs since creation
  std::set<std::string> exitedZero;
  std::vector<std::string> problems;
  int runs = 0;

  for (int round = 0; round < rounds(); ++round) {
    if (round % recreateEvery == 0) {
      for (int run = 0; run < runsAtOnce; ++run) {
        const std::string task = taskOf(mode, run);
        fs::remove(tree.fdDir() / ("INB" + task + ".HIS"));
        fs::remove(tree.fdDir() / ("LASTC" + task + ".FD"));
        expectedHistory[task].clear();
      }
    }
    std::vector<std::unique_ptr<RunningPagelet>> started;
    for (int run = 0; run < runsAtOnce; ++run) {
      const fs::path logDir = tree.root() / "logs" / std::to_string(run);
      fs::create_directories(logDir);
      writeFile(logDir / "FAXIN.LOG", faxLogLine(faxOf(round, run)) + "\r\n");
      FaultedRunOptions options = runOn(tree.root(), {"/I", "/L", "/C", "/M"}, taskOf(mode, run));
      options.injector = false;
      options.faxLogDir = logDir;
      started.push_back(std::make_unique<RunningPagelet>(options));
    }
    for (int run = 0; run < runsAtOnce; ++run) {
      const Outcome outcome = started[static_cast<std::size_t>(run)]->finish();
      ++runs;
      const std::string id = faxOf(round, run).remoteId;
      if (outcome.exitCode == 0) {
        exitedZero.insert(id);
        expectedHistory[taskOf(mode, run)].insert(id);
      } else {
        problems.push_back(id + " ended with " + std::to_string(outcome.exitCode) + ": " +
                           outcome.output);
      }
    }

    // Each task's history: the zero header, then each run's record once.
    for (const auto& [task, ids] : expectedHistory) {
      const fs::path path = tree.fdDir() / ("INB" + task + ".HIS");
      const Bytes history = fs::exists(path) ? readBytes(path) : Bytes{};
      const bool headerZero =
          history.size() >= 102 && std::all_of(history.begin(), history.begin() + 102,
                                               [](std::uint8_t b) { return b == 0; });
      if (!headerZero || history.size() % 102 != 0) {
        problems.push_back("round " + std::to_string(round) + ": INB" + task +
                           ".HIS has no zero header or a torn record");
      }
      std::vector<std::string> found = historyRemoteIds(history);
      std::sort(found.begin(), found.end());
      if (found != std::vector<std::string>(ids.begin(), ids.end())) {
        problems.push_back("round " + std::to_string(round) + ": INB" + task + ".HIS holds " +
                           std::to_string(found.size()) + " records for " +
                           std::to_string(ids.size()) + " runs");
      }
      const fs::path lastCall = tree.fdDir() / ("LASTC" + task + ".FD");
      if (!ids.empty() && (!fs::exists(lastCall) || fs::file_size(lastCall) != 224)) {
        problems.push_back("LASTC" + task + ".FD is not one whole record");
      }
    }
  }

  // The log and the netmail directory were never emptied: every run's entry
  // and message from all rounds, once each, whole.
  std::multiset<std::string> logged;
  for (const std::string& entry : logEntries(readText(tree.fdDir() / "FD.LOG"))) {
    logged.insert(idOfWholeEntry(entry));
  }
  std::multiset<std::string> filed;
  for (const auto& entry : fs::directory_iterator(tree.netmailDir())) {
    if (!isMessageName(entry.path().filename().string())) {
      problems.push_back("work file " + entry.path().filename().string() + " left");
      continue;
    }
    filed.insert(idOfWholeMessage(readBytes(entry.path())));
  }
  const std::multiset<std::string> expected(exitedZero.begin(), exitedZero.end());
  if (logged != expected) {
    problems.push_back(std::to_string(logged.size()) + " whole log entries for " +
                       std::to_string(expected.size()) + " runs");
  }
  if (filed != expected) {
    problems.push_back(std::to_string(filed.size()) + " whole messages for " +
                       std::to_string(expected.size()) + " runs");
  }

  std::printf("%s: %d runs in %d rounds of %d at once, %zu exited 0, %zu problems\n", mode.name,
              runs, rounds(), runsAtOnce, exitedZero.size(), problems.size());
  for (std::size_t i = 0; i < problems.size() && i < 20; ++i) {
    ADD_FAILURE() << problems[i];
  }
  EXPECT_EQ(exitedZero.size(), static_cast<std::size_t>(runs)) << "every run finishes";
  EXPECT_TRUE(problems.empty());
}

INSTANTIATE_TEST_SUITE_P(OnOneTree, ManyLinesAtOnce,
                         ::testing::Values(Mode{"EightTasks", false}, Mode{"OneTaskShared", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The announcements of one fax in the tree: its history records, its whole
// log entries and its whole messages.
struct Count {
  long records = 0;
  long entries = 0;
  long messages = 0;
};
Count announcementsOf(const FrontDoorTree& tree, const std::string& history,
                      const std::string& id) {
  Count count;
  const fs::path historyPath = tree.fdDir() / history;
  if (fs::exists(historyPath)) {
    const std::vector<std::string> ids = historyRemoteIds(readBytes(historyPath));
    count.records = std::count(ids.begin(), ids.end(), id);
  }
  if (fs::exists(tree.fdDir() / "FD.LOG")) {
    for (const std::string& entry : logEntries(readText(tree.fdDir() / "FD.LOG"))) {
      count.entries += idOfWholeEntry(entry) == id ? 1 : 0;
    }
  }
  for (const auto& entry : fs::directory_iterator(tree.netmailDir())) {
    if (isMessageName(entry.path().filename().string())) {
      count.messages += idOfWholeMessage(readBytes(entry.path())) == id ? 1 : 0;
    }
  }
  return count;
}

std::string describe(const Count& count) {
  return std::to_string(count.records) + " records, " + std::to_string(count.entries) +
         " log entries, " + std::to_string(count.messages) + " messages";
}

// Fewer rounds under Wine, whose runs start slowly.
int sameFaxRounds() {
  return onWindows() ? 20 : 100;
}

// Eight runs of one line at once, on each new fax: one announces it, in
// every output once, the others find it announced (10); every fifth round
// they make the ledger together.
TEST(OneFaxAtOnce, EightRunsOfEachNewLineAnnounceItOnce) {
  FrontDoorTree tree;
  std::vector<std::string> problems;
  long announced = 0;
  long restarted = 0;
  for (int round = 0; round < sameFaxRounds(); ++round) {
    if (round % recreateEvery == 0) {
      // Deleted, the ledger is made again by the eight at once.
      fs::remove(tree.fdDir() / "PAGELET.LDG");
    }
    const FaxLine fax = faxOf(round, 0);
    tree.writeFaxLog({faxLogLine(fax)});
    std::vector<std::unique_ptr<RunningPagelet>> started;
    for (int run = 0; run < runsAtOnce; ++run) {
      FaultedRunOptions options = runOn(tree.root(), {"/I", "/L", "/C", "/M"}, "1");
      options.injector = false;
      started.push_back(std::make_unique<RunningPagelet>(options));
    }
    std::map<int, int> exits;
    for (const auto& run : started) {
      Outcome outcome = run->finish();
      // Under Wine a process now and then never starts: exit 1 with not even
      // the banner, which the program writes before anything else. It did
      // nothing, and is started again.
      if (onWindows() && outcome.exitCode != 0 && outcome.output.empty()) {
        FaultedRunOptions again = runOn(tree.root(), {"/I", "/L", "/C", "/M"}, "1");
        again.injector = false;
        outcome = runFaulted(again);
        ++restarted;
      }
      ++exits[outcome.exitCode];
      if (outcome.exitCode != 0 && outcome.exitCode != 10) {
        problems.push_back(fax.remoteId + ": a run ended with " + std::to_string(outcome.exitCode) +
                           ": " + outcome.output);
      }
    }
    announced += exits[0];
    const Count count = announcementsOf(tree, "INB1.HIS", fax.remoteId);
    if (exits[0] != 1 || exits[10] != runsAtOnce - 1 || count.records != 1 || count.entries != 1 ||
        count.messages != 1) {
      problems.push_back(fax.remoteId + ": " + std::to_string(exits[0]) + " runs exited 0, " +
                         std::to_string(exits[10]) + " with 10; " + describe(count));
    }
  }
  std::printf(
      "%d rounds of %d runs at once on one new line: %ld announced, %zu problems, %ld "
      "never started by Wine and run again\n",
      sameFaxRounds(), runsAtOnce, announced, problems.size(), restarted);
  for (std::size_t i = 0; i < problems.size() && i < 20; ++i) {
    ADD_FAILURE() << problems[i];
  }
  EXPECT_TRUE(problems.empty());
}

// A run stopped inside the ledger's lock (at its history write, past the
// duplicate check) while another run of the same fax, of its task or of
// another, starts: the second waits for the lock, then finds the fax
// announced.
TEST(OneFaxAtOnce, ARunHeldInTheLockLeavesTheFaxToItself) {
  if (onWindows()) {
    GTEST_SKIP() << injectorIsNativeOnly;
  }
  for (const std::string secondTask : {"1", "2"}) {
    SCOPED_TRACE("second run's TASK " + secondTask);
    FrontDoorTree tree;
    FaultedRunOptions held = runOn(tree.root(), {"/I", "/L", "/C", "/M"}, "1");
    held.fault.mode = "stop";
    held.fault.at = 1;
    held.fault.writesOnly = true;
    held.fault.pathFilter = "INB1.HIS";
    RunningPagelet first(held);
    ASSERT_TRUE(first.waitUntilStopped());

    FaultedRunOptions options = runOn(tree.root(), {"/I", "/L", "/C", "/M"}, secondTask);
    options.injector = false;
    RunningPagelet second(options);
    // Time for the second run to reach the lock, or to go past it wrongly.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(second.hasEnded()) << "the second run did not wait for the lock";
    first.resume();
    const Outcome firstOutcome = first.finish();
    const Outcome secondOutcome = second.finish();
    EXPECT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
    EXPECT_EQ(secondOutcome.exitCode, 10) << secondOutcome.output;
    const std::string id = FaxLine{}.remoteId;
    const Count count = announcementsOf(tree, "INB1.HIS", id);
    EXPECT_EQ(count.records, 1) << describe(count);
    EXPECT_EQ(count.entries, 1) << describe(count);
    EXPECT_EQ(count.messages, 1) << describe(count);
    EXPECT_EQ(announcementsOf(tree, "INB2.HIS", id).records, 0);
  }
}

}  // namespace
}  // namespace pagelet::test
