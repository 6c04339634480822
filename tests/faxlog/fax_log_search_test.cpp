/*
 * Checks in which order findFaxLog searches for FAXIN.LOG and how it splits its two lists. Each
 * test works inside a scratch directory made current and sets its own PATH, so the machine's PATH
 * does not decide the result.
 */
#include "faxlog/fax_log_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"

namespace pagelet {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentDir;
using test::ScopedEnv;
using test::ScratchDir;
using test::writeFile;

class FindFaxLogTest : public ::testing::Test {
 protected:
  FindFaxLogTest() : cwd_(dir_.path()) {
    for (const char* sub : {"p1", "p2", "f1", "f2"}) {
      fs::create_directories(dir_ / sub);
    }
  }
  std::string at(const char* sub) const { return (dir_ / sub).string(); }
  void put(const fs::path& where) { writeFile(where / "FAXIN.LOG", "x\r\n"); }

  // Must stay declared before cwd_, which is constructed from its path.
  ScratchDir dir_;
  ScopedCurrentDir cwd_;
};

TEST_F(FindFaxLogTest, CurrentDirectoryThenPathThenTheSlashFList) {
  const std::string path = at("p1") + ":" + at("p2");
  const std::string fList = at("f1") + ";" + at("f2");
  ScopedEnv pathEnv("PATH", path.c_str());

  EXPECT_EQ(findFaxLog(fList), "");
  // Logs are added from the last place searched to the first and none is removed, so each new one
  // must win over all the earlier ones.
  put(dir_ / "f2");
  EXPECT_EQ(findFaxLog(fList), at("f2") + "/FAXIN.LOG");
  put(dir_ / "f1");
  EXPECT_EQ(findFaxLog(fList), at("f1") + "/FAXIN.LOG");
  put(dir_ / "p2");
  EXPECT_EQ(findFaxLog(fList), at("p2") + "/FAXIN.LOG");
  put(dir_ / "p1");
  EXPECT_EQ(findFaxLog(fList), at("p1") + "/FAXIN.LOG");
  put(dir_.path());
  EXPECT_EQ(findFaxLog(fList), "FAXIN.LOG");
}

// PATH is a ':' list here; the /F list keeps ';'.
TEST_F(FindFaxLogTest, EachListInItsOwnForm) {
  put(dir_ / "p2");
  put(dir_ / "f2");
  const std::string semicolonPath = at("p1") + ";" + at("p2");
  ScopedEnv pathEnv("PATH", semicolonPath.c_str());
  // Each list has the other's separator, so neither splits, and the logs in p2 and f2 stay
  // unfound.
  EXPECT_EQ(findFaxLog(at("f1") + ":" + at("f2")), "");
  EXPECT_EQ(findFaxLog(at("f1") + ";" + at("f2")), at("f2") + "/FAXIN.LOG");
}

}  // namespace
}  // namespace pagelet
