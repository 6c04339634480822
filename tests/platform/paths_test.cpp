// Path texts on POSIX: drive mappings, names matched without regard to case,
// and the DOS error codes of failed opens, all on a real scratch directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/scratch.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace pagelet::platform {
namespace {

using test::readText;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::ScratchDir;
using test::sortedNames;
using test::writeFile;

// Reads a whole file through File and returns its text. A failed open comes back as a marker text
// with the DOS code in it, so a mismatch in EXPECT_EQ shows why the file could not be read.
std::string readWhole(const std::string& path) {
  File file;
  if (file.open(path, OpenMode::read) != 0) {
    return "<open failed with " + std::to_string(lastErrorCode()) + ">";
  }
  std::string content;
  std::uint8_t buffer[64];
  std::size_t got = 0;
  // The end of the file is a read that succeeds with got at 0. A read that fails ends the loop as
  // well, and what was read before it is returned.
  while (file.read(buffer, got) == 0 && got > 0) {
    content.append(reinterpret_cast<const char*>(buffer), got);
  }
  return content;
}

TEST(PosixPaths, FailedOpensGiveDosCodes) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "dir");
  writeFile(scratch / "file.txt", "x");
  writeFile(scratch / "readonly.txt", "keep");
  chmod((scratch / "readonly.txt").c_str(), 0444);
  std::filesystem::create_symlink(scratch / "nowhere.txt", scratch / "dangling.txt");
  // Q must have no mapping here, or a value in the tester's own environment would turn the 15s
  // below into other codes.
  ScopedEnv noDrive("PAGELET_DRIVE_Q", nullptr);
  const std::string s = scratch.str();

  struct Case {
    std::string path;
    OpenMode mode;
    int code;
  };
  // Code 2 means that only the last name is missing, 3 that the way to it fails: nodir/x.txt gives
  // 3 even when creating, as no directory is made. The name of 300 letters is longer than file
  // systems commonly allow and counts as a bad path, also 3. A directory opened by its name is
  // refused with 5, but with a separator after it the last name is empty, so the answer is 2.
  const std::vector<Case> cases = {
      {s + "/missing.txt", OpenMode::read, 2},
      {s + "/nodir/x.txt", OpenMode::read, 3},
      {s + "/nodir/x.txt", OpenMode::create, 3},
      {s + "/file.txt/x", OpenMode::read, 3},  // a file where a directory should be
      {s + "/" + std::string(300, 'a'), OpenMode::read, 3},
      {s + "/dir", OpenMode::read, 5},
      {s + "/dir", OpenMode::readWrite, 5},
      {s + "/dir", OpenMode::create, 5},
      {s + "/dir/", OpenMode::read, 2},  // what the locator passes when nothing was found
      {s + "\\dir\\", OpenMode::read, 2},
      {s + "/nodir/", OpenMode::read, 3},
      {"Q:\\FAXIN.LOG", OpenMode::read, 15},
      {"q:FAXIN.LOG", OpenMode::create, 15},
      // Read-only files refuse writers, the administrator included.
      {s + "/readonly.txt", OpenMode::readWrite, 5},
      {s + "/readonly.txt", OpenMode::append, 5},
      {s + "/readonly.txt", OpenMode::create, 5},
      {s + "/readonly.txt", OpenMode::read, 0},
      // A link planted at a missing file's name is not created through.
      {s + "/dangling.txt", OpenMode::appendOrCreate, 5},
      {s + "/dangling.txt", OpenMode::create, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " mode " + std::to_string(static_cast<int>(c.mode)));
    // A new File for each case, so that isOpen() speaks of this open alone.
    File file;
    EXPECT_EQ(file.open(c.path, c.mode), c.code);
    EXPECT_EQ(file.isOpen(), c.code == 0);
    // The last error is compared only after a failure; the test demands nothing of its value after
    // a successful open.
    if (c.code != 0) {
      EXPECT_EQ(lastErrorCode(), c.code);
    }
  }
  // The refused create must not have emptied the file before it failed.
  EXPECT_EQ(readText(scratch / "readonly.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(scratch / "nodir"));
  // Neither create mode may have made the link's target while returning 5.
  EXPECT_FALSE(std::filesystem::exists(scratch / "nowhere.txt"));
}

TEST(PosixPaths, ErrnoValuesMapToDosCodes) {
  struct Case {
    int errorNumber;
    int code;
  };
  // Several errno values share one code, so the mapping cannot be turned back: EACCES, EPERM and
  // EISDIR are all 5, and unlike failures such as EIO, ENOSPC and EXDEV are all 31. ELOOP is 31
  // too, so the 5 expected for creating through a dangling link cannot come from this mapping of
  // ELOOP.
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},       {EBADF, 6},    {ENOMEM, 8},
      {EINVAL, 87}, {EROFS, 19},  {EBUSY, 32},       {ETXTBSY, 32}, {EEXIST, 80},
      {EIO, 31},    {ENOSPC, 31}, {EXDEV, 31},       {ELOOP, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorNumber);
    EXPECT_EQ(posix::dosErrorFromErrno(c.errorNumber), c.code);
  }
}

TEST(PosixPaths, DrivePathsReachLowerCaseNamesThroughTheMapping) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "c" / "fd" / "netmail");
  writeFile(scratch / "c" / "fd" / "netmail" / "setup.fd", "S");
  // Stands beside the mapped directory, not in it, as the bait for the ".." check further down.
  writeFile(scratch / "outside.txt", "O");
  ScopedEnv drive("PAGELET_DRIVE_C", (scratch / "c").c_str());

  const std::vector<std::string> sameFile = {
      "C:\\FD\\NETMAIL\\SETUP.FD",
      "c:\\fd\\netmail\\setup.fd",
      "C:FD\\NETMAIL\\SETUP.FD",  // a mapped drive's current directory is its root
      "C:/Fd/NetMail/Setup.Fd",
      "C:\\FD\\.\\NETMAIL\\..\\NETMAIL\\\\SETUP.FD",
      "C:\\..\\..\\FD\\NETMAIL\\SETUP.FD",  // the root of a drive has no parent
  };
  for (const std::string& path : sameFile) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readWhole(path), "S");
  }
  EXPECT_EQ(entryKind("C:\\FD\\NETMAIL"), EntryKind::directory);
  EXPECT_EQ(entryKind("C:\\FD\\NETMAIL\\SETUP.FD"), EntryKind::file);
  // A drive without any path after it names the mapped directory itself.
  EXPECT_EQ(entryKind("C:"), EntryKind::directory);

  // ".." never leaves the mapped directory.
  File file;
  // Were ".." to climb out of c, the name would match outside.txt without regard to case and the
  // open would give 0. Held at the root, the search is for OUTSIDE.TXT in c, which exists but
  // lacks the file, hence 2 and not 3.
  EXPECT_EQ(file.open("C:\\..\\OUTSIDE.TXT", OpenMode::read), 2);

  // A trailing separator in the mapping changes nothing.
  ScopedEnv slashed("PAGELET_DRIVE_C", ((scratch / "c").string() + "/").c_str());
  EXPECT_EQ(readWhole("C:\\FD\\NETMAIL\\SETUP.FD"), "S");

  // An empty mapping counts as none, so the drive gives 15 just as an unset one does.
  ScopedEnv empty("PAGELET_DRIVE_C", "");
  EXPECT_EQ(file.open("C:\\FD\\NETMAIL\\SETUP.FD", OpenMode::read), 15);
  // EntryKind::none does not say why nothing was found; the last error tells an unmapped drive
  // from a missing name.
  EXPECT_EQ(entryKind("C:\\FD"), EntryKind::none);
  EXPECT_EQ(lastErrorCode(), 15);
}

TEST(PosixPaths, ExistingNamesMatchAnyCaseAndNewNamesKeepTheirs) {
  ScratchDir scratch;
  // The directories are in mixed case on disk and the paths below use upper and lower case, so
  // each directory on the way has to be matched, not just the last name.
  const auto inbound = scratch / "Fax" / "Inbound";
  std::filesystem::create_directories(inbound);
  writeFile(inbound / "faxin.log", "L");
  const std::string s = scratch.str();

  EXPECT_EQ(readWhole(s + "/FAX/INBOUND/FAXIN.LOG"), "L");
  EXPECT_EQ(readWhole(s + "\\fax\\inbound\\Faxin.Log"), "L");
  EXPECT_EQ(entryKind(s + "/FAX/INBOUND"), EntryKind::directory);
  EXPECT_EQ(entryKind(s + "/FAX/INBOUND/FAXIN.LOG"), EntryKind::file);
  // A separator at the end asks for a directory, so a file's name followed by one finds nothing.
  EXPECT_EQ(entryKind(s + "/FAX/INBOUND/FAXIN.LOG/"), EntryKind::none);
  EXPECT_EQ(entryKind(s + "/FAX/OUTBOUND"), EntryKind::none);

  // A new file is made in the existing directory under the name as composed.
  File created;
  // FAX and INBOUND are matched to Fax and Inbound on disk, while New.TXT matches nothing there
  // and so keeps its own spelling.
  ASSERT_EQ(created.open(s + "/FAX/INBOUND/New.TXT", OpenMode::create), 0);
  ASSERT_EQ(created.write(test::toBytes("N")), 0);
  ASSERT_EQ(created.close(), 0);
  EXPECT_EQ(sortedNames(inbound), (std::vector<std::string>{"New.TXT", "faxin.log"}));

  // Creating a name that exists in another case empties that file, as DOS
  // would: one name, not two files that differ only in case.
  ASSERT_EQ(created.open(s + "/FAX/INBOUND/FAXIN.LOG", OpenMode::create), 0);
  ASSERT_EQ(created.close(), 0);
  // Still two names: no FAXIN.LOG has appeared beside faxin.log. The names compare by byte, which
  // puts "N" before "f".
  EXPECT_EQ(sortedNames(inbound), (std::vector<std::string>{"New.TXT", "faxin.log"}));
  EXPECT_EQ(readText(inbound / "faxin.log"), "");

  EXPECT_EQ(eraseFile(s + "/fax/inbound/NEW.txt"), 0);
  EXPECT_EQ(sortedNames(inbound), (std::vector<std::string>{"faxin.log"}));
}

TEST(PosixPaths, RelativeTextsAreResolvedInTheCurrentDirectory) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "work");
  writeFile(scratch / "work" / "faxin.log", "R");
  // Changes the current directory of the whole process while it lives, so the relative texts below
  // start in work.
  ScopedCurrentDir here(scratch / "work");
  EXPECT_EQ(readWhole("FAXIN.LOG"), "R");
  EXPECT_EQ(readWhole("..\\WORK\\FAXIN.LOG"), "R");
  EXPECT_EQ(entryKind(""), EntryKind::none);  // an empty text names nothing
  // Compared with what the system reports and not with the scratch path, which may lead through a
  // symbolic link and so be spelled differently.
  EXPECT_EQ(currentDirectory(), std::filesystem::current_path().string());
}

TEST(PosixPaths, DirectorySearchListsEveryKindByName) {
  ScratchDir scratch;
  writeFile(scratch / "5.MSG", "m");
  std::filesystem::create_directory(scratch / "20.MSG");
  std::filesystem::create_symlink(scratch / "5.MSG", scratch / "link.msg");
  // The target is never made: a search that followed links to learn their kind could lose this
  // name.
  std::filesystem::create_symlink(scratch / "gone", scratch / "dangling");
  ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
  const std::vector<std::string> expected = {"20.MSG", "5.MSG", "dangling", "link.msg", "pipe"};

  // The names handed on, sorted; nothing when the search fails.
  const auto listed = [](const std::string& directory) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> names;
    // Each name is copied into a string of the test's own, so nothing here depends on how long the
    // view stays valid.
    if (!forEachDirectoryEntry(directory,
                               [&names](std::string_view name) { names.emplace_back(name); })) {
      // Keeps a failed search apart from an empty directory, which would give an empty list.
      return std::nullopt;
    }
    // The system promises no order for directory entries.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(listed(scratch.str()), expected);
  EXPECT_EQ(listed(scratch.str() + "\\"), expected);
  {
    ScopedCurrentDir here(scratch.path());
    // For a search the empty text means the current directory, whereas entryKind("") finds
    // nothing.
    EXPECT_EQ(listed(""), expected);
  }

  EXPECT_FALSE(listed(scratch.str() + "/none").has_value());
  EXPECT_EQ(lastErrorCode(), 3);
  // A file in place of the directory gives the same 3 as a missing directory, since the text is
  // used as a path to search in.
  EXPECT_FALSE(listed(scratch.str() + "/5.MSG").has_value());
  EXPECT_EQ(lastErrorCode(), 3);
  ScopedEnv noDrive("PAGELET_DRIVE_Q", nullptr);
  EXPECT_FALSE(listed("Q:\\NETMAIL\\").has_value());
  EXPECT_EQ(lastErrorCode(), 15);
}

TEST(PosixPaths, NamesOfThisSystem) {
  EXPECT_TRUE(isSeparator('/'));
  EXPECT_TRUE(isSeparator('\\'));
  EXPECT_FALSE(isSeparator(':'));
  EXPECT_EQ(directorySeparator(), '/');
  EXPECT_EQ(pathListSeparator(), ':');
  EXPECT_FALSE(upperCasesPaths());
  EXPECT_EQ(currentDrive(), "");
  // The letter comes back in upper case, and the answer is the drive's root although this test
  // maps no drive.
  EXPECT_EQ(currentDirectoryOfDrive('c'), "C:\\");
  EXPECT_EQ(currentDirectoryOfDrive('D'), "D:\\");
}

TEST(PosixPaths, EnvironmentReadsVariables) {
  ScopedEnv set("PAGELET_TEST_VALUE", "C:\\FD;D:\\FD");
  ScopedEnv unset("PAGELET_TEST_UNSET", nullptr);
  // The value comes back whole: the semicolon and the backslashes are neither split nor
  // translated.
  EXPECT_EQ(environment("PAGELET_TEST_VALUE"), "C:\\FD;D:\\FD");
  // An unset variable reads as an empty text, so a caller cannot tell the two apart by the result.
  EXPECT_EQ(environment("PAGELET_TEST_UNSET"), "");
}

}  // namespace
}  // namespace pagelet::platform
