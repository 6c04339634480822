// What a Windows system has that the other cases do not show: a second
// drive, PATH as a ';' list, names in any case, names with letters above 127.
#include <gtest/gtest.h>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

class WindowsSystem : public ::testing::Test {
 protected:
  FrontDoorTree tree;

  std::size_t historySize(const fs::path& directory) {
    return fs::file_size(directory / "INBOUND.HIS");
  }
};

// FrontDoor on D:, the fax log on C:. POSIX reaches D: through its mapping.
TEST_F(WindowsSystem, FrontDoorOnASecondDrive) {
  const fs::path fd = tree.root() / "d" / "FRONTDOR";
  fs::create_directories(fd / "NETMAIL");
  SetupFields setup = tree.setup();
  setup.logFilePath = "D:\\FRONTDOR\\FD.LOG";
  setup.netmailDir = "D:\\FRONTDOR\\NETMAIL\\";
  writeSetupFile(fd / "SETUP.FD", setup);
  fs::remove(tree.fdDir() / "SETUP.FD");

  RunOptions options = tree.options({"/I", "/L", "/M", "/C"});
  options.env["FD"] = "D:\\FRONTDOR";
  options.env["PAGELET_DRIVE_D"] = (tree.root() / "d").string();
  const RunResult result = runPagelet(options);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(historySize(fd), 204U);
  EXPECT_EQ(fs::file_size(fd / "LASTCALL.FD"), 224U);
  EXPECT_NE(readText(fd / "FD.LOG").find("FAX: Size 123,456 bytes"), std::string::npos);
  EXPECT_EQ(sortedNames(fd / "NETMAIL"), (std::vector<std::string>{"2.MSG"}));
  EXPECT_EQ(sortedNames(tree.fdDir()), (std::vector<std::string>{"FAX", "NETMAIL"}))
      << "nothing written on C:";
}

TEST_F(WindowsSystem, PathIsASemicolonList) {
  if (!onWindows()) {
    GTEST_SKIP() << "POSIX's PATH is a ':' list, where a ';' is part of a directory's name";
  }
  RunOptions options = tree.options({"/I"});
  options.env["PATH"] = "C:\\NOWHERE;;C:\\BGFAX;C:\\ELSEWHERE";
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(historySize(tree.fdDir()), 204U);

  options.env["PATH"] = "C:\\NOWHERE;C:\\ELSEWHERE";
  EXPECT_EQ(runPagelet(options).exitCode, 4) << "the fax log found nowhere";
}

// cmd takes an entry of PATH in double quotes, a ';' inside them included;
// so does the program.
TEST_F(WindowsSystem, QuotedPathEntryIsSearched) {
  if (!onWindows()) {
    GTEST_SKIP() << "on POSIX a '\"' in PATH is part of a directory's name";
  }
  const fs::path quoted = tree.driveC() / "FIDO NET;2" / "BGFAX";
  fs::create_directories(quoted);
  fs::rename(tree.faxLog(), quoted / "FAXIN.LOG");
  RunOptions options = tree.options({"/I"});
  options.env["PATH"] = "C:\\NOWHERE;\"C:\\FIDO NET;2\\BGFAX\";C:\\ELSEWHERE";
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(historySize(tree.fdDir()), 204U);
}

// Every name on disk in another case than the program composes it: the
// system finds them (POSIX by its own case-blind lookup) and adds none.
TEST_F(WindowsSystem, NamesInAnyCaseAreTheSameFiles) {
  const fs::path fd = tree.driveC() / "Fd";
  fs::rename(tree.fdDir(), fd);
  fs::rename(fd / "SETUP.FD", fd / "SeTup.fD");
  fs::rename(fd / "NETMAIL", fd / "NetMail");
  writeFile(fd / "InBound.His", zeroRecords(102, 1));
  writeFile(fd / "LastCall.Fd", zeroRecords(224, 1));
  writeFile(fd / "Fd.Log", "old\r\n");
  writeFile(fd / "NetMail" / "7.Msg", "older message");

  RunOptions options = tree.options({"/I", "/L", "/M", "/C"});
  options.env["FD"] = "c:\\fD";
  const RunResult result = runPagelet(options);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(fd / "InBound.His"), 204U);
  EXPECT_NE(readText(fd / "LastCall.Fd"), std::string(224, '\0'));
  EXPECT_NE(readText(fd / "Fd.Log").find("FAX: Size 123,456 bytes"), std::string::npos);
  // The ledger and the MSGID serial file are the new names, as composed.
  EXPECT_EQ(sortedNames(fd),
            (std::vector<std::string>{"FAX", "Fd.Log", "InBound.His", "LastCall.Fd", "NetMail",
                                      "PAGELET.LDG", "PAGELET.MID", "SeTup.fD"}));
  const std::vector<std::string> messages = sortedNames(fd / "NetMail");
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0], "7.Msg");
  // POSIX names a new message in the case its directory uses; Windows as composed.
  EXPECT_EQ(messages[1], onWindows() ? "8.MSG" : "8.Msg");
}

// Texts are code page 437; Windows names are UTF-16. FRONTDÖR is
// "FRONTD\x99R" in SETUP.FD and "FRONTDÖR" to the system (and so in UTF-8
// on Wine's disk); the environment and the command line reach the program
// in UTF-16 and are read back in code page 437.
TEST_F(WindowsSystem, NamesWithLettersAbove127) {
  if (!onWindows()) {
    GTEST_SKIP() << "POSIX names are bytes: a code page 437 name is another file than "
                    "its UTF-8 spelling, and no conversion applies";
  }
  const fs::path fd = tree.driveC() / "FRONTD\u00D6R";
  fs::rename(tree.fdDir(), fd);
  const fs::path faxDir = tree.driveC() / "FAX\u00C9";  // FAXÉ, cp437 0x90
  fs::rename(tree.faxLogDir(), faxDir);
  tree.setup().logFilePath = "C:\\FRONTD\x99R\\FD.LOG";
  tree.setup().inboundDir = "C:\\FRONTD\x99R\\FAX\\";
  tree.setup().netmailDir = "C:\\FRONTD\x99R\\NETMAIL\\";
  writeSetupFile(fd / "SETUP.FD", tree.setup());

  RunOptions options = tree.options({"/I", "/L", "/M", "/C", "/FC:\\FAX\u00C9"});
  options.env["FD"] = "C:\\FRONTD\u00D6R";
  options.env.erase("PATH");
  const RunResult result = runPagelet(options);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(historySize(fd), 204U);
  EXPECT_EQ(fs::file_size(fd / "LASTCALL.FD"), 224U);
  EXPECT_NE(readText(fd / "FD.LOG").find("FAX: Size 123,456 bytes"), std::string::npos);
  ASSERT_EQ(sortedNames(fd / "NETMAIL"), (std::vector<std::string>{"2.MSG"}));
  const std::string subject = "C:\\FRONTD\x99R\\FAX\\FAX0001.FAX";
  EXPECT_EQ(readText(fd / "NETMAIL" / "2.MSG").substr(72, subject.size() + 1), subject + '\0')
      << "the message keeps the code page 437 bytes";
}

// FrontDoor in DOSBox or vDos on Windows: its C: is a directory of the host,
// here D:\\c, by PAGELET_DRIVE_C; the host's own C: is not touched. "." and
// ".." stay inside the mapped directory, as on POSIX.
TEST_F(WindowsSystem, MappedDriveIsItsDirectory) {
  if (!onWindows()) {
    GTEST_SKIP() << "on POSIX every drive letter is mapped; the other cases show it";
  }
  RunOptions options = tree.options({"/I", "/L", "/M", "/C", "/FC:\\..\\.\\..\\BGFAX"});
  options.env["PAGELET_DRIVE_D"] = tree.root().string();
  options.env["PAGELET_DRIVE_C"] = "D:\\c";
  options.env.erase("PATH");
  RunResult result = runPagelet(options);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(historySize(tree.fdDir()), 204U);
  EXPECT_EQ(fs::file_size(tree.fdDir() / "LASTCALL.FD"), 224U);
  EXPECT_NE(readText(tree.fdDir() / "FD.LOG").find("FAX: Size 123,456 bytes"), std::string::npos);
  ASSERT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"2.MSG"}));
  const std::string subject = "C:\\FD\\FAX\\FAX0001.FAX";
  EXPECT_EQ(readText(tree.netmailDir() / "2.MSG").substr(72, subject.size() + 1), subject + '\0')
      << "the message keeps the DOS name";
  const fs::path hostC = fs::path(PAGELET_WINE_DIR) /
                         (targetSystem() == System::win64 ? "win64" : "win32") / "drive_c";
  EXPECT_TRUE(fs::is_directory(hostC / "windows"));
  EXPECT_FALSE(fs::exists(hostC / "FD")) << "nothing written on the host's C:";

  // A dry run shows where the mapped drive keeps a file, as messages do.
  options.args = {"/I", "/FC:\\BGFAX", "--dry-run"};
  result = runPagelet(options);
  EXPECT_NE(result.output.find("inbound history: C:\\FD\\INBOUND.HIS = D:\\c\\FD\\INBOUND.HIS\n"),
            std::string::npos)
      << result.output;

  // A failure on the mapped drive says where the drive leads.
  tree.setup().netmailDir = "C:\\FD\\NOMAIL\\";
  tree.writeSetup();
  options.args = {"/\\", "/M", "/FC:\\BGFAX"};
  result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "pagelet: cannot create the netmail work file 'C:\\FD\\NOMAIL\\PAGELET.TMP' "
            "(host path 'D:\\c\\FD\\NOMAIL\\PAGELET.TMP'; PAGELET_DRIVE_C is 'D:\\c', which "
            "exists): Path not found\n");
}

}  // namespace
}  // namespace pagelet::test
