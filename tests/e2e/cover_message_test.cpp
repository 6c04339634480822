// The netmail cover message as the mailer finds it in its netmail directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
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

std::string hex8Of(std::uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", value);
  return digits;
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

// A point's message names its zone and point in INTL, FMPT and TOPT lines,
// or a tosser takes it for the boss node's; without a point there are none.
TEST_F(CoverMessage, PointAddressInTheControlLines) {
  tree.setup().zone = 2;
  tree.setup().net = 250;
  tree.setup().node = 100;
  tree.setup().point = 5;
  tree.setup().domainName = "";
  tree.writeSetup();
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  const std::string message = readText(tree.netmailDir() / "2.MSG");
  ExpectedMessage expected;
  expected.date = "14 Oct 94  09:30:00";
  expected.net = 250;
  expected.node = 100;
  expected.point = 5;
  expected.domain = "";
  expected.msgidDigits = msgidDigitsOf(message);
  const Bytes bytes = expectedMessageBytes(expected);
  EXPECT_EQ(message, std::string(bytes.begin(), bytes.end()));
  const std::string lines =
      "\x01INTL 2:250/100 2:250/100\r\x01"
      "FMPT 5\r\x01TOPT 5\r\x01MSGID: 2:250/100.5@ ";
  EXPECT_EQ(message.substr(190, lines.size()), lines);
}

// A netmail path stored without its trailing separator still names the
// directory: the message goes in it, never beside it as NETMAIL2.MSG.
TEST_F(CoverMessage, NetmailPathWithoutTrailingSeparatorFilesInsideIt) {
  for (const std::string& stored : {std::string("C:\\FD\\NETMAIL"), std::string("C:/FD/NETMAIL")}) {
    SCOPED_TRACE(stored);
    fs::remove_all(tree.netmailDir());
    fs::create_directory(tree.netmailDir());
    tree.setup().netmailDir = stored;
    tree.writeSetup();
    fs::remove(tree.fdDir() / "PAGELET.LDG");  // the same line, announced anew
    const RunResult result = tree.run({"/M"});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, banner() + added);
    EXPECT_EQ(sortedNames(tree.netmailDir()), std::vector<std::string>{"2.MSG"});
    for (const std::string& name : sortedNames(tree.fdDir())) {
      EXPECT_FALSE(name.starts_with("NETMAIL") && name != "NETMAIL")
          << name << ": nothing filed beside the directory";
    }
    const std::string message = readText(tree.netmailDir() / "2.MSG");
    EXPECT_EQ(message, expectedMessage(msgidDigitsOf(message)));
  }
}

// Message numbers end at 65535 (which -1.MSG reads as) and never wrap to 0:
// with none left the run stops before its first write, with 2 and a line.
TEST_F(CoverMessage, NoNumberLeftEndsWithTwoBeforeAnythingIsWritten) {
  for (const char* last : {"65535.MSG", "-1.MSG"}) {
    SCOPED_TRACE(last);
    fs::remove_all(tree.netmailDir());
    fs::create_directory(tree.netmailDir());
    writeFile(tree.netmailDir() / last, "older message");
    const RunResult result = tree.run({"/I", "/M"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, banner()) << "no Added line";
    EXPECT_EQ(result.errors,
              "pagelet: no message number is left in the netmail directory 'C:\\FD\\NETMAIL\\': "
              "65535.MSG, the highest, is taken, and the numbers never wrap to 0; nothing is "
              "written\n");
    EXPECT_EQ(sortedNames(tree.netmailDir()), std::vector<std::string>{last});
    EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), zeroRecords(102, 1));
  }
  fs::remove(tree.netmailDir() / "-1.MSG");
  writeFile(tree.netmailDir() / "65534.MSG", "older message");
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(tree.netmailDir() / "65535.MSG")) << "the last number is still given";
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

// The frozen clock stands still: every MSGID that the time alone gave would
// be the same. The serial beside SETUP.FD, shared by every task, gives each
// message its own, one more each time.
TEST_F(CoverMessage, EachMessageHasItsOwnMsgidInARow) {
  std::vector<std::uint32_t> serials;
  for (int run = 0; run < 4; ++run) {
    tree.writeFaxLog({faxLogLine(FaxLine{.minute = 10 + run})});
    const RunResult result = tree.run({"/M"}, std::to_string(run % 2 + 1));
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const std::string message = readText(tree.netmailDir() / (std::to_string(run + 2) + ".MSG"));
    serials.push_back(static_cast<std::uint32_t>(std::stoul(msgidDigitsOf(message), nullptr, 16)));
  }
  // The first, with no serial file yet, is the time in sixteenths of a second.
  const std::uint32_t frozen = 782127000U * 16U;  // 1994-10-14 09:30:00 UTC
  EXPECT_EQ(serials, (std::vector<std::uint32_t>{frozen, frozen + 1, frozen + 2, frozen + 3}));
  EXPECT_EQ(fs::file_size(tree.fdDir() / "PAGELET.MID"), 16U);
}

// Forty runs at once, each on a line of its own: forty MSGIDs, none twice.
TEST_F(CoverMessage, FortyRunsAtOnceEachHaveTheirOwnMsgid) {
  constexpr int runs = 40;
  std::vector<RunResult> results(runs);
  std::vector<std::thread> threads;
  std::vector<RunOptions> options;
  for (int run = 0; run < runs; ++run) {
    // Each its own history files and so its own ledger (FD lists their
    // directory first), all one SETUP.FD and so one MSGID serial: the runs
    // meet at the serial alone.
    const std::string name = "FD" + std::to_string(run + 1);
    fs::create_directory(tree.driveC() / name);
    writeFile(tree.driveC() / name / "INBOUND.HIS", zeroRecords(102, 1));
    writeFile(tree.driveC() / name / "LASTCALL.FD", zeroRecords(224, 1));
    options.push_back(tree.options({"/M"}));
    options.back().env["FD"] = "C:\\" + name + ";C:\\FD";
  }
  for (int run = 0; run < runs; ++run) {
    threads.emplace_back([&, run] { results[run] = runPagelet(options[run]); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  }
  std::set<std::string> msgids;
  const std::vector<std::string> names = sortedNames(tree.netmailDir());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(runs));
  for (const std::string& name : names) {
    msgids.insert(msgidDigitsOf(readText(tree.netmailDir() / name)));
  }
  EXPECT_EQ(msgids.size(), static_cast<std::size_t>(runs)) << "no MSGID twice";
  EXPECT_FALSE(msgids.contains("(no MSGID)"));
}

// A serial file that another program spoiled is no number to go on from: the
// serials go on a day ahead of the clock, and the file is whole again.
TEST_F(CoverMessage, DamagedSerialFileGoesOnADayAhead) {
  writeFile(tree.fdDir() / "PAGELET.MID", std::string(16, 'x'));
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  const std::uint32_t dayAhead = 782127000U * 16U + 16U * 86400U;
  EXPECT_EQ(msgidDigitsOf(readText(tree.netmailDir() / "2.MSG")), hex8Of(dayAhead));
  tree.writeFaxLog({faxLogLine(FaxLine{.minute = 40})});
  ASSERT_EQ(tree.run({"/M"}).exitCode, 0);
  EXPECT_EQ(msgidDigitsOf(readText(tree.netmailDir() / "3.MSG")), hex8Of(dayAhead + 1));
}

}  // namespace
}  // namespace pagelet::test
