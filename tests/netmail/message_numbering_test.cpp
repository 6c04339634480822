/*
 * Checks how the next message number, its file extension and the date text of a message are worked
 * out. The numbering tests fill a scratch directory with empty files or subdirectories and pass
 * its path to nextMessage, which goes by the names it finds there. That path may be a plain one, a
 * DOS one mapped through PAGELET_DRIVE_C, or empty. messageDateText is checked from fixed times
 * and needs no directory.
 */
#include "netmail/message_numbering.h"
#include "netmail/message_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"

namespace pagelet {
namespace {

TEST(NextMessage, HighestNumberPlusOne) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::uint16_t next;
  };
  // An empty directory gives 2, so 1 counts as taken even without a 1.MSG. Numbers are kept to 16
  // bits: 70000 reads as 70000 - 65536 = 4464 and gives 4465, while -1 reads as 65535 and leaves
  // no number, shown as 0.
  const Case cases[] = {
      {{}, {}, 2},
      {{"1.MSG"}, {}, 2},
      {{"5.MSG", "12.MSG", "99.TXT", "100", "300.MSG.BAK"}, {}, 13},
      {{"ABC.MSG", "12A.MSG", ".MSG"}, {}, 2},
      {{"0007.MSG"}, {}, 8},
      {{"3.MSG"}, {"20.MSG"}, 21},
      {{"70000.MSG"}, {}, 4465},
      {{"65535.MSG", "7.MSG"}, {}, 0},  // none left: never wraps to 0
      {{"-1.MSG"}, {}, 0},
      {{"65534.MSG"}, {}, 65535},
      {{"12.msg", "4.Msg"}, {}, 13},
      {{"PAGELET.TMP", "8.MSG"}, {}, 9},
      // The number ends at the first '.'; the rest of the reading is textToWord's.
      {{"12.5.MSG"}, {}, 13},
      {{"0.7.MSG", "3.MSG"}, {}, 4},
      {{"65536.9.MSG"}, {}, 2},
      {{"$1F.MSG", " 6.MSG"}, {}, 32},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    std::string names;
    for (const std::string& name : c.files) {
      test::writeFile(dir / name, "");
      names += name + " ";
    }
    // A directory uses up its number just as a file does: 20 beats 3, so 21 follows.
    for (const std::string& name : c.directories) {
      std::filesystem::create_directory(dir / name);
      names += name + "/ ";
    }
    SCOPED_TRACE(names);
    EXPECT_EQ(nextMessage(dir.str() + "/").number, c.next);
  }
}

// A new message takes the case its directory already uses, so that tossers
// that open "N.msg" on a case-sensitive system find it.
TEST(NextMessage, NamedInTheCaseTheDirectoryUses) {
  struct Case {
    std::string directory;
    std::vector<std::string> files;
    std::uint16_t number;
    std::string extension;
  };
  // The file with the highest number decides, whatever the directory is called: 9.MSG beats 3.msg,
  // so 10 gets .MSG. Without a numbered message the directory's name decides, and NetMail shows
  // that mixed case gives .MSG.
  const Case cases[] = {
      {"netmail", {}, 2, ".msg"},
      {"NETMAIL", {}, 2, ".MSG"},
      {"NetMail", {}, 2, ".MSG"},
      {"mail2", {"PAGELET.TMP", "NOTE.TXT"}, 2, ".msg"},
      {"NETMAIL", {"7.msg"}, 8, ".msg"},
      {"netmail", {"7.MSG"}, 8, ".MSG"},
      {"netmail", {"3.msg", "9.MSG"}, 10, ".MSG"},
      {"NETMAIL", {"9.msg", "3.MSG"}, 10, ".msg"},
      {"netmail", {"4.Msg"}, 5, ".Msg"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    std::filesystem::create_directory(dir / c.directory);
    std::string names = c.directory + ": ";
    for (const std::string& name : c.files) {
      test::writeFile(dir / c.directory / name, "");
      names += name + " ";
    }
    SCOPED_TRACE(names);
    const NextMessage next = nextMessage((dir / c.directory).string() + "/");
    EXPECT_EQ(next.number, c.number);
    EXPECT_EQ(next.extension, c.extension);
  }
}

// The directory's own name is its name on disk, however the text spells it.
TEST(NextMessage, TheDirectorysNameOnDiskCounts) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir / "fd" / "netmail");
  test::ScopedEnv drive("PAGELET_DRIVE_C", dir.str().c_str());
  EXPECT_EQ(nextMessage("C:\\FD\\NETMAIL\\").extension, ".msg");
  EXPECT_EQ(nextMessage("C:\\FD\\NETMAIL").extension, ".msg");
  test::ScopedCurrentDir inNetmail(dir / "fd" / "netmail");
  EXPECT_EQ(nextMessage("").extension, ".msg") << "the empty text is the current directory";
}

TEST(NextMessage, DirectoryTextForms) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir / "FD" / "NETMAIL");
  test::writeFile(dir / "FD" / "NETMAIL" / "41.MSG", "");
  // 77.MSG lies outside NETMAIL, so it must not affect the 42 below; it counts once the scratch
  // directory is the current one.
  test::writeFile(dir / "77.MSG", "");

  test::ScopedEnv drive("PAGELET_DRIVE_C", dir.str().c_str());
  EXPECT_EQ(nextMessage("C:\\FD\\NETMAIL\\").number, 42);
  EXPECT_EQ(nextMessage(dir.str() + "/no/such/dir/").number, 2) << "no report, no entries";
  test::ScopedCurrentDir inScratch(dir.path());
  EXPECT_EQ(nextMessage("").number, 78) << "the empty text is the current directory";
}

TEST(MessageDateText, TwoDigitFields) {
  struct Case {
    platform::DateTime now;
    const char* text;
  };
  // The fourth value, 6, is the day of the week and does not reach the text. Two spaces part the
  // date from the time.
  const Case cases[] = {
      {{1994, 3, 5, 6, 14, 7, 9}, "05 Mar 94  14:07:09"},
      {{2000, 1, 1, 6, 0, 0, 0}, "01 Jan 00  00:00:00"},
      {{2005, 12, 31, 6, 23, 59, 59}, "31 Dec 05  23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageDateText(c.now), c.text);
  }
}

}  // namespace
}  // namespace pagelet
