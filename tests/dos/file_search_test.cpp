/*
 * Checks how directory and file names are joined, searched for through lists and environment
 * variables, and expanded to full paths, for both native and DOS drive forms. Most cases are
 * tables of input and exact expected text, because the separator and the spelling of a result
 * matter as much as the file it names. The search and expansion tests depend on the process's
 * current directory, so they enter a scratch directory first and leave it before it is removed.
 */
#include "dos/file_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "common/stdout_capture.h"

namespace pagelet {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::ScratchDir;
using test::writeFile;

TEST(JoinPath, OneSeparatorBetweenDirectoryAndName) {
  // The separator follows the directory's own text: a drive letter or a backslash in it gives a
  // backslash, otherwise a slash is used. "C:" gets none, since "C:\N" would mean the root instead
  // of the drive's current directory. The empty directory gives "/N", which is why list searches
  // must not join empty entries.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"dir", "dir/N"},
      {"dir/", "dir/N"},
      {"C:\\FD", "C:\\FD\\N"},
      {"C:\\FD\\", "C:\\FD\\N"},
      {"C:/FD", "C:/FD\\N"},  // a drive text is DOS form, whatever it holds
      {"c:fd", "c:fd\\N"},
      {"fd\\netmail", "fd\\netmail\\N"},
      {"/srv/fd", "/srv/fd/N"},
      {"C:", "C:N"},
      {"/", "/N"},
      {"", "/N"},
  };
  for (const auto& [directory, expected] : rows) {
    SCOPED_TRACE("'" + directory + "'");
    EXPECT_EQ(joinPath(directory, "N"), expected);
  }
}

class SearchDirListTest : public ::testing::Test {
 protected:
  SearchDirListTest() : cwd_(dir_.path()) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    fs::create_directories(dir_ / "c" / "FAXIN.LOG");  // a directory does not count
    writeFile(dir_ / "a" / "FAXIN.LOG", "a");
    writeFile(dir_ / "b" / "FAXIN.LOG", "b");
    writeFile(dir_ / "b" / "SETUP.FD", "b");
    writeFile(dir_ / "HERE.FD", "here");
  }

  // The order matters: the directory must exist before cwd_ enters it, and members are destroyed
  // in reverse, so the old current directory is back before the scratch directory is deleted.
  ScratchDir dir_;
  ScopedCurrentDir cwd_;
};

TEST_F(SearchDirListTest, CurrentDirectoryThenEachEntryAsComposed) {
  const std::string abs = dir_.str();
  struct Row {
    std::string name, list, expected;
  };
  // Results are the composed text, not full paths, so a relative entry gives a relative result. In
  // "x;;b", x does not exist, the empty entry is skipped and b matches. The "a\" row finds the
  // file in directory a although the result keeps its backslash.
  const std::vector<Row> rows = {
      {"FAXIN.LOG", "a;b", "a/FAXIN.LOG"},
      {"FAXIN.LOG", "b;a", "b/FAXIN.LOG"},
      {"FAXIN.LOG", "c;b", "b/FAXIN.LOG"},
      {"FAXIN.LOG", "a/;b", "a/FAXIN.LOG"},
      {"FAXIN.LOG", "a\\", "a\\FAXIN.LOG"},
      {"FAXIN.LOG", "x;;b", "b/FAXIN.LOG"},
      {"FAXIN.LOG", abs + "/b", abs + "/b/FAXIN.LOG"},
      {"FAXIN.LOG", "./b", "./b/FAXIN.LOG"},
      {"FAXIN.LOG", "x;c", ""},
      {"FAXIN.LOG", "", ""},
      {"HERE.FD", "b", "HERE.FD"},  // the current directory comes first
      {"SETUP.FD", "a;b", "b/SETUP.FD"},
      {"a/FAXIN.LOG", "b", "a/FAXIN.LOG"},  // a name with a directory is tried as given
      {"c/FAXIN.LOG", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " in '" + row.list + "'");
    EXPECT_EQ(searchDirList(row.name, row.list), row.expected);
  }
}

// An empty entry would join to "/etc/passwd", a file at the root.
TEST_F(SearchDirListTest, EmptyEntriesAreSkipped) {
  for (const std::string list : {";", ";x", "x;", "x;;y"}) {
    SCOPED_TRACE("'" + list + "'");
    EXPECT_EQ(searchDirList("etc/passwd", list), "");
  }
  EXPECT_EQ(searchDirList("etc/passwd", "::", ':'), "");
  // Skipping an empty entry must not end the search: b still matches after two of them.
  EXPECT_EQ(searchDirList("FAXIN.LOG", ";;b;"), "b/FAXIN.LOG");
}

TEST_F(SearchDirListTest, TheSeparatorOfTheListIsAParameter) {
  EXPECT_EQ(searchDirList("FAXIN.LOG", "x:b", ':'), "b/FAXIN.LOG");
  // With ':' as the separator a ';' is part of a directory name.
  EXPECT_EQ(searchDirList("FAXIN.LOG", "x;b", ':'), "");
}

class ExpandPathTest : public ::testing::Test {
 protected:
  ExpandPathTest() : cwd_(dir_ / "work" / "sub") {}
  // The scratch directory is made before the current directory moves into it.
  struct Made {
    explicit Made(const ScratchDir& dir) { fs::create_directories(dir / "work" / "sub"); }
  };

  ScratchDir dir_;
  // Declared between the other two because members are initialised in declaration order: dir_ is
  // created, then work/sub, and only then can cwd_ enter it.
  Made made_{dir_};
  ScopedCurrentDir cwd_;
};

TEST_F(ExpandPathTest, RelativeAbsoluteAndDrivePaths) {
  // Read back from the system instead of built from dir_, since the temporary directory may be
  // reached through a symbolic link and the current directory is reported resolved.
  const std::string here = fs::current_path().string();
  const std::string parent = fs::current_path().parent_path().string();
  struct Row {
    std::string path, expected;
  };
  // A trailing separator survives expansion, and its absence does too: "x/" keeps its slash and
  // "x" gains none, while "" counts as the directory itself with a slash. Dots are resolved
  // without the directories having to exist: "x/./y/../z" drops ".", then y with "..", leaving
  // x/z. Going above the root stays at the root. Drive letters become upper case, but the rest
  // keeps its case.
  const std::vector<Row> rows = {
      {"", here + "/"},
      {".", here},
      {"./", here + "/"},
      {"x", here + "/x"},
      {"x/", here + "/x/"},
      {"x\\y", here + "/x/y"},
      {"x/./y/../z", here + "/x/z"},
      {"..", parent},
      {"../other/", parent + "/other/"},
      {"/", "/"},
      {"/a//b", "/a/b"},
      {"/a/b/../../..", "/"},
      {"/a/b/../../../", "/"},
      {"/A/MixedCase", "/A/MixedCase"},  // no case change on this system
      {"\\fd\\netmail\\", "\\fd\\netmail\\"},
      {"C:\\FD\\..\\NETMAIL\\", "C:\\NETMAIL\\"},
      {"c:\\fd\\", "C:\\fd\\"},
      {"C:\\FD\\.\\", "C:\\FD\\"},
      {"C:\\", "C:\\"},
      {"C:\\..", "C:\\"},
      {"C:/fd/x", "C:/fd/x"},
      {"C:", "C:\\"},  // the drive's current directory, here its root
      {"c:fd", "C:\\fd"},
      {"C:fd\\..\\x\\", "C:\\x\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.path + "'");
    EXPECT_EQ(expandPath(row.path), row.expected);
  }
}

TEST_F(ExpandPathTest, FollowsTheCurrentDirectory) {
  // Taken before the inner scope and compared after it, so the last check also shows that the
  // current directory was put back.
  const std::string before = expandPath("FAXIN.LOG");
  {
    ScopedCurrentDir up(dir_ / "work");
    EXPECT_EQ(expandPath("FAXIN.LOG"), fs::current_path().string() + "/FAXIN.LOG");
    EXPECT_EQ(directoryPrefix(""), fs::current_path().string() + "/");
  }
  EXPECT_EQ(before, fs::current_path().string() + "/FAXIN.LOG");
}

TEST_F(ExpandPathTest, DirectoryPrefixEndsInOneSeparator) {
  const std::string here = fs::current_path().string();
  // Unlike expandPath, which leaves "fd" without a trailing separator, directoryPrefix adds one
  // where it is lacking and never doubles it. Drive paths get a backslash, native ones a slash.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", here + "/"},
      {"fd", here + "/fd/"},
      {"fd/", here + "/fd/"},
      {"/srv/fd", "/srv/fd/"},
      {"/srv/fd/", "/srv/fd/"},
      {"C:\\FD\\", "C:\\FD\\"},
      {"C:\\FD", "C:\\FD\\"},
      {"fd\\sub", here + "/fd/sub/"},  // behind the native current directory
      {"/", "/"},
  };
  for (const auto& [directory, expected] : rows) {
    SCOPED_TRACE("'" + directory + "'");
    EXPECT_EQ(directoryPrefix(directory), expected);
  }
}

TEST(FindInEnvDirs, SearchesTheVariablesDirectories) {
  ScratchDir dir;
  fs::create_directories(dir / "fd1");
  fs::create_directories(dir / "fd2");
  writeFile(dir / "fd2" / "SETUP.FD", "x");
  // The current directory is fd1, which holds no SETUP.FD, so a hit can come only from the second
  // entry of the list.
  ScopedCurrentDir cwd(dir / "fd1");
  const std::string list = (dir / "fd1").string() + ";" + (dir / "fd2").string();
  {
    ScopedEnv fd("FD", list.c_str());
    const FoundFile found = findInEnvDirs("SETUP.FD", "FD");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, (dir / "fd2").string() + "/SETUP.FD");
  }
  {
    // With the variable unset only the current directory is left to search, and a miss leaves the
    // path empty.
    ScopedEnv fd("FD", nullptr);
    const FoundFile found = findInEnvDirs("SETUP.FD", "FD");
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.path, "");
  }
}

TEST(FindInEnvDirsOrStop, AFailedSearchPrintsThreeLinesAndEndsWithTheCode) {
  ScratchDir dir;
  ScopedCurrentDir cwd(dir.path());
  // The cast gives both elements the type const char*; a bare nullptr beside a string literal
  // would stop the list's type from being deduced.
  for (const char* value : {"/nowhere/fd;C:\\FD", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    ScopedEnv fd("FD", value);
    test::StdoutCapture capture;
    test::StdoutCapture errors(2);
    // exitCodeOf returns -1 if the call comes back normally, so a 1 proves that the run was ended
    // with the code passed in.
    EXPECT_EQ(test::exitCodeOf([] { (void)findInEnvDirsOrStop("SETUP.FD", "FD", 1); }), 1);
    const std::string shown = value == nullptr ? "" : value;
    // Asking for text() puts standard output back before the comparison, so a mismatch is reported
    // on the real output. An unset variable is shown as empty quotes.
    EXPECT_EQ(capture.text(),
              "File 'SETUP.FD' not found in current directory or path\n"
              "defined by FD environment variable ('" +
                  shown + "').\n\n");
    // rfind from position 0 returning 0 is a prefix test; text after the closing parenthesis is
    // left open.
    EXPECT_EQ(errors.text().rfind("pagelet: SETUP.FD not found in the current directory or "
                                  "through FD ('" +
                                      shown + "')",
                                  0),
              0U)
        << errors.text();
  }
}

TEST(FindInEnvDirsOrStop, AFoundFilePrintsNothing) {
  ScratchDir dir;
  writeFile(dir / "SETUP.FD", "x");
  // The current directory is not changed here, so the expected path relies on it holding no
  // SETUP.FD, which would be found first.
  ScopedEnv fd("FD", dir.str().c_str());
  test::StdoutCapture capture;
  EXPECT_EQ(findInEnvDirsOrStop("SETUP.FD", "FD", 1), dir.str() + "/SETUP.FD");
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace pagelet
