// The ledger as a sysop meets it: one that a newer version wrote stops the
// run before anything is written, one that is damaged is kept aside and the
// run goes on, and runs started at the same moment announce a fax once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e/failure_table.h"
#include "e2e/frontdoor_tree.h"
#include "ledger/ledger_file.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> batchLine = {"/I", "/L", "/M", "/C"};

// The magic and a format number past the program's.
const std::string newerLedger = std::string("PAGELDG\x1A", 8) + std::string("\x09\x00", 2);

TEST(Ledger, OfANewerFormatStopsTheRunBeforeAnyWrite) {
  FrontDoorTree tree;
  writeFile(tree.fdDir() / "PAGELET.LDG", newerLedger);
  const TreeSnapshot before = snapshotOf(tree.root());
  const RunResult result = tree.run(batchLine);
  EXPECT_EQ(result.exitCode, 11) << result.output << result.errors;
  EXPECT_EQ(result.output, banner());
  EXPECT_NE(result.errors.find("newer than this program knows: nothing was written"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(snapshotOf(tree.root()), before);
  EXPECT_EQ(readText(tree.fdDir() / "PAGELET.LDG"), newerLedger);
}

TEST(Ledger, DamagedIsKeptAsideAndTheRunGoesOnAsAFirstRun) {
  FrontDoorTree tree;
  const std::string garbage(5000, 'g');
  writeFile(tree.fdDir() / "PAGELET.LDG", garbage);
  const RunResult result = tree.run(batchLine);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_NE(result.errors.find("was damaged: kept as"), std::string::npos) << result.errors;
  EXPECT_EQ(readText(tree.fdDir() / "PAGELET.BAD"), garbage) << "kept, never deleted";
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS").size(), 204U);
  // The fresh ledger knows the fax: the same line again is no new fax.
  EXPECT_EQ(tree.run(batchLine).exitCode, 10);
}

// Runs of one line started at the same moment: one announces the fax, in
// every output once; the others find it announced.
TEST(Ledger, RunsAtOnceAnnounceAFaxOnce) {
  FrontDoorTree tree;
  constexpr int runs = 8;
  std::vector<RunResult> results(runs);
  std::vector<std::thread> threads;
  for (int run = 0; run < runs; ++run) {
    threads.emplace_back([&, run] { results[run] = tree.run(batchLine); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Under Wine a process now and then never starts (exit 1, not even the
  // banner, which the program writes first): it did nothing; run it again.
  for (RunResult& result : results) {
    if (onWindows() && result.exitCode != 0 && result.output.empty()) {
      result = tree.run(batchLine);
    }
  }
  const auto exited = [&results](int code) {
    return std::count_if(results.begin(), results.end(),
                         [code](const RunResult& result) { return result.exitCode == code; });
  };
  EXPECT_EQ(exited(0), 1);
  EXPECT_EQ(exited(10), runs - 1);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS").size(), 204U);
  const std::string log = readText(tree.fdDir() / "FD.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '*'), 1) << log;
  EXPECT_EQ(sortedNames(tree.netmailDir()).size(), 1U);
}

// "/\\" announces the newest line again, on purpose, and says so.
TEST(Ledger, BackslashAnnouncesTheNewestLineAgainOnPurpose) {
  FrontDoorTree tree;
  ASSERT_EQ(tree.run(batchLine).exitCode, 0);
  EXPECT_EQ(tree.run(batchLine).exitCode, 10);
  const RunResult again = tree.run({"/\\", "/I"});
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_EQ(again.output, banner() + added);
  EXPECT_NE(again.errors.find("announces the newest line of the fax log again, on purpose"),
            std::string::npos)
      << again.errors;
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS").size(), 3U * 102);
}

// A run waiting for another's hold on the ledger ends at Ctrl-C, with 255.
TEST(Ledger, CtrlCEndsTheWaitForTheLedger) {
  if (onWindows()) {
    GTEST_SKIP() << "the hold is taken by this test's own process, whose locks Wine's do not meet";
  }
  FrontDoorTree tree;
  ASSERT_EQ(tree.run({"/\\"}).exitCode, 0);  // the ledger is there
  LedgerFile held;
  LedgerFile::Report report;
  ASSERT_EQ(held.openForWriting((tree.fdDir() / "PAGELET.LDG").string(), report), 0);
  RunOptions options = tree.options(batchLine);
  options.interruptAfter = banner();  // the run waits for the ledger from here
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 255) << result.output << result.errors;
  EXPECT_EQ(result.output, banner() + "^C\n") << "stopped in the wait, before anything";
  EXPECT_EQ(held.close(), 0);
}

}  // namespace
}  // namespace pagelet::test
