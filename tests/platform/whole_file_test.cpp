// Creating a file whole and never over another, and appending that a failure
// takes back: on a real scratch directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "platform/per_run_name.h"
#include "platform/platform.h"

namespace pagelet::platform {
namespace {

namespace fs = std::filesystem;

using test::readText;
using test::ScratchDir;
using test::sortedNames;
using test::toBytes;
using test::writeFile;

TEST(CreateWholeFile, NewNameGetsExactlyTheContentAndNothingElseIsLeft) {
  ScratchDir scratch;
  // Zero bytes show that the content is written by its length and not as a text that ends at the
  // first zero.
  const std::vector<std::uint8_t> zeros(224, 0);
  ASSERT_EQ(createWholeFile(scratch.str() + "\\LASTCALL.FD", zeros), 0);
  EXPECT_EQ(test::readBytes(scratch / "LASTCALL.FD"), zeros);
  // Any work file used on the way must be gone by the time the call returns.
  EXPECT_EQ(sortedNames(scratch.path()), std::vector<std::string>{"LASTCALL.FD"});
}

TEST(CreateWholeFile, NeverReplacesWhatStandsAtTheName) {
  ScratchDir scratch;
  writeFile(scratch / "INBOUND.HIS", "records");
  writeFile(scratch / "outside.txt", "the sysop's");
  fs::create_symlink(scratch / "outside.txt", scratch / "LINK.HIS");
  fs::create_symlink(scratch / "missing.txt", scratch / "DANGLING.HIS");
  writeFile(scratch / "lower.his", "other case");
  const auto content = toBytes("new");
  struct Case {
    const char* name;
    int code;
  };
  // A link is itself what stands at the name, so it gives 80 whether its target exists or not, and
  // so does lower.his for LOWER.HIS. Only the missing directory gives 3.
  for (const Case& c : {Case{"INBOUND.HIS", 80}, Case{"LINK.HIS", 80}, Case{"DANGLING.HIS", 80},
                        Case{"LOWER.HIS", 80}, Case{"NODIR/NEW.HIS", 3}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(createWholeFile(scratch.str() + "/" + c.name, content), c.code);
  }
  EXPECT_EQ(readText(scratch / "INBOUND.HIS"), "records");
  EXPECT_EQ(readText(scratch / "outside.txt"), "the sysop's");
  // Writing through the dangling link would have made this file.
  EXPECT_FALSE(fs::exists(scratch / "missing.txt"));
  EXPECT_EQ(readText(scratch / "lower.his"), "other case");
  EXPECT_EQ(sortedNames(scratch.path()),
            (std::vector<std::string>{"DANGLING.HIS", "INBOUND.HIS", "LINK.HIS", "lower.his",
                                      "outside.txt"}));
}

// The temporary names a run tries: taken ones are passed over, the first
// other answer ends the tries, and a directory full of them is "file exists".
TEST(PerRunNames, TakenNamesArePassedOverUntilOneIsFree) {
  // Only the low six hex digits are used, 0x12ABCDEF losing its 12, so that with "PL" the name has
  // the eight characters DOS allows.
  EXPECT_EQ(perRunName(0x12ABCDEFU), "PLABCDEF.TMP");
  std::vector<std::string> offered;
  // Makes a callback that answers "taken" until the call numbered free, then code. The count is
  // the size of offered, with the current name already in it: with free at 3, sizes 1 and 2 are
  // taken and size 3 gets code. Clearing offered therefore starts the count again.
  const auto takenUntil = [&offered](std::size_t free, int code) {
    return [&offered, free, code](const std::string& name) {
      offered.push_back(name);
      return offered.size() < free ? perRunNames::taken : code;
    };
  };
  // Each new try raises the first of the six digits by one: 001234, 101234, 201234.
  EXPECT_EQ(perRunNames::tryEach(0x1234, takenUntil(3, 0)), 0);
  EXPECT_EQ(offered, (std::vector<std::string>{"PL001234.TMP", "PL101234.TMP", "PL201234.TMP"}));
  offered.clear();
  // A code other than "taken" is handed back as it is, after a single try.
  EXPECT_EQ(perRunNames::tryEach(0x1234, takenUntil(1, 5)), 5);
  EXPECT_EQ(offered.size(), 1U);
  offered.clear();
  EXPECT_EQ(perRunNames::tryEach(0x1234, takenUntil(1000, 0)), dosError::fileExists);
  // The set drops repeats, so 16 means that the tries ran through all 16 values of the first hex
  // digit.
  EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()).size(), 16U);
}

TEST(FileAppend, GoesToTheEndAndResizeCutsBack) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/FD.LOG";
  writeFile(path, "first\r\n");
  File file;
  ASSERT_EQ(file.open(path, OpenMode::readWrite), 0);
  // Puts the position at the start, so that an append which wrote at the position would overwrite
  // "first".
  ASSERT_EQ(file.seek(0), 0);
  ASSERT_EQ(file.append(toBytes("second\r\n")), 0);
  EXPECT_EQ(readText(path), "first\r\nsecond\r\n");
  // "first\r\n" is 7 bytes, so this removes just what was appended.
  ASSERT_EQ(file.resize(7), 0);
  ASSERT_EQ(file.lock(), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(readText(path), "first\r\n");
}

// The lock with a wait of the caller's: another open's hold makes it give
// up once the wait is over, and a file system with locks says it has them.
TEST(FileLock, WaitOfTheCallersOwnEndsInLockViolation) {
  ScratchDir scratch;
  const std::string path = scratch.str() + "/PAGELET.LDG";
  writeFile(path, "x");
  File holder;
  File waiter;
  ASSERT_EQ(holder.open(path, OpenMode::readWriteOwn), 0);
  // Both opens succeed: it is the lock that keeps the second one out, not the open mode.
  ASSERT_EQ(waiter.open(path, OpenMode::readWriteOwn), 0);
  // Starts as true, so the check below passes only if lock() itself sets it to false.
  bool unsupported = true;
  ASSERT_EQ(holder.lock(100, unsupported), 0);
  EXPECT_FALSE(unsupported);
  EXPECT_EQ(waiter.lock(50, unsupported), dosError::lockViolation);
  // Closing gives up the lock without a separate unlock, which is why the waiter's next try
  // succeeds.
  ASSERT_EQ(holder.close(), 0);
  EXPECT_EQ(waiter.lock(50, unsupported), 0);
}

TEST(SyncDirectory, ForcesTheDirectoryOfANameAndNamesAMissingOne) {
  ScratchDir scratch;
  // NEW.FIL is never made; only the directory part of the text has to exist.
  EXPECT_EQ(syncDirectoryOf(scratch.str() + "/NEW.FIL"), 0);
  EXPECT_EQ(syncDirectoryOf(scratch.str() + "\\NEW.FIL"), 0);
  EXPECT_EQ(syncDirectoryOf(scratch.str() + "/missing/NEW.FIL"), dosError::pathNotFound);
  EXPECT_EQ(lastErrorCode(), dosError::pathNotFound);
}

}  // namespace
}  // namespace pagelet::platform
