// Where a message on standard output names no file or no reason, one line on
// standard error does; standard output and the exit code stay as they were.
#include <gtest/gtest.h>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// A drive letter with no PAGELET_DRIVE_<LETTER> is explained, between
// `before` and `after`: on POSIX every one, on Windows one that names no
// drive of the system's own either (Wine's prefix has C:, not D:).
std::string unmapped(char drive, const std::string& before, const std::string& after) {
  if (onWindows() && drive == 'C') {
    return "";
  }
  return before + "drive " + drive + ": is not mapped: set PAGELET_DRIVE_" + drive +
         " to the directory that stands for it" + after;
}

class Diagnostics : public ::testing::Test {
 protected:
  FrontDoorTree tree;

  // What follows a name on drive C: on POSIX, where the tree maps it: the host
  // path tried, `rest` its part below the drive. Windows has the drive itself.
  std::string onHost(const std::string& rest) const {
    if (onWindows()) {
      return "";
    }
    return " (host path '" + tree.driveC().string() + rest + "'; PAGELET_DRIVE_C is '" +
           tree.driveC().string() + "', which exists)";
  }
};

TEST_F(Diagnostics, FaxLogFoundNowhereSaysWhereItLooked) {
  fs::remove(tree.faxLog());
  struct Case {
    std::vector<std::string> args;
    std::string places;
  };
  const std::string onPath = "PATH ('" + tree.pathText(tree.faxLogDir()) + "')";
  for (const Case& c : std::vector<Case>{
           {{"/I"}, " or on " + onPath},
           {{"/FC:\\FAX;D:\\FAX", "/I"},
            ", on " + onPath + " or in the /F directories ('C:\\FAX;D:\\FAX')" +
                (onWindows() ? "" : "; tried 'C:\\FAX\\FAXIN.LOG'" + onHost("/FAX/FAXIN.LOG")) +
                unmapped('D', "; ", "")}}) {
    SCOPED_TRACE(c.places);
    const RunResult result = runPagelet(tree.options(c.args));
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output, banner() + "Error (otf) " + utf8Arrow + " File not found\n");
    EXPECT_EQ(result.errors, "pagelet: FAXIN.LOG not found in the current directory ('" +
                                 tree.pathText(tree.workDir()) + "')" + c.places + "\n");
  }
}

TEST_F(Diagnostics, NetmailWorkFileThatCannotBeCreated) {
  struct Case {
    std::string netmailDir, host, why;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\FD\\NOMAIL\\", onHost("/FD/NOMAIL/PAGELET.TMP"), "Path not found"},
           {"D:\\NETMAIL\\", "", "Invalid drive" + unmapped('D', " (", ")")},
       }) {
    SCOPED_TRACE(c.netmailDir);
    tree.setup().netmailDir = c.netmailDir;
    tree.writeSetup();
    const RunResult result = tree.run({"/\\", "/M"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, banner()) << "standard output says nothing more";
    EXPECT_EQ(result.errors, "pagelet: cannot create the netmail work file '" + c.netmailDir +
                                 "PAGELET.TMP'" + c.host + ": " + c.why + "\n");
  }
}

// A directory that takes no new file refuses the work file's first name:
// the reason is that refusal, not another run.
TEST_F(Diagnostics, ReadOnlyNetmailDirectoryIsAccessDenied) {
  fs::permissions(tree.netmailDir(), fs::perms::owner_read | fs::perms::owner_exec);
  const RunResult result = tree.run({"/\\", "/M"});
  fs::permissions(tree.netmailDir(), fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, banner()) << "refused before anything is written";
  EXPECT_EQ(result.errors,
            "pagelet: cannot create the netmail work file 'C:\\FD\\NETMAIL\\PAGELET.TMP'" +
                onHost("/FD/NETMAIL/PAGELET.TMP") + ": Access denied\n");
  EXPECT_TRUE(fs::is_empty(tree.netmailDir()));
}

// The I/O stop names no file where SETUP.FD names no log: the line says so.
TEST_F(Diagnostics, EmptyLogPathInTheSetup) {
  tree.setup().logFilePath = "";
  tree.writeSetup();
  const RunResult result = tree.run({"/\\", "/L"});
  // Each system's own word for an empty name.
  const std::string stop = onWindows() ? "3 (Path not found)" : "2 (File not found)";
  EXPECT_EQ(result.exitCode, onWindows() ? 3 : 2);
  EXPECT_EQ(result.output, banner() + "Runtime error " + stop + " on \n")
      << "refused before anything is written";
  EXPECT_EQ(result.errors,
            "pagelet: 'C:\\FD\\SETUP.FD'" + onHost("/FD/SETUP.FD") + " names no log file\n");
}

TEST_F(Diagnostics, RecordFileThatCannotBeCreatedGivesTheReason) {
  RunOptions options = tree.options({"/\\"});
  options.env["FD"] = "C:\\FD;C:\\OTHER";
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, banner() + "Unable to create file 'C:\\FD;C:\\OTHER\\LASTCALL.FD'\n");
  EXPECT_EQ(result.errors, "pagelet: cannot create 'C:\\FD;C:\\OTHER\\LASTCALL.FD'" +
                               onHost("/FD;C:/OTHER/LASTCALL.FD") + ": Path not found\n");
}

TEST_F(Diagnostics, UnmappedDriveNamesTheVariableToSet) {
  // FD on a drive with no mapping: the search's own report, then the variable.
  RunOptions options = tree.options({"/\\"});
  options.env.erase("PAGELET_DRIVE_C");
  RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, banner() +
                               "File 'SETUP.FD' not found in current directory or path\n"
                               "defined by FD environment variable ('C:\\FD').\n\n");
  EXPECT_EQ(result.errors,
            "pagelet: SETUP.FD not found in the current directory or through FD ('C:\\FD')" +
                unmapped('C', "; ", "") + "\n");

  // An I/O stop on such a drive names file and code; standard error adds the variable.
  tree.setup().logFilePath = "D:\\FD.LOG";
  tree.writeSetup();
  result = tree.run({"/\\", "/L"});
  EXPECT_EQ(result.exitCode, 15);
  EXPECT_EQ(result.output, banner() + "Runtime error 15 (Invalid drive) on D:\\FD.LOG\n");
  EXPECT_EQ(result.errors, unmapped('D', "pagelet: 'D:\\FD.LOG': ", "\n"));
}

// A mapping whose value ends in a blank (a `set` line with a blank before
// its end) is taken as it stands, and said so on every run.
TEST_F(Diagnostics, DriveMappingEndingInABlankIsNamed) {
  RunOptions options = tree.options({"/I"});
  options.env["PAGELET_DRIVE_D"] = "C:\\DOSD ";
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_EQ(result.errors,
            "pagelet: PAGELET_DRIVE_D is 'C:\\DOSD ', which ends in a blank: the blank is kept, "
            "as part of the directory's name\n");
  options.env["PAGELET_DRIVE_D"] = "C:\\DOSD";
  tree.writeFaxLog({faxLogLine(FaxLine{.minute = 50})});
  EXPECT_EQ(runPagelet(options).errors, "") << "no blank, no line";
  // Each such mapping is named, in the order of the letters; a name with
  // more than one letter after the prefix is no mapping.
  options.env["PAGELET_DRIVE_Y"] = "C:\\Y ";
  options.env["PAGELET_DRIVE_F"] = "C:\\F ";
  options.env["PAGELET_DRIVE_FX"] = "C:\\FX ";
  tree.writeFaxLog({faxLogLine(FaxLine{.minute = 51})});
  EXPECT_EQ(runPagelet(options).errors,
            "pagelet: PAGELET_DRIVE_F is 'C:\\F ', which ends in a blank: the blank is kept, as "
            "part of the directory's name\n"
            "pagelet: PAGELET_DRIVE_Y is 'C:\\Y ', which ends in a blank: the blank is kept, as "
            "part of the directory's name\n");
}

// A drive mapping that is set but wrong: the line names the host path that was
// tried, so the mistake shows (a directory that is not there, a literal ~, a
// relative path, one level too high).
TEST_F(Diagnostics, WrongDriveMappingShowsTheHostPath) {
  if (onWindows()) {
    GTEST_SKIP() << "the drive letters are Windows' own";
  }
  const std::string c = tree.driveC().string();
  struct Case {
    std::string mapping, state;
  };
  for (const Case& m : std::vector<Case>{{c + "/none", "which does not exist"},
                                         {"~/dos/c", "which does not exist, and is no full path"},
                                         {"c", "which exists, and is no full path"},
                                         {tree.root().string(), "which exists"}}) {
    SCOPED_TRACE(m.mapping);
    // The current directory holds a "c" of its own, which is not the tree's.
    fs::create_directories(tree.workDir() / "c");
    RunOptions options = tree.options({"/I"});
    options.env["PAGELET_DRIVE_C"] = m.mapping;
    options.env["PATH"] = "/nowhere";
    writeFile(tree.workDir() / "FAXIN.LOG", faxLogLine(FaxLine{}) + "\r\n");
    const RunResult result = runPagelet(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors,
              "pagelet: SETUP.FD not found in the current directory or through FD ('C:\\FD'); "
              "tried 'C:\\FD\\SETUP.FD' (host path '" +
                  m.mapping + "/FD/SETUP.FD'; PAGELET_DRIVE_C is '" + m.mapping + "', " + m.state +
                  ")\n");
  }

  // An I/O stop on a drive mapped to a file: the screen names the DOS path only.
  writeFile(tree.root() / "d", "");
  tree.setup().logFilePath = "D:\\FD.LOG";
  tree.writeSetup();
  RunOptions options = tree.options({"/\\", "/L"});
  options.env["PAGELET_DRIVE_D"] = (tree.root() / "d").string();
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.errors, "pagelet: 'D:\\FD.LOG' (host path '" + (tree.root() / "d").string() +
                               "/FD.LOG'; PAGELET_DRIVE_D is '" + (tree.root() / "d").string() +
                               "', which is no directory): Path not found\n");
}

// Names with CR, LF or ESC, from the environment or from SETUP.FD, stay on one
// line of standard error and send no control sequence to the terminal.
TEST_F(Diagnostics, ControlBytesInNamesAreEscaped) {
  RunOptions options = tree.options({"/\\", "/M"});
  options.env["FD"] = "C:\\F\rD\n\x1b[2J";
  RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors,
            "pagelet: SETUP.FD not found in the current directory or through FD "
            "('C:\\F\\rD\\n\\x1b[2J')" +
                (onWindows() ? ""
                             : "; tried 'C:\\F\\rD\\n\\x1b[2J\\SETUP.FD'" +
                                   onHost("/F\\rD\\n\\x1b[2J/SETUP.FD")) +
                "\n");

  tree.setup().netmailDir = "C:\\FD\\N\x1b]0;owned\x07\r\\";
  tree.writeSetup();
  result = tree.run({"/\\", "/M"});
  EXPECT_EQ(result.exitCode, 2);
  const std::string line = result.errors;
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_of("\r\x1b\x07"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_NE(line.find("'C:\\FD\\N\\x1b]0;owned\\x07\\r\\PAGELET.TMP'"), std::string::npos) << line;
}

TEST_F(Diagnostics, MailerLogThatCannotBeOpenedIsNamed) {
  writeFile(tree.fdDir() / "FD.LOG", "old\r\n");
  fs::permissions(tree.fdDir() / "FD.LOG", fs::perms::owner_read | fs::perms::group_read);
  const RunResult result = tree.run({"/\\", "/L"});
  EXPECT_EQ(result.exitCode, 12);
  EXPECT_EQ(result.output,
            banner() + "\nError " + utf8Arrow + " Access denied with FrontDoor LogFile\n");
  EXPECT_EQ(result.errors, "pagelet: cannot open the mailer log 'C:\\FD\\FD.LOG'" +
                               onHost("/FD/FD.LOG") + " for appending: Access denied\n");
}

TEST_F(Diagnostics, NothingOnStandardErrorWhenAllIsWell) {
  const RunResult result = tree.run({"/I", "/L", "/M", "/C"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, banner() + added);
  EXPECT_EQ(result.errors, "");
}

}  // namespace
}  // namespace pagelet::test
