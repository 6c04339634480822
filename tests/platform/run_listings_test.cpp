// The run's listings: a directory is read once while a RunListings lives, and
// what the run itself creates, renames and erases there is in its listing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/scratch.h"
#include "netmail/message_numbering.h"
#include "platform/platform.h"

namespace pagelet::platform {
namespace {

using test::ScratchDir;
using test::writeFile;

std::vector<std::string> listed(const std::string& directory) {
  std::vector<std::string> names;
  EXPECT_TRUE(forEachDirectoryEntry(directory,
                                    [&names](std::string_view name) { names.emplace_back(name); }));
  std::sort(names.begin(), names.end());
  return names;
}

int create(const std::string& path) {
  File file;
  const int code = file.open(path, OpenMode::create);
  return code != 0 ? code : file.close();
}

TEST(RunListings, KeepUpWithWhatTheRunCreatesRenamesAndErases) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  writeFile(scratch / "5.msg", "m");
  const RunListings listings;
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg"}));

  // Created by the run right after the listing: listed, and found in any case.
  ASSERT_EQ(create(dir + "PAGELET.TMP"), 0);
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg", "PAGELET.TMP"}));
  File work;
  EXPECT_EQ(work.open(dir + "pagelet.tmp", OpenMode::read), 0);
  EXPECT_EQ(work.close(), 0);

  // Renamed: the old name is gone, the new one counts for the numbering.
  EXPECT_EQ(nextMessage(dir).number, 6);
  ASSERT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "6.MSG"), 0);
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg", "6.MSG"}));
  EXPECT_EQ(nextMessage(dir).number, 7);
  EXPECT_EQ(entryKind(dir + "PAGELET.TMP"), EntryKind::none);

  // A name that exists in another case is taken, so nothing is filed over it.
  ASSERT_EQ(create(dir + "OTHER.TMP"), 0);
  EXPECT_EQ(renameNoReplace(dir + "OTHER.TMP", dir + "5.MSG"), dosError::fileExists);

  ASSERT_EQ(eraseFile(dir + "6.msg"), 0);
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg", "OTHER.TMP"}));
  EXPECT_EQ(nextMessage(dir).number, 6);
}

// Another task may file a message after this run listed the directory: the
// rename still never replaces it, and the listing learns of it.
TEST(RunListings, AMessageFiledByAnotherTaskIsNeverReplaced) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  const RunListings listings;
  EXPECT_EQ(nextMessage(dir).number, 2);
  writeFile(scratch / "2.MSG", "theirs");  // not through this run
  ASSERT_EQ(create(dir + "PAGELET.TMP"), 0);
  EXPECT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "2.MSG"), dosError::fileExists);
  EXPECT_EQ(test::readText(scratch / "2.MSG"), "theirs");
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"2.MSG", "PAGELET.TMP"}));
}

// A name missing from a listing the run read earlier is still asked of the
// system: the mailer may have made the file since. A name missing from the
// listing a lookup has just read is "file not found", as the system says.
TEST(RunListings, AFileMadeByAnotherProgramAfterTheListingIsFound) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  const RunListings listings;
  EXPECT_EQ(entryKind(dir + "FD.LOG"), EntryKind::none);  // lists the directory
  EXPECT_EQ(lastErrorCode(), dosError::fileNotFound);
  writeFile(scratch / "FD.LOG", "made by the mailer");  // not through this run
  EXPECT_EQ(entryKind(dir + "FD.LOG"), EntryKind::file);
  File log;
  EXPECT_EQ(log.open(dir + "FD.LOG", OpenMode::append), 0);
  EXPECT_EQ(log.close(), 0);
  EXPECT_EQ(entryKind(dir + "INBOUND.HIS"), EntryKind::none);
  EXPECT_EQ(lastErrorCode(), dosError::fileNotFound);
  EXPECT_EQ(entryKind(dir + "NO/INBOUND.HIS"), EntryKind::none);
  EXPECT_EQ(lastErrorCode(), dosError::pathNotFound);
}

// A directory bigger than one read of the system gives, listed in full;
// names are found in any case by passes over the listing and, once lookups
// repeat, through its index, and both keep up with what the run changes.
TEST(RunListings, ABigDirectoryIsListedWholeAndFoundInAnyCase) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  constexpr int messages = 3000;
  std::vector<std::string> names;
  for (int number = 1; number <= messages; ++number) {
    // Long names, so that the listing takes several reads.
    names.push_back(std::to_string(number) + ".MSG");
    names.push_back("note-" + std::to_string(number) + "-with-a-long-name-for-the-listing.txt");
  }
  for (const std::string& name : names) {
    writeFile(scratch / name, "");
  }
  std::sort(names.begin(), names.end());
  const RunListings listings;
  EXPECT_EQ(listed(dir), names);
  EXPECT_EQ(nextMessage(dir).number, messages + 1);
  // Enough lookups that the later ones go through the index.
  for (int number = 1; number <= 40; number += 3) {
    SCOPED_TRACE(number);
    EXPECT_EQ(entryKind(dir + std::to_string(number) + ".msg"), EntryKind::file);
    EXPECT_EQ(
        entryKind(dir + "NOTE-" + std::to_string(number) + "-WITH-A-LONG-NAME-FOR-THE-LISTING.TXT"),
        EntryKind::file);
    EXPECT_EQ(entryKind(dir + std::to_string(messages + number) + ".msg"), EntryKind::none);
  }
  ASSERT_EQ(create(dir + "PAGELET.TMP"), 0);
  ASSERT_EQ(renameNoReplace(dir + "pagelet.tmp", dir + "3001.MSG"), 0);
  EXPECT_EQ(renameNoReplace(dir + "3001.msg", dir + "2999.Msg"), dosError::fileExists);
  EXPECT_EQ(nextMessage(dir).number, messages + 2);
  ASSERT_EQ(eraseFile(dir + "3001.msg"), 0);
  ASSERT_EQ(eraseFile(dir + "3000.MSG"), 0);
  EXPECT_EQ(entryKind(dir + "3000.msg"), EntryKind::none);
  EXPECT_EQ(nextMessage(dir).number, messages);
  EXPECT_EQ(listed(dir).size(), names.size() - 1);
}

// The directories of a path text are resolved once for the run, in their
// spelling on disk; its last name is looked up every time. A new run resolves
// them afresh.
TEST(RunListings, ADirectoryTextResolvesOnceAndItsLastNameEveryTime) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  std::filesystem::create_directories(scratch / "Fd" / "NetMail");
  {
    const RunListings listings;
    EXPECT_EQ(entryKind(dir + "FD\\NETMAIL\\1.MSG"), EntryKind::none);
    writeFile(scratch / "Fd" / "NetMail" / "1.MSG", "m");  // not through this run
    EXPECT_EQ(entryKind(dir + "FD\\NETMAIL\\1.MSG"), EntryKind::file);
    EXPECT_EQ(entryKind(dir + "fd/netmail/1.MSG"), EntryKind::file);
    EXPECT_EQ(entryKind(dir + "FD/NETMAIL/../NETMAIL/1.MSG"), EntryKind::file);
    EXPECT_EQ(entryKind(dir + "FD/NETMAIL/2.MSG"), EntryKind::none);
    EXPECT_EQ(lastErrorCode(), dosError::fileNotFound);
  }
  {
    // On a drive, ".." is resolved by name: a text ending in it names the
    // directory above, and one with it on the way the same directory each time.
    const test::ScopedEnv drive("PAGELET_DRIVE_Q", scratch.str().c_str());
    const RunListings listings;
    EXPECT_EQ(entryKind("Q:\\FD\\NETMAIL\\.."), EntryKind::directory);
    EXPECT_EQ(entryKind("Q:\\FD\\NETMAIL\\1.MSG"), EntryKind::file);
    EXPECT_EQ(entryKind("Q:\\FD\\X\\..\\NETMAIL\\1.MSG"), EntryKind::file);
    EXPECT_EQ(entryKind("Q:\\FD\\X\\..\\NETMAIL\\1.MSG"), EntryKind::file);
  }
  std::filesystem::rename(scratch / "Fd", scratch / "fD");
  const RunListings listings;
  EXPECT_EQ(entryKind(dir + "FD\\NETMAIL\\1.MSG"), EntryKind::file);
}

// Without a RunListings every search reads the directory afresh.
TEST(RunListings, WithoutOneEverySearchListsAfresh) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  {
    const RunListings listings;
    EXPECT_EQ(nextMessage(dir).number, 2);
    writeFile(scratch / "9.MSG", "m");
    EXPECT_EQ(nextMessage(dir).number, 2);  // the run's listing is kept
  }
  EXPECT_EQ(nextMessage(dir).number, 10);
  writeFile(scratch / "11.MSG", "m");
  EXPECT_EQ(nextMessage(dir).number, 12);
}

}  // namespace
}  // namespace pagelet::platform
