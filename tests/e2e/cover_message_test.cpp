// The netmail cover message as the mailer finds it in its netmail directory.
#include <gtest/gtest.h>

#include <thread>

#include "common/text_shape.h"
#include "e2e/frontdoor_tree.h"
#include "fixtures/expected_message.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// The message for the fixture's default fax and setup (2:280/1, "Joe Sysop",
// domain fidonet), filed at the frozen clock 14 Oct 1994 09:30:00. The
// MSGID digits are compared apart: they follow the clock.
std::string expectedMessage(const std::string& msgidDigits) {
  ExpectedMessage message;
  message.date = "14 Oct 94  09:30:00";
  message.msgidDigits = msgidDigits;
  const Bytes bytes = expectedMessageBytes(message);
  return {bytes.begin(), bytes.end()};
}

// The digits after the MSGID line's address, whatever the address is.
std::string msgidDigitsOf(const std::string& message) {
  const std::size_t line = message.find("\x01MSGID: ", 190);
  const std::size_t blank = message.find(' ', line + 8);
  if (line == std::string::npos || blank == std::string::npos) {
    return "(no MSGID)";
  }
  const std::string digits = msgidDigits(message.substr(blank + 1), "");
  return digits.empty() ? "(no MSGID)" : digits;
}

class CoverMessage : public ::testing::Test {
 protected:
  FrontDoorTree tree;
};

TEST_F(CoverMessage, FiledAsTheNextNumberByteForByte) {
  writeFile(tree.netmailDir() / "5.MSG", "older message");
  writeFile(tree.netmailDir() / "12.msg", "older message");
  const RunResult result = tree.run({"/M"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, banner() + added) << "nothing is printed on success";
  // On POSIX named in the case of the highest-numbered message; on Windows as composed.
  const std::string filed = onWindows() ? "13.MSG" : "13.msg";
  EXPECT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"12.msg", filed, "5.MSG"}));
  const std::string message = readText(tree.netmailDir() / filed);
  EXPECT_EQ(message, expectedMessage(msgidDigitsOf(message)));
}

// C:\FD\NETMAIL\ reaches a directory whose name on disk is lower case: on
// POSIX the message is named so, as tossers there open it; on Windows, where
// every program matches names case-blind, it is named as composed.
TEST_F(CoverMessage, NamedInTheCaseOfTheNetmailDirectoryOnDisk) {
  struct Case {
    std::string onDisk;
    std::string filed;
  };
  for (const Case& c : std::vector<Case>{{"netmail", "2.msg"}, {"NetMail", "2.MSG"}}) {
    SCOPED_TRACE(c.onDisk);
    // Only this case's directory: a case-blind lookup could take another.
    for (const char* name : {"NETMAIL", "netmail", "NetMail"}) {
      fs::remove_all(tree.fdDir() / name);
    }
    fs::create_directory(tree.fdDir() / c.onDisk);
    fs::remove(tree.fdDir() / "PAGELET.LDG");  // the same line, announced anew
    const RunResult result = tree.run({"/M"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, banner() + added);
    const std::string filed = onWindows() ? "2.MSG" : c.filed;
    EXPECT_EQ(sortedNames(tree.fdDir() / c.onDisk), std::vector<std::string>{filed});
    const std::string message = readText(tree.fdDir() / c.onDisk / filed);
    EXPECT_EQ(message, expectedMessage(msgidDigitsOf(message)));
  }
}

TEST_F(CoverMessage, PointAddressInTheMsgid) {
  tree.setup().point = 7;
  tree.setup().domainName = "";
  tree.writeSetup();
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  const std::string message = readText(tree.netmailDir() / "2.MSG");
  EXPECT_NE(message.find("\x01MSGID: 2:280/1.7@ " + msgidDigitsOf(message) + "\r"),
            std::string::npos);
}

TEST_F(CoverMessage, MissingNetmailDirectoryEndsWithTwoAndNoMessage) {
  fs::remove_all(tree.netmailDir());
  const RunResult result = tree.run({"/M", "/C"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, banner()) << "found before the first write";
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1)) << "later steps skipped";
}

// A run killed half way leaves at most its work file; the next run reuses it.
TEST_F(CoverMessage, StaleWorkFileOfAKilledRunIsReused) {
  writeFile(tree.netmailDir() / "PAGELET.TMP", std::string(500, 'x'));
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  EXPECT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"2.MSG"}));
  const std::string message = readText(tree.netmailDir() / "2.MSG");
  EXPECT_EQ(message, expectedMessage(msgidDigitsOf(message)));
}

// The lines of a multi-line system file their messages at the same moment.
TEST_F(CoverMessage, ConcurrentTasksEachFileTheirOwnWholeMessage) {
  constexpr int tasks = 8;
  std::vector<RunResult> results(tasks);
  std::vector<std::thread> threads;
  std::vector<RunOptions> runs;
  for (int task = 0; task < tasks; ++task) {
    // Each line has its own fax log and history file, so each announces its fax.
    const fs::path faxLogDir = tree.driveC() / ("BGFAX" + std::to_string(task + 1));
    fs::create_directory(faxLogDir);
    fs::copy_file(tree.faxLog(), faxLogDir / "FAXIN.LOG");
    RunOptions options = tree.options({"/M"}, std::to_string(task + 1));
    options.env["PATH"] = faxLogDir.string();
    runs.push_back(options);
  }
  for (int task = 0; task < tasks; ++task) {
    threads.emplace_back([&, task] { results[task] = runPagelet(runs[task]); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
  std::vector<std::string> expected;
  for (int number = 2; number < 2 + tasks; ++number) {
    expected.push_back(std::to_string(number) + ".MSG");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedNames(tree.netmailDir()), expected) << "distinct numbers, no work file left";
  for (const std::string& name : sortedNames(tree.netmailDir())) {
    SCOPED_TRACE(name);
    const std::string message = readText(tree.netmailDir() / name);
    EXPECT_EQ(message, expectedMessage(msgidDigitsOf(message)));
  }
}

}  // namespace
}  // namespace pagelet::test
