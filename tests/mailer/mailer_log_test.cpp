/*
 * Checks the text of one mailer log entry and the way it reaches the log file. The first tests
 * compare the composed string with literal text for given fax fields and a start date. The tree
 * tests go the whole way: they write a setup file into a scratch directory, have its log path read
 * and resolved, write an entry and read the log back. Ends of the run are observed as exit codes,
 * and forked children write together to show that entries stay whole.
 */
#include "mailer/mailer_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/scratch.h"
#include "fixtures/frontdoor_fixture.h"
#include "mailer/setup_record.h"

namespace pagelet {
namespace {

using test::exampleFax;

// Year, month, day and weekday, the weekday counted from 0 for Sunday. The day is 14 while the
// expected heading says 15, which shows that the printed day comes from the fax.
const StartDate friday1994{1994, 10, 14, 5};

const std::string exampleEntry =
    "\r\n"
    "----------  Fri 15 Oct 94, Pagewatch+ " PAGELET_VERSION
    "GA\r\n"
    "+ 09.23.00  FAX: Received 3 page(s) at 9600 bps (ID: 555 1234 )\r\n"
    "* 09.23.00  FAX: Size 123,456 bytes\r\n";

TEST(MailerLogEntry, WorkedExample) {
  EXPECT_EQ(mailerLogEntry(exampleFax(), friday1994), exampleEntry);
}

TEST(MailerLogEntry, TimeSizeAndRemoteId) {
  struct Case {
    std::int16_t hour, minute;
    std::string size, remoteId;
    std::string plusLine, starLine;
  };
  // Sizes lose their leading blanks and gain a comma every three digits from the right: "12345678"
  // gives 12,345,678. In the remote ID leading blanks go and each later run shrinks to one, so "
  // A  B  " gives "A B ", with its last blank kept.
  const Case cases[] = {
      {0, 5, "     123", "FAXCO", "+ 00.05.00  FAX: Received 3 page(s) at 9600 bps (ID: FAXCO)",
       "* 00.05.00  FAX: Size 123 bytes"},
      {23, 59, "    1234", "  A  B  ", "+ 23.59.00  FAX: Received 3 page(s) at 9600 bps (ID: A B )",
       "* 23.59.00  FAX: Size 1,234 bytes"},
      {12, 0, "12345678", "", "+ 12.00.00  FAX: Received 3 page(s) at 9600 bps (ID: )",
       "* 12.00.00  FAX: Size 12,345,678 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plusLine);
    FaxRecord fax = exampleFax();
    fax.hour = c.hour;
    fax.minute = c.minute;
    fax.sizeText = c.size;
    fax.remoteId = c.remoteId;
    EXPECT_EQ(mailerLogEntry(fax, friday1994),
              "\r\n----------  Fri 15 Oct 94, Pagewatch+ " PAGELET_VERSION "GA\r\n" + c.plusLine +
                  "\r\n" + c.starLine + "\r\n");
  }
}

// The heading takes the run's weekday and year, and the fax's day columns as
// they stand (" 5" keeps its blank) and month; a month that is none still
// gives the heading its shape.
TEST(MailerLogEntry, HeadingTakesTheRunsWeekdayAndYear) {
  struct Case {
    StartDate run;
    std::string dayColumns;
    std::int16_t month;
    std::string heading;
  };
  const Case cases[] = {
      {{2005, 3, 6, 0}, " 5", 3, "Sun  5 Mar 05"},
      {{2000, 12, 30, 6}, "31", 12, "Sat 31 Dec 00"},
      {{1994, 10, 14, 5}, "", 0, "Fri  ??? 94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    FaxRecord fax = exampleFax();
    fax.dayColumns = c.dayColumns;
    fax.month = c.month;
    const std::string entry = mailerLogEntry(fax, c.run);
    // The search starts at 2 to pass the CR LF that opens the entry, so it finds the end of the
    // heading line.
    EXPECT_EQ(entry.substr(0, entry.find("\r\n", 2) + 2),
              "\r\n----------  " + c.heading + ", Pagewatch+ " PAGELET_VERSION "GA\r\n");
  }
}

class MailerLogTree : public ::testing::Test {
 protected:
  void useLogPath(const std::string& logPath) {
    test::SetupFields fields;
    fields.logFilePath = logPath;
    test::writeSetupFile(setupPath(), fields);
  }
  std::string setupPath() const { return (dir_ / "SETUP.FD").string(); }
  // The log that SETUP.FD names, found and written as a run does.
  void writeEntry(const FaxRecord& fax) const {
    platform::File log;
    writeMailerLogEntry(mailerLogEntry(fax, friday1994),
                        findMailerLog(readSetupRecord(setupPath()), setupPath()), log);
  }

  // The directory is declared first because both environment values are built from its path, and
  // it is destroyed last.
  test::ScratchDir dir_;
  test::ScopedEnv drive_{"PAGELET_DRIVE_C", dir_.str().c_str()};
  test::ScopedEnv fd_{"FD", (dir_.str() + "/fd").c_str()};
};

TEST_F(MailerLogTree, MissingLogIsCreatedHoldingTheEntryAlone) {
  std::filesystem::create_directory(dir_ / "LOGS");
  // PAGELET_DRIVE_C makes the scratch directory drive C, so this names LOGS/FD.LOG inside it.
  useLogPath("C:\\LOGS\\FD.LOG");
  writeEntry(exampleFax());
  EXPECT_EQ(test::readText(dir_ / "LOGS" / "FD.LOG"), exampleEntry);
}

TEST_F(MailerLogTree, RelativeLogIsFoundInTheFdDirectory) {
  std::filesystem::create_directory(dir_ / "fd");
  test::writeFile(dir_ / "fd" / "FD.LOG", "earlier lines\r\n");
  useLogPath("FD.LOG");
  // Run from the scratch root, so a log opened relative to the current directory would show up
  // there as a second FD.LOG.
  test::ScopedCurrentDir inScratch(dir_.path());
  writeEntry(exampleFax());
  EXPECT_EQ(test::readText(dir_ / "fd" / "FD.LOG"), "earlier lines\r\n" + exampleEntry);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "FD.LOG")) << "nothing created beside it";
}

TEST_F(MailerLogTree, SocketAtTheLogIsAnIoStop) {
  // A socket exists and is not a directory, so the search finds it; it is
  // no log, and no locked or read-only one either (those give exit 12).
  const std::string socketPath = (dir_ / "FD.LOG").string();
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also adds a terminating zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  useLogPath(socketPath);
  ::testing::internal::CaptureStdout();
  const int code = test::exitCodeOf([&] { writeEntry(exampleFax()); });
  const std::string shown = ::testing::internal::GetCapturedStdout();
  ::close(socketFd);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(shown, "") << "the I/O stop is reported by the run, not here";
}

TEST_F(MailerLogTree, SetupRecordTooShortIsAnIoStop) {
  test::SetupFields fields;
  // The file size and the exit code are both 100 by coincidence: a file of 14698 bytes ends with
  // the same code.
  fields.fileSize = 100;
  test::writeSetupFile(setupPath(), fields);
  EXPECT_EQ(test::exitCodeOf([&] { writeEntry(exampleFax()); }), 100);
}

// Entries of tasks that log at the same moment never interleave: each entry
// goes out in one write to a file opened for appending.
TEST_F(MailerLogTree, ConcurrentEntriesStayWhole) {
  const std::filesystem::path log = dir_ / "FD.LOG";
  test::writeFile(log, "");
  useLogPath(log.string());
  constexpr int tasks = 8;
  constexpr int entriesPerTask = 25;
  const auto faxOf = [](int task, int entry) {
    FaxRecord fax = exampleFax();
    // The closing bracket after the ID keeps the entry for FAX 2 from matching inside the one for
    // FAX 20.
    fax.remoteId = "TASK " + std::to_string(task) + " FAX " + std::to_string(entry);
    return fax;
  };

  std::vector<pid_t> children;
  for (int task = 0; task < tasks; ++task) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child leaves through _exit, so the fixture's destructors do not run in it and the
      // scratch directory stays for the parent.
      int status = 0;
      for (int entry = 0; entry < entriesPerTask; ++entry) {
        if (test::exitCodeOf([&] { writeEntry(faxOf(task, entry)); }) != -1) {
          status = 1;
        }
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  EXPECT_EQ(test::childrenFailed(children), 0);

  const std::string content = test::readText(log);
  std::size_t total = 0;
  for (int task = 0; task < tasks; ++task) {
    for (int entry = 0; entry < entriesPerTask; ++entry) {
      const std::string expected = mailerLogEntry(faxOf(task, entry), friday1994);
      const std::size_t at = content.find(expected);
      EXPECT_NE(at, std::string::npos) << "entry " << task << "/" << entry;
      // No second copy may follow. If the first search failed, at + 1 wraps to 0 and this search
      // fails as well.
      EXPECT_EQ(content.find(expected, at + 1), std::string::npos);
      total += expected.size();
    }
  }
  // With each of the 200 entries found once, equal lengths leave no room for fragments.
  EXPECT_EQ(content.size(), total) << "nothing but whole entries";
}

}  // namespace
}  // namespace pagelet
