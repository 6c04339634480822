// The program killed at random moments, as a power cut or a unit's timeout
// would kill it, then the same command again: each fax is in every output
// exactly once. No injector: the real binary, and under Wine pagelet.exe
// with every process of its run killed (SIGKILL to the run's process
// group), while Wine's server stays up for the next run. The moments come
// from a fixed seed, spread from the program's first line over a little
// more than a clean run's work: the same spread of moments on every try.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "common/run_pagelet.h"
#include "fault/tree_state.h"
#include "fixtures/frontdoor_fixture.h"
#include "support/concat.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

constexpr int kills = 200;
constexpr unsigned seed = 22;
const std::string firstLine = "Pagelet+";

// Every case has a tree of its own on one drive C: (Wine's prefix has one
// set of drives for all runs at once): C:\T<n>\FD, C:\T<n>\BGFAX.
struct CaseTree {
  fs::path root;  // drive C:
  std::string name;
  bool deleteFaxLog = false;

  fs::path dir() const { return root / name; }
  fs::path fdDir() const { return dir() / "FD"; }
  std::string dosFd() const { return "C:\\" + name + "\\FD"; }

  void make() const {
    fs::create_directories(fdDir() / "NETMAIL");
    fs::create_directories(fdDir() / "FAX");
    fs::create_directories(dir() / "BGFAX");
    fs::create_directories(dir() / "WORK");
    SetupFields setup;
    setup.logFilePath = dosFd() + "\\FD.LOG";
    setup.inboundDir = dosFd() + "\\FAX\\";
    setup.netmailDir = dosFd() + "\\NETMAIL\\";
    writeSetupFile(fdDir() / "SETUP.FD", setup);
    writeFile(dir() / "BGFAX" / "FAXIN.LOG", faxLogLine(FaxLine{}) + "\r\n");
  }

  RunOptions options() const {
    RunOptions run;
    run.args = {"/I", "/L", "/C", "/M"};
    if (deleteFaxLog) {
      run.args.emplace_back("/D");
    }
    run.cwd = dir() / "WORK";
    run.env = {
        {"FD", dosFd()}, {"PATH", (dir() / "BGFAX").string()}, {"PAGELET_DRIVE_C", root.string()}};
    return run;
  }
};

// What is wrong with the tree after the run that followed the kill: one
// whole record, log entry and message of the fax, the last call, nothing
// half made, the fax log as /D says.
std::vector<std::string> problemsOf(const CaseTree& tree) {
  std::vector<std::string> problems;
  const std::string id = FaxLine{}.remoteId;
  const fs::path history = tree.fdDir() / "INBOUND.HIS";
  const Bytes records = fs::exists(history) ? readBytes(history) : Bytes{};
  const std::vector<std::string> ids = historyRemoteIds(records);
  if (records.size() != 204 || std::count(ids.begin(), ids.end(), id) != 1) {
    problems.push_back("history of " + std::to_string(records.size()) + " bytes");
  }
  const fs::path logPath = tree.fdDir() / "FD.LOG";
  const std::string log = fs::exists(logPath) ? readText(logPath) : std::string();
  const std::string entry = "(ID: " + id;
  if (log.find(entry) == std::string::npos || log.find(entry) != log.rfind(entry) ||
      log.size() < 8 || log.compare(log.size() - 8, 8, " bytes\r\n") != 0 ||
      std::count(log.begin(), log.end(), '\n') != 4) {
    problems.push_back("mailer log not one whole entry: " + log);
  }
  int messages = 0;
  for (const auto& file : fs::directory_iterator(tree.fdDir() / "NETMAIL")) {
    const std::string name = file.path().filename().string();
    if (!isMessageName(name)) {
      problems.push_back("work file " + name + " left");
      continue;
    }
    const Bytes message = readBytes(file.path());
    const std::string text(message.begin(), message.end());
    const std::string tail = "--- Pagelet+ (Fax cover message)\r";
    if (text.find("Remote ID: " + id) == std::string::npos || text.size() < tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
      problems.push_back("message " + name + " not whole");
    }
    ++messages;
  }
  if (messages != 1) {
    problems.push_back(std::to_string(messages) + " messages");
  }
  const fs::path lastCall = tree.fdDir() / "LASTCALL.FD";
  if (!fs::exists(lastCall) || fs::file_size(lastCall) != 224) {
    problems.emplace_back("no whole last-call record");
  }
  if (fs::exists(tree.dir() / "BGFAX" / "FAXIN.LOG") == tree.deleteFaxLog) {
    problems.emplace_back("fax log not handled as /D says");
  }
  return problems;
}

TEST(KilledAtRandom, TheSameCommandAgainLeavesEachOutputOnce) {
  ScratchDir drive;
  // How long a clean run works once its first line is out (before it,
  // the program has made no file call; under Wine, the loader is starting
  // it), so that the moments cover its work.
  // The shortest of three, the first of which may find Wine cold.
  auto length = std::chrono::microseconds::max();
  for (int timing = 0; timing < 3; ++timing) {
    const CaseTree reference{drive.path(), "REF" + std::to_string(timing)};
    reference.make();
    KillableRun timed(reference.options());
    ASSERT_TRUE(timed.waitForOutput(firstLine));
    const auto start = std::chrono::steady_clock::now();
    const RunResult clean = timed.finish();
    length = std::min(length, std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start));
    ASSERT_EQ(clean.exitCode, 0) << clean.output;
    ASSERT_TRUE(problemsOf(reference).empty());
  }

  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, length.count() * 3 / 2);
  std::vector<long> delays(kills);
  for (long& delay : delays) {
    delay = moment(random);
  }

  std::mutex lock;
  std::vector<std::string> failures;
  int endedFirst = 0;
  int finished = 0;
  std::atomic<int> next{0};
  const auto worker = [&] {
    for (int index = next++; index < kills; index = next++) {
      const std::string name = concat("T", std::to_string(index));
      CaseTree tree{drive.path(), name, index % 2 == 1};
      tree.make();
      std::vector<std::string> problems;
      bool ended = false;
      {
        KillableRun run(tree.options());
        (void)run.waitForOutput(firstLine);
        std::this_thread::sleep_for(
            std::chrono::microseconds(delays[static_cast<std::size_t>(index)]));
        if (!run.killAll()) {
          problems.emplace_back("a process of the killed run outlived SIGKILL");
        }
        const RunResult dead = run.finish();
        ended = dead.exitCode == 0;
        if (dead.exitCode > 0) {
          problems.push_back("the run ended with " + std::to_string(dead.exitCode) + ": " +
                             dead.output);
        }
      }
      const RunResult again = runPagelet(tree.options());
      // A run that was done, or killed after its last mark, leaves nothing
      // to do: the fax is a duplicate now (10), or its log is erased (4).
      const bool nothingLeft = again.exitCode == 10 || (tree.deleteFaxLog && again.exitCode == 4);
      if (again.exitCode != 0 && !nothingLeft) {
        problems.push_back("the same command again ended with " + std::to_string(again.exitCode) +
                           ": " + again.output + again.errors);
      }
      for (std::string& problem : problemsOf(tree)) {
        problems.push_back(std::move(problem));
      }
      const std::lock_guard<std::mutex> guard(lock);
      endedFirst += ended ? 1 : 0;
      finished += again.output.find("left unfinished") != std::string::npos ? 1 : 0;
      for (const std::string& problem : problems) {
        failures.push_back(tree.name + " (killed " +
                           std::to_string(delays[static_cast<std::size_t>(index)]) +
                           " us after its first line): " + problem);
      }
      fs::remove_all(tree.dir());
    }
  };
  // Each case has its own tree; under Wine fewer at once, each run being
  // a few processes of its own.
  const unsigned count = onWindows() ? 4U : 8U;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(worker);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::printf(
      "%d kills over %lld us of a clean run's work (seed %u): %d ended first, %d finished by "
      "the next run, %zu problems\n",
      kills, static_cast<long long>(length.count()), seed, endedFirst, finished, failures.size());
  for (std::size_t i = 0; i < failures.size() && i < 30; ++i) {
    ADD_FAILURE() << failures[i];
  }
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace pagelet::test
