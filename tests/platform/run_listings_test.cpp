// The run's listings: a directory is read once while a RunListings lives, and
// what the run itself creates, renames and erases there is in its listing.
#include <algorithm>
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
  EXPECT_EQ(nextMessageNumber(dir), 6);
  ASSERT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "6.MSG"), 0);
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg", "6.MSG"}));
  EXPECT_EQ(nextMessageNumber(dir), 7);
  EXPECT_EQ(entryKind(dir + "PAGELET.TMP"), EntryKind::none);

  // A name that exists in another case is taken, so nothing is filed over it.
  ASSERT_EQ(create(dir + "OTHER.TMP"), 0);
  EXPECT_EQ(renameNoReplace(dir + "OTHER.TMP", dir + "5.MSG"), dosError::fileExists);

  ASSERT_EQ(eraseFile(dir + "6.msg"), 0);
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"5.msg", "OTHER.TMP"}));
  EXPECT_EQ(nextMessageNumber(dir), 6);
}

// Another task may file a message after this run listed the directory: the
// rename still never replaces it, and the listing learns of it.
TEST(RunListings, AMessageFiledByAnotherTaskIsNeverReplaced) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  const RunListings listings;
  EXPECT_EQ(nextMessageNumber(dir), 2);
  writeFile(scratch / "2.MSG", "theirs");  // not through this run
  ASSERT_EQ(create(dir + "PAGELET.TMP"), 0);
  EXPECT_EQ(renameNoReplace(dir + "PAGELET.TMP", dir + "2.MSG"), dosError::fileExists);
  EXPECT_EQ(test::readText(scratch / "2.MSG"), "theirs");
  EXPECT_EQ(listed(dir), (std::vector<std::string>{"2.MSG", "PAGELET.TMP"}));
}

// Without a RunListings every search reads the directory afresh.
TEST(RunListings, WithoutOneEverySearchListsAfresh) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/";
  {
    const RunListings listings;
    EXPECT_EQ(nextMessageNumber(dir), 2);
    writeFile(scratch / "9.MSG", "m");
    EXPECT_EQ(nextMessageNumber(dir), 2);  // the run's listing is kept
  }
  EXPECT_EQ(nextMessageNumber(dir), 10);
  writeFile(scratch / "11.MSG", "m");
  EXPECT_EQ(nextMessageNumber(dir), 12);
}

}  // namespace
}  // namespace pagelet::platform
