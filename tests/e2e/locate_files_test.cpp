// Finding FrontDoor's files and the fax log, and creating missing records.
#include <gtest/gtest.h>

#include "e2e/failure_table.h"
#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

class LocateFiles : public ::testing::Test {
 protected:
  FrontDoorTree tree;
};

TEST_F(LocateFiles, CreatesMissingRecordFilesUnderFdWithOrWithoutTrailingBackslash) {
  for (const std::string fd : {"C:\\FD", "c:\\fd\\", "C:/FD/"}) {
    SCOPED_TRACE("FD=" + fd);
    fs::remove(tree.fdDir() / "LASTCALL.FD");
    fs::remove(tree.fdDir() / "INBOUND.HIS");
    RunOptions options = tree.options({"/\\"});
    options.env["FD"] = fd;
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, banner() + added);
    EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1));
    EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), zeroRecords(102, 1));
    // SETUP.FD, FAX, NETMAIL, the two record files and the ledger.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.fdDir()), fs::directory_iterator()), 6)
        << "no stray file such as a doubled separator name";
  }
}

TEST_F(LocateFiles, TaskSuffixNamesThePerLineFiles) {
  struct Case {
    std::string task, lastCall, history;
    unsigned taskNumber;  // in the history record: the suffix as a number
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"2", "LASTC2.FD", "INB2.HIS", 2, ""},
      {"", "LASTCALL.FD", "INBOUND.HIS", 0, ""},
      {"123", "LASTC12.FD", "INB12.HIS", 12,
       "pagelet: TASK '123' is read as '12': a task is at most two characters\n"},
      // A blank is dropped from the names as DOS's padded names dropped it,
      // and the record's task is the one the names give.
      {"1 ", "LASTC1.FD", "INB1.HIS", 1,
       "pagelet: TASK '1 ' holds a blank, which the file names drop: INB1.HIS, LASTC1.FD\n"},
      {" 3", "LASTC3.FD", "INB3.HIS", 3,
       "pagelet: TASK ' 3' holds a blank, which the file names drop: INB3.HIS, LASTC3.FD\n"},
      {"4 5", "LASTC4.FD", "INB4.HIS", 4,
       "pagelet: TASK '4 5' is read as '4 ': a task is at most two characters\n"
       "pagelet: TASK '4 ' holds a blank, which the file names drop: INB4.HIS, LASTC4.FD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TASK='" + c.task + "'");
    // The lines share one fax log: without the ledger each run is a first run.
    fs::remove(tree.fdDir() / "PAGELET.LDG");
    const RunResult result = tree.run({"/I"}, c.task);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(fs::file_size(tree.fdDir() / c.lastCall), 224U);
    const Bytes history = readBytes(tree.fdDir() / c.history);
    ASSERT_EQ(history.size(), 204U);
    EXPECT_EQ(history[102 + 89], c.taskNumber);
  }
  // Nothing but the files named above: no name with a blank in it.
  for (const auto& entry : fs::directory_iterator(tree.fdDir())) {
    EXPECT_EQ(entry.path().filename().string().find(' '), std::string::npos) << entry.path();
  }
  // The help screen's heading shows the suffix as read.
  const RunResult help = tree.run({"/H"}, "1 ");
  EXPECT_EQ(help.output, banner() + helpScreen("1 "));
}

// A task that would lead the per-task names elsewhere is refused before any
// file is looked for: exit 9, one line that names it, nothing written.
TEST_F(LocateFiles, TaskThatLeadsTheNamesElsewhereIsRefused) {
  const std::string why =
      " is refused: it names the files of the task, and a \\, /, : or control character in it "
      "would name other files; nothing was done\n";
  struct Case {
    std::string task;
    std::string shown;  // as the line quotes it
  };
  const std::vector<Case> cases = {
      {"/x", "'/x'"},        {"1\\", "'1\\'"},  {"C:", "'C:'"},   {"\x1b", "'\\x1b'"},
      {"1\x7f", "'1\\x7f'"}, {"\t ", "'\\t '"}, {"/xyz", "'/x'"},
  };
  const TreeSnapshot before = snapshotOf(tree.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const RunResult result = tree.run({"/I", "/L", "/M", "/C"}, c.task);
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.output, banner());
    EXPECT_TRUE(result.errors.ends_with("pagelet: TASK " + c.shown + why)) << result.errors;
    EXPECT_EQ(snapshotOf(tree.root()), before) << "no file made or changed";
  }
}

TEST_F(LocateFiles, OnlyTheMissingFileIsCreated) {
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 2));
  EXPECT_EQ(tree.run({"/\\"}).exitCode, 0);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "LASTCALL.FD"), 448U);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 102U);
}

TEST_F(LocateFiles, LowerCaseNamesOnDiskAreFoundThroughTheDosPath) {
  fs::rename(tree.fdDir(), tree.driveC() / "fd");
  fs::rename(tree.driveC() / "fd" / "SETUP.FD", tree.driveC() / "fd" / "setup.fd");
  writeFile(tree.driveC() / "fd" / "lastcall.fd", zeroRecords(224, 1));
  writeFile(tree.driveC() / "fd" / "inbound.his", zeroRecords(102, 1));
  const RunResult result = tree.run({"/I"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(tree.driveC() / "fd" / "inbound.his"), 204U);
  EXPECT_FALSE(fs::exists(tree.driveC() / "fd" / "INBOUND.HIS"));
  EXPECT_FALSE(fs::exists(tree.driveC() / "fd" / "LASTCALL.FD"));
}

TEST_F(LocateFiles, DirectoryNamedLikeTheLastCallFileDoesNotCount) {
  fs::create_directory(tree.workDir() / "LASTCALL.FD");
  EXPECT_EQ(tree.run({"/\\"}).exitCode, 0);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "LASTCALL.FD"), 224U);
}

TEST_F(LocateFiles, FdNamingTwoDirectoriesCannotCreate) {
  RunOptions options = tree.options({"/\\"});
  options.env["FD"] = "C:\\FD;C:\\OTHER";
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, banner() + "Unable to create file 'C:\\FD;C:\\OTHER\\LASTCALL.FD'\n");
  EXPECT_FALSE(fs::exists(tree.fdDir() / "INBOUND.HIS")) << "the history file comes second";
}

TEST_F(LocateFiles, MissingSetupFileEndsTheRunAfterTheLogWasRead) {
  fs::remove(tree.fdDir() / "SETUP.FD");
  struct Case {
    std::string fd;  // empty: FD unset
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{{"C:\\FD", "C:\\FD"}, {"", ""}, {"D:\\FD", "D:\\FD"}}) {
    SCOPED_TRACE("FD=" + c.fd);
    RunOptions options = tree.options({"/B"});
    if (c.fd.empty()) {
      options.env.erase("FD");
    } else {
      options.env["FD"] = c.fd;
    }
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, banner() +
                                 "File 'SETUP.FD' not found in current directory or path\n"
                                 "defined by FD environment variable ('" +
                                 c.shown + "').\n\n");
    EXPECT_FALSE(fs::exists(tree.fdDir() / "LASTCALL.FD"));
    EXPECT_FALSE(fs::exists(tree.workDir() / "LASTCALL.FD"));
  }
}

TEST_F(LocateFiles, FaxLogFoundNowhere) {
  fs::remove(tree.faxLog());
  const RunResult result = tree.run({"/I"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.output, banner() + "Error (otf) " + utf8Arrow + " File not found\n");
  EXPECT_FALSE(fs::exists(tree.fdDir() / "LASTCALL.FD")) << "nothing is created before the log";
}

// Which log was read shows in the month of the history record appended.
TEST_F(LocateFiles, FaxLogSearchOrder) {
  const fs::path faxDir = tree.driveC() / "FAXDIR";
  fs::create_directory(faxDir);
  auto logFor = [](int month) {
    FaxLine line;
    line.month = month;
    line.pages = std::to_string(month);  // distinct faxes: no duplicate refusal
    return faxLogLine(line) + "\r\n";
  };
  writeFile(faxDir / "FAXIN.LOG", logFor(3));
  writeFile(tree.faxLog(), logFor(5));
  // Each run a first run: no history, no ledger, so a log read again is new.
  auto monthAppended = [&](const std::vector<std::string>& args) {
    fs::remove(tree.fdDir() / "INBOUND.HIS");
    fs::remove(tree.fdDir() / "PAGELET.LDG");
    const RunResult result = tree.run(args);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    return readBytes(tree.fdDir() / "INBOUND.HIS").at(102 + 2);
  };
  EXPECT_EQ(monthAppended({"/I", "/F" + tree.pathText(faxDir)}), 5) << "PATH wins over /F";
  writeFile(tree.workDir() / "FAXIN.LOG", logFor(7));
  EXPECT_EQ(monthAppended({"/I"}), 7) << "the current directory comes first";
  fs::remove(tree.workDir() / "FAXIN.LOG");
  fs::remove(tree.faxLog());
  EXPECT_EQ(monthAppended({"/F" + tree.pathText(faxDir), "/I"}), 3) << "/F is the last resort";
  EXPECT_EQ(monthAppended({"/I", "/FC:\\NOWHERE;C:\\FAXDIR"}), 3)
      << "/F lists are searched in order";
}

}  // namespace
}  // namespace pagelet::test
