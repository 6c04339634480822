// Catch-up as a sysop meets it: every fax the log gained since the last run
// announced, oldest first, however many arrived, whatever failed between,
// and however the log was erased or started anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/record_bytes.h"
#include "e2e/failure_table.h"
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> batchLine = {"/I", "/L", "/M", "/C"};

std::string faxLine(int n) {
  FaxLine line;
  line.hour = 10 + n / 60;
  line.minute = n % 60;
  line.faxFile = "FAX" + std::to_string(1000 + n) + ".FAX";
  line.remoteId = "SENDER " + std::to_string(n);
  return faxLogLine(line);
}

void appendLines(const fs::path& log, int from, int to) {
  std::ofstream out(log, std::ios::binary | std::ios::app);
  for (int n = from; n <= to; ++n) {
    out << faxLine(n) << "\r\n";
  }
}

// The remote IDs of the history's records after its header, oldest first.
std::vector<std::string> historyIds(const FrontDoorTree& tree) {
  const Bytes history = readBytes(tree.fdDir() / "INBOUND.HIS");
  std::vector<std::string> ids;
  for (std::size_t at = 102; at + 102 <= history.size(); at += 102) {
    const std::size_t length = history.at(at + 51);
    std::string id(history.begin() + static_cast<std::ptrdiff_t>(at + 52),
                   history.begin() + static_cast<std::ptrdiff_t>(at + 52 + length));
    ids.push_back(id.substr(0, id.find_last_not_of(' ') + 1));
  }
  return ids;
}

std::vector<std::string> idsOf(int from, int to) {
  std::vector<std::string> ids;
  for (int n = from; n <= to; ++n) {
    ids.push_back("SENDER " + std::to_string(n));
  }
  return ids;
}

std::size_t messageCount(const FrontDoorTree& tree) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(tree.netmailDir())) {
    count += entry.path().extension() == ".MSG" ? 1 : 0;
  }
  return count;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// After an earlier fax, a burst of faxes before one run: every one is
// announced in order, with its own record, entry and message; past 32 the
// run says so and the next goes on.
TEST(CatchUp, EveryFaxOfABurstIsAnnouncedInOrder) {
  for (const int burst : {2, 5, 40}) {
    SCOPED_TRACE(burst);
    FrontDoorTree tree;
    writeFile(tree.fdDir() / "FD.LOG", "");
    tree.writeFaxLog({faxLine(0)});
    ASSERT_EQ(tree.run(batchLine).exitCode, 0);
    appendLines(tree.faxLog(), 1, burst);
    const RunResult result = tree.run(batchLine);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const int first = std::min(burst, 32);
    EXPECT_EQ(countOf(result.output, added), static_cast<std::size_t>(first));
    EXPECT_EQ(historyIds(tree), idsOf(0, first));
    EXPECT_EQ(messageCount(tree), static_cast<std::size_t>(first + 1));
    EXPECT_EQ(countOf(readText(tree.fdDir() / "FD.LOG"), "FAX: Received"),
              static_cast<std::size_t>(first + 1))
        << readText(tree.fdDir() / "FD.LOG");
    if (burst > 32) {
      EXPECT_NE(result.errors.find("8 more faxes wait in"), std::string::npos) << result.errors;
      const RunResult next = tree.run(batchLine);
      ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
      EXPECT_EQ(historyIds(tree), idsOf(0, burst));
    } else {
      EXPECT_EQ(result.errors, "");
    }
    // The last call ends with the newest, and nothing is left.
    const Bytes lastCall = readBytes(tree.fdDir() / "LASTCALL.FD");
    const std::string newest = "SENDER " + std::to_string(burst);
    const std::string lastId(lastCall.begin() + 32, lastCall.begin() + 32 + lastCall.at(31));
    EXPECT_EQ(lastId.substr(0, lastId.find_last_not_of(' ') + 1), newest);
    EXPECT_EQ(tree.run(batchLine).output, banner() + duplicate);
  }
}

// A fax whose checks failed is announced once mended, before the fax that
// came after it.
TEST(CatchUp, AFailedFaxComesFirstOnceMended) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1)});
  fs::remove_all(tree.netmailDir());
  EXPECT_EQ(tree.run(batchLine).exitCode, 2);
  EXPECT_FALSE(fs::exists(tree.fdDir() / "INBOUND.HIS") && !historyIds(tree).empty());
  fs::create_directories(tree.netmailDir());
  appendLines(tree.faxLog(), 2, 2);
  const RunResult mended = tree.run(batchLine);
  ASSERT_EQ(mended.exitCode, 0) << mended.output << mended.errors;
  EXPECT_EQ(historyIds(tree), idsOf(1, 2));
  EXPECT_EQ(messageCount(tree), 2U);
}

// A first run on a history whose newest records are the mailer's own: it
// goes on after the fax it finds among them.
TEST(CatchUp, AFirstRunGoesOnAfterTheFaxTheHistoryHolds) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1), faxLine(2), faxLine(3), faxLine(4), faxLine(5)});
  // Announce line 3 alone, then forget the ledger; four mail sessions follow.
  FrontDoorTree scratch;
  scratch.writeFaxLog({faxLine(3)});
  ASSERT_EQ(scratch.run({"/I"}).exitCode, 0);
  Bytes history = readBytes(scratch.fdDir() / "INBOUND.HIS");
  for (int session = 0; session < 4; ++session) {
    Bytes record(102, 0);
    putBytes(record, 51, std::string("\x04MAIL", 5));
    history.insert(history.end(), record.begin(), record.end());
  }
  writeFile(tree.fdDir() / "INBOUND.HIS", history);
  const RunResult result = tree.run({"/I"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  std::vector<std::string> expected = {"SENDER 3", "MAIL", "MAIL", "MAIL", "MAIL"};
  expected.emplace_back("SENDER 4");
  expected.emplace_back("SENDER 5");
  EXPECT_EQ(historyIds(tree), expected);
}

// A line still being written waits for the next run, which announces it once.
TEST(CatchUp, ALineCaughtMidWriteIsAnnouncedOnceByTheNextRun) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1)});
  {
    std::ofstream out(tree.faxLog(), std::ios::binary | std::ios::app);
    out << faxLine(2).substr(0, 45);
  }
  const RunResult first = tree.run({"/I"});
  ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
  EXPECT_NE(first.errors.find("ends in a line still being written"), std::string::npos)
      << first.errors;
  EXPECT_EQ(historyIds(tree), idsOf(1, 1));
  {
    std::ofstream out(tree.faxLog(), std::ios::binary | std::ios::app);
    out << faxLine(2).substr(45) << "\r\n";
  }
  ASSERT_EQ(tree.run({"/I"}).exitCode, 0);
  EXPECT_EQ(tree.run({"/I"}).exitCode, 10);
  EXPECT_EQ(historyIds(tree), idsOf(1, 2));
}

// /D takes the log aside, announces all of it and erases it; the receiver's
// next log is new from its first line, and no line is erased unannounced.
TEST(CatchUp, EraseTakesTheWholeLogAside) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1), faxLine(2), faxLine(3)});
  ASSERT_EQ(tree.run({"/I", "/D"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(tree.faxLog()));
  EXPECT_EQ(historyIds(tree), idsOf(3, 3)) << "a first run takes the newest fax only";
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(tree.faxLogDir())) {
    left += 1;
    ADD_FAILURE() << "left behind: " << entry.path();
  }
  EXPECT_EQ(left, 0U);
  tree.writeFaxLog({faxLine(4), faxLine(5)});
  const RunResult next = tree.run({"/I", "/D"});
  ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(historyIds(tree), idsOf(3, 5));
  EXPECT_FALSE(fs::exists(tree.faxLog()));
  // With nothing new the log stays, as the duplicate it is.
  tree.writeFaxLog({faxLine(4), faxLine(5)});
  EXPECT_EQ(tree.run({"/I", "/D"}).exitCode, 10);
  EXPECT_TRUE(fs::exists(tree.faxLog()));
}

// A dry run with several faxes waiting shows the oldest in full, names the
// others, and changes nothing; the real run then announces them all.
TEST(CatchUp, ADryRunNamesEveryFaxThatWaits) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1)});
  ASSERT_EQ(tree.run({"/I", "/C"}).exitCode, 0);
  appendLines(tree.faxLog(), 2, 4);
  const TreeSnapshot before = snapshotOf(tree.root());
  const RunResult dry = tree.run({"/I", "/C", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0) << dry.output << dry.errors;
  EXPECT_NE(dry.output.find("remote ID \"SENDER 2"), std::string::npos) << dry.output;
  EXPECT_NE(dry.output.find("Then 2 more faxes of the log, oldest first, each announced the "
                            "same way:\n    '10-15 10:03 FAX1003.FAX'\n    '10-15 10:04 "
                            "FAX1004.FAX'\n"),
            std::string::npos)
      << dry.output;
  EXPECT_EQ(snapshotOf(tree.root()), before);
  ASSERT_EQ(tree.run({"/I", "/C"}).exitCode, 0);
  EXPECT_EQ(historyIds(tree), idsOf(1, 4));
}

// --status, with the batch line's options: what waits, and an exit code a
// monitor reads; nothing changes.
TEST(CatchUp, StatusShowsWhatWaitsAndChangesNothing) {
  FrontDoorTree tree;
  tree.writeFaxLog({faxLine(1)});
  const std::vector<std::string> status = {"/I", "/C", "--status"};
  const TreeSnapshot fresh = snapshotOf(tree.root());
  const RunResult before = tree.run(status);
  EXPECT_EQ(before.exitCode, 7) << before.output << before.errors;
  EXPECT_NE(before.output.find("no run has read it yet"), std::string::npos) << before.output;
  EXPECT_NE(before.output.find("'10-15 10:01 FAX1001.FAX'"), std::string::npos) << before.output;
  EXPECT_EQ(snapshotOf(tree.root()), fresh);

  ASSERT_EQ(tree.run({"/I", "/C"}).exitCode, 0);
  const RunResult clean = tree.run(status);
  EXPECT_EQ(clean.exitCode, 0) << clean.output << clean.errors;
  EXPECT_NE(clean.output.find("no fax waits"), std::string::npos) << clean.output;

  appendLines(tree.faxLog(), 2, 3);
  const TreeSnapshot waiting = snapshotOf(tree.root());
  const RunResult two = tree.run(status);
  EXPECT_EQ(two.exitCode, 7) << two.output << two.errors;
  EXPECT_NE(two.output.find("2 faxes wait, oldest first:\n    '10-15 10:02 FAX1002.FAX'\n"
                            "    '10-15 10:03 FAX1003.FAX'\n"),
            std::string::npos)
      << two.output;
  EXPECT_EQ(snapshotOf(tree.root()), waiting);
  ASSERT_EQ(tree.run({"/I", "/C"}).exitCode, 0);
  EXPECT_EQ(historyIds(tree), idsOf(1, 3));
}

}  // namespace
}  // namespace pagelet::test
