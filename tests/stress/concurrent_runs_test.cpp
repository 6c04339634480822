// Many lines at once on one tree: eight tasks, and separately eight runs that
// share one TASK, start together round after round, now and then with their
// record files gone so that they create them together. Every run that exits
// 0 must have its history record, its whole log entry and its own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "e2e/frontdoor_tree.h"
#include "fault/faulted_run.h"
#include "fault/tree_state.h"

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
  // Appended piece by piece: g++ 12 gives a false -Wrestrict on "R" + std::string at -O3.
  line.remoteId = "R";
  line.remoteId += std::to_string(round) + "-" + std::to_string(run);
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

}  // namespace
}  // namespace pagelet::test
