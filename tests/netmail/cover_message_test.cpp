/*
 * Checks the netmail message that carries a fax's cover text, first as bytes in memory, then as a
 * file in a netmail directory. The byte tests compose a message from a fax, a setup record, a date
 * text and a serial value, and compare it whole or in slices at fixed offsets. The filing tests
 * take a work file, compose, and file under a free number, while files written beforehand or
 * between the steps, and forked processes, play the other tasks. Ends of the run are seen as exit
 * codes, with -1 for a call that returned.
 */
#include "netmail/cover_message.h"
#include "dos/file_search.h"
#include "netmail/msgid_serial.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/record_bytes.h"
#include "common/scratch.h"
#include "common/text_shape.h"
#include "fixtures/expected_message.h"
#include "fixtures/frontdoor_fixture.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"

namespace pagelet {
namespace {

using test::Bytes;
using test::exampleFax;
using namespace std::string_literals;

// The writer as a run calls it: the work file taken first, then the message.
void fileCoverMessage(const FaxRecord& fax) {
  // The setup is read first because its netmail directory decides where the work file goes. The
  // serial file's path is derived from where SETUP.FD is found through FD, and a serial is taken
  // only once the work file object exists.
  const SetupRecord setup = readSetupForCoverMessage();
  WorkFile work(setup.netmailDir());
  MsgidSerialFile serial(msgidSerialPath(findInEnvDirs(setupFileName, "FD").path));
  writeCoverMessage(
      composeCoverMessage(fax, setup, messageDateText(platform::localNow()), serial.take()),
      netmailDirectory(setup), work);
}

// The range must lie inside the message. Zero bytes are copied like others, so padding and
// terminators can be compared too.
std::string textOf(const Bytes& bytes, std::size_t from, std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

SetupRecord setupOf(const test::SetupFields& fields) {
  return SetupRecord(test::setupFileBytes(fields));
}

// The smallest message: every fax text empty, address 1:1/1, domain "x".
TEST(CoverMessageBytes, SmallestMessageIsExactly438Bytes) {
  test::SetupFields fields;
  fields.zone = 1;
  fields.net = 1;
  fields.node = 1;
  fields.point = 0;
  fields.domainName = "x";
  fields.sysopName = "Joe Sysop";
  fields.inboundDir = "C:\\FD\\FAX\\";
  const Bytes message =
      composeCoverMessage(FaxRecord{}, setupOf(fields), "05 Mar 94  14:07:09", 0x0a3f1200).bytes();

  test::ExpectedMessage expected;
  expected.attach = "C:\\FD\\FAX\\";
  expected.date = "05 Mar 94  14:07:09";
  expected.zone = expected.net = expected.node = 1;
  expected.domain = "x";
  // The serial appears as eight lower-case hex digits with its leading zero kept.
  expected.msgidDigits = "0a3f1200";
  // These fields start out with the example fax's texts, so they are emptied to match a default
  // FaxRecord.
  expected.remoteId = expected.pages = expected.status = expected.speed = expected.size = "";
  EXPECT_EQ(message.size(), 438U);
  EXPECT_EQ(message, test::expectedMessageBytes(expected));
}

TEST(CoverMessageBytes, BodyLinesCarryTheFaxTextsAsTheyAre) {
  const Bytes message =
      composeCoverMessage(exampleFax(), setupOf({}), "01 Jan 00  00:00:00", 0xdeadbeef).bytes();
  // The header takes 190 bytes and the text follows it, so this test compares the text alone.
  const std::string text = textOf(message, 190, message.size() - 190);
  test::ExpectedMessage expected;
  expected.msgidDigits = "deadbeef";
  EXPECT_EQ(text, test::expectedMessageText(expected));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 0) << "lines end in CR alone";
}

// A point's zone and point go in INTL, FMPT and TOPT lines before the MSGID,
// from and to the system itself; a node's message has none of them.
TEST(CoverMessageBytes, ControlLinesForEachAddressForm) {
  struct Case {
    std::uint16_t point;
    std::string domain;
    std::uint32_t value;
    std::string lines;
  };
  // An empty domain still leaves the "@" and the blank before the digits, and point 0 adds no ".0"
  // to the address. The literals are split after \x01 where an F follows, because a hex escape
  // takes in every hex digit after it and F is one.
  const Case cases[] = {
      {0, "abc", 0x0a3f1200,
       "\x01MSGID: 1:2/3@abc 0a3f1200\r\x01"
       "FLAGS"},
      {7, "abc", 0x0a3f1200,
       "\x01INTL 1:2/3 1:2/3\r\x01"
       "FMPT 7\r\x01TOPT 7\r\x01MSGID: 1:2/3.7@abc 0a3f1200\r\x01"
       "FLAGS"},
      {0, "", 0x000000ff,
       "\x01MSGID: 1:2/3@ 000000ff\r\x01"
       "FLAGS"},
      {65535, "", 0,
       "\x01INTL 1:2/3 1:2/3\r\x01"
       "FMPT 65535\r\x01TOPT 65535\r\x01MSGID: 1:2/3.65535@ "
       "00000000\r\x01"
       "FLAGS"},
  };
  for (const Case& c : cases) {
    // The leading \x01 is left out of the trace text.
    SCOPED_TRACE(c.lines.substr(1));
    test::SetupFields fields;
    fields.zone = 1;
    fields.net = 2;
    fields.node = 3;
    fields.point = c.point;
    fields.domainName = c.domain;
    const Bytes message = composeCoverMessage(exampleFax(), setupOf(fields), "", c.value).bytes();
    // The expected lines run up to the word FLAGS, so the comparison also shows that nothing
    // stands between the MSGID line and the flags.
    EXPECT_EQ(textOf(message, 190, c.lines.size()), c.lines);
    // Zone and point are not in the header; nets and nodes are.
    EXPECT_EQ(textOf(message, 176, 8), std::string(8, '\0'));
    // The sender's and the addressee's words are equal because the system writes to itself. Zone
    // 1, net 2 and node 3 all differ, so a value in the wrong place would show.
    EXPECT_EQ(test::le16At(message, 166), 3);
    EXPECT_EQ(test::le16At(message, 168), 3);
    EXPECT_EQ(test::le16At(message, 172), 2);
    EXPECT_EQ(test::le16At(message, 174), 2);
  }
}

TEST(CoverMessageBytes, FullLengthFieldsHaveNoTerminator) {
  test::SetupFields fields;
  fields.sysopName = std::string(36, 'S');
  // This directory is 61 characters long without a final separator, so one is added before the
  // file name and the last X of FAX0001.FAX falls off. The second directory ends in its own
  // separator, gets no other, and the whole name fits.
  fields.inboundDir = "C:\\" + std::string(58, 'D');
  const FaxRecord fax = exampleFax();  // 61 + separator + 11 = 73: cut to 72
  Bytes message = composeCoverMessage(fax, setupOf(fields), "05 Mar 94  14:07:09", 1).bytes();
  // The name fills bytes 36 to 71 and the subject starts right behind it at 72, so there is no
  // room for a zero between them.
  EXPECT_EQ(textOf(message, 36, 36), std::string(36, 'S'));
  EXPECT_EQ(textOf(message, 72, 72), "C:\\" + std::string(58, 'D') + "\\FAX0001.FA");
  EXPECT_EQ(textOf(message, 144, 20), "05 Mar 94  14:07:09\0"s);

  fields.inboundDir = "C:\\" + std::string(57, 'D') + "\\";  // 61 + 11 = 72: fills the field
  message = composeCoverMessage(fax, setupOf(fields), "05 Mar 94  14:07:09", 1).bytes();
  EXPECT_EQ(textOf(message, 72, 72), "C:\\" + std::string(57, 'D') + "\\FAX0001.FAX");
  EXPECT_EQ(message[144], '0') << "the cut subject stays inside its field";
}

// --- Filing into a netmail directory ----------------------------------------

class NetmailTree : public ::testing::Test {
 protected:
  // The directories come first, since the setup file is written into one of them and another
  // becomes the current directory.
  NetmailTree() {
    std::filesystem::create_directories(dir_ / "fd");
    std::filesystem::create_directories(dir_ / "NETMAIL");
    std::filesystem::create_directories(dir_ / "cwd");
    fields_.netmailDir = netmail().string() + "/";
    fields_.inboundDir = "C:\\FD\\FAX\\";
    writeSetup();
    cwd_.emplace(dir_ / "cwd");
  }
  void writeSetup() { test::writeSetupFile(dir_ / "fd" / "SETUP.FD", fields_); }
  std::filesystem::path netmail() const { return dir_ / "NETMAIL"; }

  // The message as filed, with the date field and the MSGID digits (which
  // change with the clock) replaced by '#'.
  std::string withoutClock(const Bytes& message) const {
    std::string text(message.begin(), message.end());
    // Text shorter than a header is returned unchanged, so a truncated file fails the comparison
    // instead of being indexed past its end.
    if (text.size() < 190) {
      return text;
    }
    // Covers the 19 date characters, 144 to 162. The zero byte after them is left in place and is
    // still compared.
    std::fill(text.begin() + 144, text.begin() + 163, '#');
    // The digits follow the first blank after the domain: in "1:1/1@x 0a3f1200" the search goes
    // from the "@" to the blank and one further. It starts at 190 so that an "@" in the header is
    // not taken.
    const std::size_t digits = text.find(' ', text.find('@', 190)) + 1;
    text.replace(digits, 8, 8, '#');
    return text;
  }
  std::string expectedWithoutClock(const FaxRecord& fax) const {
    // The empty date and serial 0 do not matter, as both places are masked. The setup values come
    // from fields_ as it stands at the call, so a test that changes them gets a matching
    // expectation.
    return withoutClock(composeCoverMessage(fax, setupOf(fields_), "", 0).bytes());
  }

  test::ScratchDir dir_;
  test::SetupFields fields_;
  test::ScopedEnv fd_{"FD", (dir_.str() + "/fd").c_str()};
  test::ScopedEnv drive_{"PAGELET_DRIVE_C", dir_.str().c_str()};
  // Optional because the directory must exist before it can be entered. Declared last, it is
  // destroyed first, so the current directory is left before the scratch tree goes.
  std::optional<test::ScopedCurrentDir> cwd_;
};

TEST_F(NetmailTree, EmptyDirectoryGetsMessageTwo) {
  fields_.netmailDir = "C:\\NETMAIL\\";  // a DOS path, as SETUP.FD holds it
  // The constructor has already written the setup file, so a changed field takes effect only when
  // the file is written again.
  writeSetup();
  fileCoverMessage(exampleFax());
  ASSERT_EQ(test::sortedNames(netmail()), std::vector<std::string>{"2.MSG"});
  const Bytes filed = test::readBytes(netmail() / "2.MSG");
  EXPECT_EQ(withoutClock(filed), expectedWithoutClock(exampleFax()));
  // The date comes from the clock, so only its shape can be checked here.
  EXPECT_TRUE(test::hasShape(textOf(filed, 144, 19), "99 Aaa 99  99:99:99"))
      << textOf(filed, 144, 19);
  EXPECT_NE(test::msgidDigits(std::string(filed.begin() + 190, filed.end()),
                              "\x01MSGID: 2:280/1@fidonet "),
            "");
}

TEST_F(NetmailTree, EmptyNetmailTextFilesIntoTheCurrentDirectory) {
  fields_.netmailDir = "";
  writeSetup();
  // From 9 the next number is 10: names are compared as numbers, although "10.MSG" sorts before
  // "9.MSG" in the list below.
  test::writeFile(dir_ / "cwd" / "9.MSG", "old");
  fileCoverMessage(exampleFax());
  EXPECT_EQ(test::sortedNames(dir_ / "cwd"), (std::vector<std::string>{"10.MSG", "9.MSG"}));
  EXPECT_EQ(test::readText(dir_ / "cwd" / "9.MSG"), "old");
}

// The numbers end at 65535 and never wrap to 0 (-1.MSG reads as 65535):
// with none left the run ends with 2 and a line, leaving no work file and
// no message; 65535 itself is still given.
TEST_F(NetmailTree, NumbersEndAt65535AndNeverWrap) {
  struct Case {
    const char* present;
    int exitCode;  // -1: filed, the run goes on
    const char* filed;
  };
  for (const Case c : {Case{"65534.MSG", -1, "65535.MSG"}, Case{"65535.MSG", 2, nullptr},
                       Case{"-1.MSG", 2, nullptr}}) {
    SCOPED_TRACE(c.present);
    // Each case starts with a new directory holding one file, since a message left from the case
    // before would raise the numbering.
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    test::writeFile(netmail() / c.present, "last");
    ::testing::internal::CaptureStderr();
    const int code = test::exitCodeOf([] { fileCoverMessage(exampleFax()); });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode);
    // The file that was there is expected in both outcomes; the filed message joins it only when a
    // number was left.
    std::vector<std::string> names{c.present};
    if (c.filed != nullptr) {
      names.emplace_back(c.filed);
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_NE(errors.find("pagelet: no message number is left in the netmail directory"),
                std::string::npos)
          << errors;
      EXPECT_NE(errors.find("its work file removed"), std::string::npos) << errors;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::sortedNames(netmail()), names) << "no 0.MSG, no work file";
    EXPECT_EQ(test::readText(netmail() / c.present), "last");
  }
}

// Another task takes the last number between this run's listing and its
// filing: the work file is removed and the run ends with 2.
TEST_F(NetmailTree, LastNumberTakenMeanwhileEndsWith2) {
  test::writeFile(netmail() / "65534.MSG", "older");
  const platform::RunListings listings;
  const SetupRecord setup = readSetupForCoverMessage();
  // Held in an optional so that the test can let go of the work file before it lists the
  // directory.
  std::optional<WorkFile> work(std::in_place, setup.netmailDir());
  // The numbering has to be seen while 65535 is still free; the other task's file is written only
  // after this.
  ASSERT_EQ(nextMessage(setup.netmailDir()).number, 65535);
  test::writeFile(netmail() / "65535.MSG", "theirs");
  ::testing::internal::CaptureStderr();
  // Composed outside the guarded call, so the exit code can come only from the writing.
  const CoverMessage message = composeCoverMessage(exampleFax(), setup, "", 1);
  const int code =
      test::exitCodeOf([&] { writeCoverMessage(message, netmailDirectory(setup), *work); });
  const std::string errors = ::testing::internal::GetCapturedStderr();
  work.reset();
  EXPECT_EQ(code, 2);
  EXPECT_NE(errors.find("no message number is left"), std::string::npos) << errors;
  EXPECT_EQ(test::sortedNames(netmail()), (std::vector<std::string>{"65534.MSG", "65535.MSG"}));
  EXPECT_EQ(test::readText(netmail() / "65535.MSG"), "theirs");
}

// Other tasks file messages after this run listed the netmail directory: the
// numbers they took are walked past, and nothing of theirs is replaced.
TEST_F(NetmailTree, NumbersTakenSinceTheListingAreWalkedPast) {
  test::writeFile(netmail() / "4.MSG", "ours");
  const platform::RunListings listings;
  // The callback ignores the names because the listing is made for its own sake, while 4.MSG is
  // the only message. Filing would then begin at 5, finds 5 and 6 taken, and ends at 7.
  ASSERT_TRUE(platform::forEachDirectoryEntry(netmail().string(), [](std::string_view) {}));
  test::writeFile(netmail() / "5.MSG", "theirs 5");
  test::writeFile(netmail() / "6.MSG", "theirs 6");
  fileCoverMessage(exampleFax());
  EXPECT_EQ(test::sortedNames(netmail()),
            (std::vector<std::string>{"4.MSG", "5.MSG", "6.MSG", "7.MSG"}));
  EXPECT_EQ(test::readText(netmail() / "5.MSG"), "theirs 5");
  EXPECT_EQ(test::readText(netmail() / "6.MSG"), "theirs 6");
  EXPECT_EQ(withoutClock(test::readBytes(netmail() / "7.MSG")), expectedWithoutClock(exampleFax()));
}

// The numbering the run's checks found is filed under as it stands: numbers
// other tasks took since are walked past, and with the last one taken the
// run ends with 2, the work file removed.
TEST_F(NetmailTree, TheChecksNumberingStandsAndTakenNumbersArePassedOver) {
  struct Case {
    const char* ours;
    std::vector<std::string> theirs;
    int exitCode;  // -1: filed
    const char* filed;
  };
  for (const Case& c : {Case{"4.MSG", {"5.MSG", "6.MSG"}, -1, "7.MSG"},
                        Case{"65534.MSG", {"65535.MSG"}, 2, nullptr}}) {
    SCOPED_TRACE(c.ours);
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    test::writeFile(netmail() / c.ours, "ours");
    const platform::RunListings listings;
    const SetupRecord setup = readSetupForCoverMessage();
    std::optional<WorkFile> work(std::in_place, setup.netmailDir());
    // Taken before the other tasks' files appear and handed to the writer below. In the first case
    // it stands at 5, so 5 and 6 are passed and 7 is used; in the second it is 65535, with nothing
    // after it to move on to.
    const NextMessage checked = nextMessage(netmailDirectory(setup));
    for (const std::string& name : c.theirs) {
      test::writeFile(netmail() / name, "theirs");
    }
    ::testing::internal::CaptureStderr();
    const CoverMessage message = composeCoverMessage(exampleFax(), setup, "", 1);
    const int code = test::exitCodeOf(
        [&] { writeCoverMessage(message, netmailDirectory(setup), *work, &checked); });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    work.reset();
    EXPECT_EQ(code, c.exitCode) << errors;
    // The expected list is the other tasks' files, our older one and the new message if there is
    // one. It is sorted as text to match sortedNames.
    std::vector<std::string> names = c.theirs;
    names.emplace_back(c.ours);
    if (c.filed != nullptr) {
      names.emplace_back(c.filed);
      // The message composed above is at hand, so the filed bytes are compared with it directly.
      EXPECT_EQ(withoutClock(test::readBytes(netmail() / c.filed)), withoutClock(message.bytes()));
    } else {
      EXPECT_NE(errors.find("its work file removed"), std::string::npos) << errors;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::sortedNames(netmail()), names) << "nothing replaced, no work file";
    for (const std::string& name : c.theirs) {
      EXPECT_EQ(test::readText(netmail() / name), "theirs");
    }
  }
}

TEST_F(NetmailTree, MissingNetmailDirectoryEndsWith2AndPrintsNothing) {
  // Only the netmail directory goes; SETUP.FD still names it, so the setup is read and the failure
  // comes later.
  std::filesystem::remove(netmail());
  ::testing::internal::CaptureStdout();
  const int code = test::exitCodeOf([] { fileCoverMessage(exampleFax()); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, 2);
}

TEST_F(NetmailTree, MissingSetupFileEndsWith1) {
  std::filesystem::remove(dir_ / "fd" / "SETUP.FD");
  ::testing::internal::CaptureStdout();
  const int code = test::exitCodeOf([] { fileCoverMessage(exampleFax()); });
  const std::string shown = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  // Unlike a missing netmail directory, a missing setup file is reported on standard output, and
  // the exit code is 1.
  EXPECT_NE(shown.find("File 'SETUP.FD' not found"), std::string::npos) << shown;
  EXPECT_TRUE(test::sortedNames(netmail()).empty());
}

// Another task holds PAGELET.TMP: this run files through a work file of its
// own, leaves the other task's file alone and leaves no work file behind.
TEST_F(NetmailTree, BusyWorkFileIsLeftToItsHolder) {
  // The first pipe tells the parent that the file is held, the second keeps the child alive until
  // the parent is done.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    platform::File work;
    const std::string path = netmail().string() + "/PAGELET.TMP";
    const bool held = platform::openWorkFile(work, path) == 0;
    const std::uint8_t data[] = {'b', 'u', 's', 'y'};
    const bool written = held && work.write(data) == 0;
    // A failed open or write is signalled as 'n', so the parent stops instead of testing against a
    // file nobody holds.
    const char signal = written ? 'y' : 'n';
    (void)!::write(ready[1], &signal, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char signal = 'n';
  // Waits until the child holds the file; without this the parent could file first. Its own write
  // end is closed by now, so a child that dies early gives a read of 0 instead of a hang.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ASSERT_EQ(signal, 'y');

  const int code = test::exitCodeOf([] { fileCoverMessage(exampleFax()); });
  // The directory and the held file are read before the release, so they show the state while the
  // other task still has its file. The checks follow after the child has been collected.
  const std::vector<std::string> names = test::sortedNames(netmail());
  const std::string held = test::readText(netmail() / "PAGELET.TMP");
  ::close(release[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);

  EXPECT_EQ(code, -1);
  EXPECT_EQ(names, (std::vector<std::string>{"2.MSG", "PAGELET.TMP"}));
  EXPECT_EQ(held, "busy");
  EXPECT_EQ(withoutClock(test::readBytes(netmail() / "2.MSG")), expectedWithoutClock(exampleFax()));
}

// Tasks of a multi-line system filing at the same moment: every message is
// filed whole under a number of its own, and no work file is left.
TEST_F(NetmailTree, ConcurrentTasksEachFileTheirOwnMessage) {
  constexpr int tasks = 8;
  const auto faxOf = [](int task) {
    FaxRecord fax = exampleFax();
    fax.remoteId = "TASK " + std::to_string(task);
    return fax;
  };
  // Nothing is written to this pipe. The children block reading it, and the parent's closing of
  // the write end releases them together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int task = 0; task < tasks; ++task) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Each child closes its inherited write end, because a read reports the end only when no
    // process holds one open.
    if (pid == 0) {
      ::close(start[1]);
      char ignored;
      (void)!::read(start[0], &ignored, 1);  // all start when the parent closes the pipe
      const int code = test::exitCodeOf([&] { fileCoverMessage(faxOf(task)); });
      ::_exit(code == -1 ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_EQ(test::childrenFailed(children), 0);

  const std::vector<std::string> names = test::sortedNames(netmail());
  ASSERT_EQ(names.size(), static_cast<std::size_t>(tasks));
  // Which task gets which number is not predictable, so contents are compared as sets and the
  // remote ID tells them apart. The eight files must give eight different texts: one message filed
  // twice would leave the set short.
  std::set<std::string> filed;
  for (const std::string& name : names) {
    ASSERT_TRUE(name.ends_with(".MSG")) << name;
    filed.insert(withoutClock(test::readBytes(netmail() / name)));
  }
  std::set<std::string> expected;
  for (int task = 0; task < tasks; ++task) {
    expected.insert(expectedWithoutClock(faxOf(task)));
  }
  EXPECT_EQ(filed, expected);
}

}  // namespace
}  // namespace pagelet
