/*
 * Runs locateFiles against a real directory tree and checks the paths it returns, the files it
 * creates, the text it prints and the code it stops with. The fixture builds the tree, enters its
 * work directory and empties the search path; each test then sets FD, adds or removes files, and
 * calls locate. Together the tests fix the order of the search: the current directory first, then
 * the directories named by FD, or by /F for the fax log. A code of -1 means that locateFiles
 * returned without ending the run.
 */
#include "app/locate_files.h"
#include "app/task_suffix.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "common/stdout_capture.h"
#include "dos/file_search.h"
#include "fixtures/frontdoor_fixture.h"

namespace pagelet {
namespace {

namespace fs = std::filesystem;
using test::exitCodeOf;
using test::readBytes;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::ScratchDir;
using test::writeFile;

// Each row holds the suffix, the last-call name and the history name. An empty suffix gives the
// full single-line names, while two blanks count as a suffix and give the short names with nothing
// inserted.
TEST(RecordFileNames, FromTheTaskSuffix) {
  const std::vector<std::vector<std::string>> rows = {
      {"", "LASTCALL.FD", "INBOUND.HIS"},
      {"2", "LASTC2.FD", "INB2.HIS"},
      {"12", "LASTC12.FD", "INB12.HIS"},
      {"a", "LASTCa.FD", "INBa.HIS"},  // used unchanged
      // Blanks dropped, as from DOS's blank-padded names.
      {"1 ", "LASTC1.FD", "INB1.HIS"},
      {" 3", "LASTC3.FD", "INB3.HIS"},
      {"  ", "LASTC.FD", "INB.HIS"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("'" + row[0] + "'");
    EXPECT_EQ(lastCallFileName(row[0]), row[1]);
    EXPECT_EQ(historyFileName(row[0]), row[2]);
  }
}

// A scratch tree: the current directory "work" (where the fax log lies) and
// the FrontDoor directory "fd" with SETUP.FD; PATH names an empty directory.
class LocateFilesTest : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared: the scratch directory, its
  // subdirectories, the change into "work", then PATH. Moving cwd_ above made_ would enter a
  // directory that does not exist yet.
  LocateFilesTest() : made_(dir_), cwd_(dir_ / "work"), path_("PATH", emptyPath().c_str()) {
    test::writeSetupFile(dir_ / "fd" / "SETUP.FD", {});
    test::FaxLine line;
    line.faxFile = "FAX0042.FAX";
    writeFile(dir_ / "work" / "FAXIN.LOG", test::faxLogLine(line) + "\r\n");
    run_.startDate.year = 1994;
    run_.startDate.dayOfWeek = 5;
  }

  std::string at(const std::string& sub) const { return (dir_ / sub).string(); }
  std::string emptyPath() const { return at("bin"); }

  // Runs locateFiles, keeping what it printed.
  int locate(LocatedFiles& files) {
    // The capture lasts until this method returns, so the failure messages of the calling test are
    // not swallowed by it. When the run is stopped, `files` keeps what it held before.
    test::StdoutCapture capture;
    const int code = exitCodeOf([&] { files = locateFiles(run_); });
    printed_ = capture.text();
    return code;
  }

  // A member type rather than statements in the constructor body, because the directories must
  // exist before cwd_ is initialised.
  struct Made {
    explicit Made(const ScratchDir& dir) {
      for (const char* sub : {"work", "fd", "bin"}) {
        fs::create_directories(dir / sub);
      }
    }
  };

  ScratchDir dir_;
  Made made_;
  ScopedCurrentDir cwd_;
  ScopedEnv path_;
  RunValues run_;
  std::string printed_;
};

TEST_F(LocateFilesTest, CreatesMissingRecordFilesAsOneZeroRecord) {
  // FD with and without a closing slash must lead to the same record file paths, with a single
  // separator before the name.
  for (const std::string& fd : {at("fd"), at("fd") + "/"}) {
    SCOPED_TRACE(fd);
    // The first round creates both files, so they are removed again; otherwise the second round
    // would find them and test no creation.
    fs::remove(dir_ / "fd" / "LASTCALL.FD");
    fs::remove(dir_ / "fd" / "INBOUND.HIS");
    ScopedEnv fdEnv("FD", fd.c_str());
    LocatedFiles files;
    ASSERT_EQ(locate(files), -1) << printed_;
    EXPECT_EQ(files.lastCallPath, at("fd") + "/LASTCALL.FD");
    EXPECT_EQ(files.historyPath, at("fd") + "/INBOUND.HIS");
    // The setup path starts with FD's value as given, and a slash is added where it has none.
    EXPECT_EQ(files.setupPath, fd + (fd.back() == '/' ? "" : "/") + "SETUP.FD");
    EXPECT_EQ(readBytes(dir_ / "fd" / "LASTCALL.FD"), test::zeroRecords(224, 1));
    EXPECT_EQ(readBytes(dir_ / "fd" / "INBOUND.HIS"), test::zeroRecords(102, 1));
    EXPECT_EQ(printed_, "");
  }
}

TEST_F(LocateFilesTest, ExistingFilesAreKeptAndOnlyTheMissingOneIsCreated) {
  // Seven bytes are far short of a 224-byte record, yet the file is kept: being there is enough,
  // and its length is not checked here.
  writeFile(dir_ / "fd" / "LASTCALL.FD", "keep me");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  ASSERT_EQ(locate(files), -1) << printed_;
  EXPECT_EQ(test::readText(dir_ / "fd" / "LASTCALL.FD"), "keep me");
  EXPECT_EQ(readBytes(dir_ / "fd" / "INBOUND.HIS"), test::zeroRecords(102, 1));
}

// A file in the current directory wins and is named by its bare name.
TEST_F(LocateFilesTest, FilesInTheCurrentDirectoryKeepTheirBareNames) {
  // Empty files count as found too, so nothing is created in their place.
  writeFile(dir_ / "work" / "INBOUND.HIS", "");
  writeFile(dir_ / "work" / "LASTCALL.FD", "");
  test::writeSetupFile(dir_ / "work" / "SETUP.FD", {});
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  ASSERT_EQ(locate(files), -1) << printed_;
  EXPECT_EQ(files.lastCallPath, "LASTCALL.FD");
  EXPECT_EQ(files.historyPath, "INBOUND.HIS");
  EXPECT_EQ(files.setupPath, "SETUP.FD");
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "LASTCALL.FD"));
}

TEST_F(LocateFilesTest, WithoutFdTheFilesAreMadeInTheCurrentDirectory) {
  ScopedEnv fdEnv("FD", nullptr);
  // With FD unset, the SETUP.FD in "fd" is out of reach, and the run would stop before it creates
  // a record file.
  test::writeSetupFile(dir_ / "work" / "SETUP.FD", {});
  LocatedFiles files;
  ASSERT_EQ(locate(files), -1) << printed_;
  // A created file is named by its full path, unlike one found in the current directory, which
  // keeps its bare name.
  const std::string here = fs::current_path().string();
  EXPECT_EQ(files.lastCallPath, here + "/LASTCALL.FD");
  EXPECT_EQ(files.historyPath, here + "/INBOUND.HIS");
  EXPECT_EQ(fs::file_size(dir_ / "work" / "LASTCALL.FD"), 224U);
  EXPECT_EQ(fs::file_size(dir_ / "work" / "INBOUND.HIS"), 102U);
}

TEST_F(LocateFilesTest, TheTaskSuffixNamesTheRecordFiles) {
  run_.taskSuffix = "2";
  // The single-line file must not satisfy the search for LASTC2.FD; both suffixed files are still
  // created beside it.
  writeFile(dir_ / "fd" / "LASTCALL.FD", "single-line file, not ours");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  ASSERT_EQ(locate(files), -1) << printed_;
  EXPECT_EQ(files.lastCallPath, at("fd") + "/LASTC2.FD");
  EXPECT_EQ(files.historyPath, at("fd") + "/INB2.HIS");
  EXPECT_EQ(fs::file_size(dir_ / "fd" / "LASTC2.FD"), 224U);
  EXPECT_EQ(fs::file_size(dir_ / "fd" / "INB2.HIS"), 102U);
}

// Both directories are searched, but the whole value is the one directory a
// missing file is created in, and no such directory exists.
TEST_F(LocateFilesTest, FdNamingTwoDirectoriesCannotCreate) {
  fs::create_directories(dir_ / "fd2");
  // SETUP.FD lies in the second directory, so the search succeeds and the run gets as far as
  // creating the last-call file.
  const std::string list = at("fd2") + ";" + at("fd");
  ScopedEnv fdEnv("FD", list.c_str());
  LocatedFiles files;
  EXPECT_EQ(locate(files), 1);
  EXPECT_EQ(printed_.find("Unable to create file '" + list + "/LASTCALL.FD'"), 0U) << printed_;
  // The run stops at the first file it cannot create, so the history file is never tried.
  EXPECT_EQ(printed_.find("INBOUND.HIS"), std::string::npos) << printed_;
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "INBOUND.HIS"));
}

TEST_F(LocateFilesTest, ADirectoryOfTheRecordFilesNameDoesNotCount) {
  // The search passes over the directory, and the creation then fails because the name is taken.
  fs::create_directories(dir_ / "fd" / "LASTCALL.FD");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  EXPECT_EQ(locate(files), 1);
  EXPECT_EQ(printed_.find("Unable to create file '" + at("fd") + "/LASTCALL.FD'"), 0U) << printed_;
}

TEST_F(LocateFilesTest, MissingSetupEndsWithOneAndCreatesNothing) {
  fs::remove(dir_ / "fd" / "SETUP.FD");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  EXPECT_EQ(locate(files), 1);
  EXPECT_EQ(printed_.find("File 'SETUP.FD' not found in current directory or path"), 0U)
      << printed_;
  // The message also quotes the value of FD.
  EXPECT_NE(printed_.find("('" + at("fd") + "')."), std::string::npos) << printed_;
  // Nothing is created when the run stops here.
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "LASTCALL.FD"));
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "INBOUND.HIS"));
}

// The reading then fails on the current directory itself, with its own code.
TEST_F(LocateFilesTest, FaxLogFoundNowhereIsTheCurrentDirectory) {
  fs::remove(dir_ / "work" / "FAXIN.LOG");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  LocatedFiles files;
  EXPECT_EQ(locate(files), -1);
  EXPECT_EQ(files.faxLogPath, at("work") + "/");
}

TEST_F(LocateFilesTest, TheLogInTheCurrentDirectoryWinsOverSlashF) {
  // Both places hold a log, so the first call shows which one wins; once the log in "work" is
  // removed, the second call falls back to the /F directory.
  fs::create_directories(dir_ / "faxes");
  test::FaxLine other;
  other.faxFile = "OTHER.FAX";
  writeFile(dir_ / "faxes" / "FAXIN.LOG", test::faxLogLine(other) + "\r\n");
  ScopedEnv fdEnv("FD", at("fd").c_str());
  run_.options.faxLogDirList = at("faxes");
  LocatedFiles files;
  ASSERT_EQ(locate(files), -1) << printed_;
  EXPECT_EQ(files.faxLogPath, at("work") + "/FAXIN.LOG");

  fs::remove(dir_ / "work" / "FAXIN.LOG");
  ASSERT_EQ(locate(files), -1) << printed_;
  EXPECT_EQ(files.faxLogPath, at("faxes") + "/FAXIN.LOG");
}

// A record file that cannot be written whole is not left behind short: the
// next run finds it missing and creates it again.
TEST_F(LocateFilesTest, AFailedWriteLeavesNoShortRecordFile) {
  ScopedEnv fdEnv("FD", at("fd").c_str());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error that the code under test can handle.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again. At 200 bytes the 224-byte last-call
  // record fails, though a 102-byte history record would fit.
  small.rlim_cur = 200;  // below one last-call record
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LocatedFiles files;
  const int code = locate(files);
  // Restored before the first check, so that the limit does not hold for whatever the test writes
  // afterwards.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(code, 1);
  EXPECT_EQ(printed_.find("Unable to create file '" + at("fd") + "/LASTCALL.FD'"), 0U) << printed_;
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "LASTCALL.FD"));
  EXPECT_FALSE(fs::exists(dir_ / "fd" / "INBOUND.HIS"));
}

}  // namespace
}  // namespace pagelet
