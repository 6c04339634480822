// Announcing a fax in FrontDoor's records, checked byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "common/record_bytes.h"
#include "common/terminal_screen.h"
#include "e2e/frontdoor_tree.h"
#include "fixtures/expected_message.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// The record for the fixture's default fax (10-15 09:23, 3 pages at 9600 bps,
// 2:15 minutes, 123456 bytes), processed in 1994 unless told.
Bytes expectedHistoryRecord(unsigned task, std::uint16_t year = 1994) {
  Bytes record(102, 0);
  putLe16(record, 0, year);
  putLe16(record, 2, 10);
  putLe16(record, 4, 15);
  putLe16(record, 6, 9);
  putLe16(record, 8, 23);
  // "FAX: Rcvd  3 pgs at  9600 bps" squeezed in place: the two bytes the
  // squeeze freed keep the text's last character.
  putPascal(record, 20, "FAX: Rcvd 3 pgs at 9600 bps");
  record[20 + 1 + 27] = 's';
  record[20 + 1 + 28] = 's';
  putPascal(record, 51, "555 1234            ");
  record[89] = static_cast<std::uint8_t>(task);
  putLe16(record, 90, 135);
  putLe32(record, 92, 123456);
  return record;
}

// 15 October 1994 09:23:00 is 782212980 seconds after 1970.
Bytes expectedLastCall(const Bytes& tail, std::uint32_t received = 782212980U) {
  Bytes record(224, 0);
  putPascal(record, 0, "FAX: Rcvd 3 pgs at 9600 bps");
  putPascal(record, 31, "555 1234            ");
  putLe32(record, 80, received);
  std::copy(tail.begin() + 84, tail.begin() + 224, record.begin() + 84);
  return record;
}

const std::string mailerLogEntry =
    "\r\n"
    "----------  Fri 15 Oct 94, Pagewatch+ " PAGELET_VERSION
    "GA\r\n"
    "+ 09.23.00  FAX: Received 3 page(s) at 9600 bps (ID: 555 1234 )\r\n"
    "* 09.23.00  FAX: Size 123,456 bytes\r\n";

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

void makeReadOnly(const fs::path& path) {
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
}

class ProcessFax : public ::testing::Test {
 protected:
  FrontDoorTree tree;
};

// The typical run: line 2 of a multi-line system with /I /L /M /C.
TEST_F(ProcessFax, TypicalRunWritesEveryRecord) {
  Bytes lastCallTail(224, 0);
  for (std::size_t i = 84; i < 224; ++i) {
    lastCallTail[i] = static_cast<std::uint8_t>(i);
  }
  Bytes secondLastCall(224, 0x5A);
  writeFile(tree.fdDir() / "LASTC2.FD", concat(lastCallTail, secondLastCall));

  const RunResult result = tree.run({"/I", "/L", "/M", "/C"}, "2");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_EQ(readBytes(tree.fdDir() / "INB2.HIS"),
            concat(zeroRecords(102, 1), expectedHistoryRecord(2)));
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTC2.FD"),
            concat(expectedLastCall(lastCallTail), secondLastCall));
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"), mailerLogEntry);
  EXPECT_TRUE(fs::exists(tree.netmailDir() / "2.MSG"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.netmailDir()), fs::directory_iterator()), 1)
      << "no work file is left";
  EXPECT_TRUE(fs::exists(tree.faxLog())) << "kept without /D";
}

// A PC speaker device takes the tones itself, where the machine has one.
bool hasSpeakerDevice() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/input/by-path", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= 11 && name.compare(name.size() - 11, 11, "-event-spkr") == 0) {
      return true;
    }
  }
  return false;
}

// /B sounds two tones once the fax is announced, not before. Where no
// speaker can be reached, each is the terminal's bell; a pipe gets none, so
// redirected output stays as it was, and a run without /B rings nothing.
TEST_F(ProcessFax, BeepRingsTwiceAfterTheAnnouncementOnATerminalOnly) {
  if (onWindows()) {
    GTEST_SKIP() << "Windows sounds the tones through Beep(), which writes nothing";
  }
  if (hasSpeakerDevice()) {
    GTEST_SKIP() << "this machine's PC speaker device takes the tones";
  }
  const auto bells = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\a');
  };
  RunOptions options = tree.options({"/I", "/B"});
  options.terminal = true;
  const RunResult rung = runPagelet(options);
  ASSERT_EQ(rung.exitCode, 0) << rung.output;
  const std::size_t at = rung.output.find("Added Fax inbound call");
  ASSERT_NE(at, std::string::npos) << rung.output;
  EXPECT_EQ(bells(rung.output.substr(0, at)), 0) << rung.output;
  EXPECT_EQ(bells(rung.output.substr(at)), 2) << rung.output;

  options.args = {"/\\", "/I"};
  const RunResult silent = runPagelet(options);
  ASSERT_EQ(silent.exitCode, 0) << silent.output;
  EXPECT_EQ(bells(silent.output), 0) << silent.output;

  const RunResult piped = tree.run({"/\\", "/I", "/B"});
  ASSERT_EQ(piped.exitCode, 0) << piped.output;
  EXPECT_EQ(piped.output, banner() + added);
}

// Past 2038, where a 32-bit time_t ends: the fax's year and the log's day of
// the week come from the clock, and the last call's 32-bit count of seconds
// holds until 2106.
TEST_F(ProcessFax, DatesPast2038) {
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
  RunOptions options = tree.options({"/I", "/L", "/M", "/C"});
  options.frozenClock = "2040-10-16 08:00:00";
  const RunResult result = runPagelet(options);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"),
            concat(zeroRecords(102, 1), expectedHistoryRecord(0, 2040)));
  // 15 October 2040 09:23:00 is 2233905780 seconds after 1970.
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"),
            expectedLastCall(zeroRecords(224, 1), 2233905780U));
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"),
            "\r\n"
            "----------  Tue 15 Oct 40, Pagewatch+ " PAGELET_VERSION
            "GA\r\n"
            "+ 09.23.00  FAX: Received 3 page(s) at 9600 bps (ID: 555 1234 )\r\n"
            "* 09.23.00  FAX: Size 123,456 bytes\r\n");
  const std::string message = readText(tree.netmailDir() / "2.MSG");
  ExpectedMessage expected;
  expected.date = "16 Oct 40  08:00:00";
  // The clock's sixteenths of a second since 1970, its low 32 bits.
  expected.msgidDigits = "527f0800";
  const Bytes bytes = expectedMessageBytes(expected);
  EXPECT_EQ(message, std::string(bytes.begin(), bytes.end()));
}

// A history past 4 GiB (sparse here) is appended to at its end: every
// offset is 64 bits, on a 32-bit system too.
TEST_F(ProcessFax, HistoryPast4GiB) {
  const fs::path history = tree.fdDir() / "INBOUND.HIS";
  constexpr std::uintmax_t records = (std::uintmax_t{1} << 32) / 102 + 1;
  writeFile(history, zeroRecords(102, 1));
  fs::resize_file(history, records * 102);
  const RunResult result = tree.run({"/I"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  ASSERT_EQ(fs::file_size(history), (records + 1) * 102);
  Bytes last(102);
  std::ifstream file(history, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(records * 102));
  file.read(reinterpret_cast<char*>(last.data()), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, expectedHistoryRecord(0));
}

TEST_F(ProcessFax, SameLogLineTwice) {
  ASSERT_EQ(tree.run({"/I"}).exitCode, 0);
  const Bytes once = readBytes(tree.fdDir() / "INBOUND.HIS");

  // Refused whatever the options, also with no output option at all.
  for (const auto& args : std::vector<std::vector<std::string>>{{"/I", "/L", "/C"}, {"/B"}}) {
    const RunResult again = tree.run(args);
    EXPECT_EQ(again.exitCode, 10);
    EXPECT_EQ(again.output, banner() + duplicate);
  }
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), once);
  EXPECT_FALSE(fs::exists(tree.fdDir() / "FD.LOG"));
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1));

  const RunResult forced = tree.run({"/\\", "/I"});
  EXPECT_EQ(forced.exitCode, 0);
  EXPECT_EQ(forced.output, banner() + added);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), concat(once, expectedHistoryRecord(0)));
}

// Two one-page faxes of the same length are two faxes: each is announced,
// and only the same log line run again is refused.
TEST_F(ProcessFax, OnlyTheSameFaxIsADuplicate) {
  FaxLine first;
  first.pages = "1";
  first.durationMinutes = "00";
  first.durationSeconds = "45";
  FaxLine second = first;
  second.day = 16;
  second.hour = 14;
  second.minute = 2;
  second.remoteId = "555 9876";
  second.size = "98765";
  second.faxFile = "FAX0002.FAX";
  const std::vector<std::string> args = {"/I", "/L", "/M", "/C"};
  tree.writeFaxLog({faxLogLine(first)});
  ASSERT_EQ(tree.run(args).exitCode, 0);
  tree.writeFaxLog({faxLogLine(first), faxLogLine(second)});
  const RunResult next = tree.run(args);
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output, banner() + added);
  const Bytes history = readBytes(tree.fdDir() / "INBOUND.HIS");
  ASSERT_EQ(history.size(), 3 * 102U) << "the header and both faxes";
  EXPECT_EQ(history[2 * 102 + 4], 16) << "the second fax's day";
  EXPECT_TRUE(fs::exists(tree.netmailDir() / "3.MSG")) << "a message for each";

  // The same line again, even on another day of the run: refused.
  RunOptions again = tree.options(args);
  again.frozenClock = "1995-10-17 08:00:00";
  const RunResult refused = runPagelet(again);
  EXPECT_EQ(refused.exitCode, 10);
  EXPECT_EQ(refused.output, banner() + duplicate);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), history);
  EXPECT_FALSE(fs::exists(tree.netmailDir() / "4.MSG"));
}

TEST_F(ProcessFax, OnlySkipChangesNoFile) {
  writeFile(tree.fdDir() / "INBOUND.HIS", concat(zeroRecords(102, 1), expectedHistoryRecord(0)));
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
  const RunResult result = tree.run({"/\\"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 204U);
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1));
  EXPECT_FALSE(fs::exists(tree.fdDir() / "FD.LOG"));
}

TEST_F(ProcessFax, PartialRecordAtTheEndIsWrittenOver) {
  Bytes history = concat(zeroRecords(102, 2), Bytes(46, 0xEE));
  writeFile(tree.fdDir() / "INBOUND.HIS", history);
  ASSERT_EQ(tree.run({"/I"}).exitCode, 0);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"),
            concat(zeroRecords(102, 2), expectedHistoryRecord(0)));
}

// A history with no whole record (made empty by another program, or cut
// short) has no header either: it is filled as a new one is, header first,
// and the second fax follows the first.
TEST_F(ProcessFax, HistoryWithNoWholeRecordGetsTheHeaderFirst) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{60}}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    writeFile(tree.fdDir() / "INBOUND.HIS", Bytes(length, 0xEE));
    fs::remove(tree.fdDir() / "PAGELET.LDG");  // the same line, announced anew
    const RunResult result = tree.run({"/I"});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, banner() + added);
    EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"),
              concat(zeroRecords(102, 1), expectedHistoryRecord(0)));
  }
  tree.writeFaxLog({faxLogLine(FaxLine{.minute = 24})});
  ASSERT_EQ(tree.run({"/I"}).exitCode, 0);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 306U);
}

TEST_F(ProcessFax, ReadOnlyHistoryFileStopsEveryRun) {
  writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
  makeReadOnly(tree.fdDir() / "INBOUND.HIS");
  const RunResult result = tree.run({"/C"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.output, banner() + "Runtime error 5 (Access denied) on C:\\FD\\INBOUND.HIS\n");
  // Read before any file is created: the missing last-call file is not.
  EXPECT_FALSE(fs::exists(tree.fdDir() / "LASTCALL.FD"));
}

// A fax log that cannot be erased is found before anything is written: the
// retry once it can be is no duplicate.
TEST_F(ProcessFax, ReadOnlyFaxLogWithDeleteStopsBeforeTheFirstWrite) {
  makeReadOnly(tree.faxLog());
  const RunResult refused = tree.run({"/D", "/C", "/I"});
  EXPECT_EQ(refused.exitCode, 5);
  EXPECT_EQ(refused.output, banner() + "Runtime error 5 (Access denied) on " +
                                tree.shownPath(tree.faxLog()) + "\n");
  EXPECT_TRUE(fs::exists(tree.faxLog()));
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1));
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"), zeroRecords(102, 1));

  ASSERT_EQ(chmod(tree.faxLog().c_str(), 0644), 0);
  const RunResult done = tree.run({"/D", "/C", "/I"});
  EXPECT_EQ(done.exitCode, 0) << done.output;
  EXPECT_FALSE(fs::exists(tree.faxLog()));
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), expectedLastCall(zeroRecords(224, 1)));
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS"),
            concat(zeroRecords(102, 1), expectedHistoryRecord(0)));
}

TEST_F(ProcessFax, FaxLogInTheCurrentDirectoryIsTheOneDeleted) {
  const fs::path faxDir = tree.driveC() / "FAXDIR";
  fs::create_directory(faxDir);
  writeFile(faxDir / "FAXIN.LOG", readText(tree.faxLog()));
  fs::rename(tree.faxLog(), tree.workDir() / "FAXIN.LOG");
  ASSERT_EQ(tree.run({"/D", "/FC:\\FAXDIR"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(tree.workDir() / "FAXIN.LOG"));
  EXPECT_TRUE(fs::exists(faxDir / "FAXIN.LOG"));
}

TEST_F(ProcessFax, MailerLog) {
  // Missing: created, holding the entry alone.
  ASSERT_EQ(tree.run({"/L"}).exitCode, 0);
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"), mailerLogEntry);

  // Existing: appended to.
  ASSERT_EQ(tree.run({"/\\", "/L"}).exitCode, 0);
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"), mailerLogEntry + mailerLogEntry);

  // Read-only: the blinking light-red line, exit 12, nothing written.
  makeReadOnly(tree.fdDir() / "FD.LOG");
  RunOptions options = tree.options({"/\\", "/L", "/C"});
  options.terminal = true;
  const RunResult refused = runPagelet(options);
  EXPECT_EQ(refused.exitCode, 12);
  if (onWindows()) {
    // Wine's console redraws the screen it holds; a Windows console cannot
    // blink, so the line is plain light red.
    const std::string shown = screenText(refused.output);
    const std::string line = "\nError " + utf8Arrow + " Access denied with FrontDoor LogFile\n";
    ASSERT_GE(shown.size(), line.size());
    EXPECT_EQ(shown.substr(shown.size() - line.size()), line) << refused.output;
    // The last colour set before the line; the return to normal after it
    // shows only once something is written in it, which may never happen.
    std::vector<int> colours = foregroundColours(refused.output);
    while (!colours.empty() && colours.back() == 0) {
      colours.pop_back();
    }
    ASSERT_FALSE(colours.empty()) << refused.output;
    EXPECT_EQ(colours.back(), 91) << refused.output;
  } else {
    const std::string tail =
        "\x1b[0;5;91m\nError " + utf8Arrow + " Access denied with FrontDoor LogFile\n\x1b[0m";
    ASSERT_GE(refused.output.size(), tail.size());
    EXPECT_EQ(refused.output.substr(refused.output.size() - tail.size()), tail) << refused.output;
  }
  EXPECT_EQ(readText(tree.fdDir() / "FD.LOG"), mailerLogEntry + mailerLogEntry);
  EXPECT_EQ(readBytes(tree.fdDir() / "LASTCALL.FD"), zeroRecords(224, 1));
}

TEST_F(ProcessFax, RelativeMailerLogPathFoundOnlyUnderFd) {
  tree.setup().logFilePath = "FRONTDOR.LOG";
  tree.writeSetup();
  writeFile(tree.fdDir() / "FRONTDOR.LOG", "old\r\n");
  ASSERT_EQ(tree.run({"/L"}).exitCode, 0);
  EXPECT_EQ(readText(tree.fdDir() / "FRONTDOR.LOG"), "old\r\n" + mailerLogEntry);
  EXPECT_FALSE(fs::exists(tree.workDir() / "FRONTDOR.LOG"));
}

// The log path names, relative to the root, the log in C:\FD; an empty entry
// of FD would find it there. Skipped, the search goes on to C:\FD and finds
// the same relative path below it.
TEST_F(ProcessFax, EmptyFdEntriesAreSkipped) {
  const fs::path atRoot = tree.fdDir() / "FRONTDOR.LOG";
  const fs::path relative = atRoot.relative_path();
  tree.setup().logFilePath = relative.string();
  tree.writeSetup();
  writeFile(tree.fdDir() / "LASTCALL.FD", zeroRecords(224, 1));
  writeFile(tree.fdDir() / "INBOUND.HIS", zeroRecords(102, 1));
  writeFile(atRoot, "root\r\n");
  fs::create_directories((tree.fdDir() / relative).parent_path());
  writeFile(tree.fdDir() / relative, "fd\r\n");
  for (const std::string fd : {";C:\\FD", ";;C:\\FD;"}) {
    SCOPED_TRACE("FD=" + fd);
    // The same line again, on purpose.
    RunOptions options = tree.options({"/L", "/\\"});
    options.env["FD"] = fd;
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, banner() + added);
  }
  EXPECT_EQ(readText(atRoot), "root\r\n");
  EXPECT_EQ(readText(tree.fdDir() / relative), "fd\r\n" + mailerLogEntry + mailerLogEntry);
}

TEST_F(ProcessFax, ShortSetupFileIsReadPastItsEnd) {
  tree.setup().fileSize = 14698;
  tree.writeSetup();
  const RunResult result = tree.run({"/L"});
  EXPECT_EQ(result.exitCode, 100);
  EXPECT_EQ(result.output,
            banner() + "Runtime error 100 (Read past end of file) on C:\\FD\\SETUP.FD\n");
  EXPECT_FALSE(fs::exists(tree.fdDir() / "FD.LOG"));
}

}  // namespace
}  // namespace pagelet::test
