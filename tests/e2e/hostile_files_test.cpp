// Names planted where the program writes: whatever stands at the netmail work
// file's name, the program writes through nothing but a plain file of its own
// in the netmail directory, and still files the message; a dangling link at
// a missing mailer log's name is refused, not followed.
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

struct Planted {
  const char* name;
  void (*plant)(const fs::path& workFile, const fs::path& victim);
  bool underWine = true;
};

const Planted planted[] = {
    // Wine shows a Unix symbolic link to a file as that file itself, with
    // nothing to tell it apart; on Windows such a link is a reparse point,
    // which the exe opens as itself and sets aside. A dangling one Wine
    // cannot open, and the exe makes no file through it.
    {"SymbolicLink",
     [](const fs::path& work, const fs::path& victim) { fs::create_symlink(victim, work); }, false},
    {"DanglingLink",
     [](const fs::path& work, const fs::path& victim) {
       fs::create_symlink(victim.parent_path() / "NOT-THERE", work);
     }},
    {"HardLink",
     [](const fs::path& work, const fs::path& victim) { fs::create_hard_link(victim, work); }},
    {"Directory", [](const fs::path& work, const fs::path&) { fs::create_directory(work); }},
};

class PlantedWorkFile : public ::testing::TestWithParam<Planted> {
 protected:
  FrontDoorTree tree;
};

TEST_P(PlantedWorkFile, IsSetAsideAndNothingOutsideIsWritten) {
  if (onWindows() && !GetParam().underWine) {
    GTEST_SKIP() << "Wine shows a symbolic link to a file as the file itself";
  }
  const fs::path victim = tree.root() / "precious.txt";
  writeFile(victim, "the sysop's own file\n");
  const fs::path work = tree.netmailDir() / "PAGELET.TMP";
  GetParam().plant(work, victim);
  const auto before = fs::symlink_status(work);

  RunOptions options = tree.options({"/M"});
  options.frozenClock.clear();  // the clock does not matter here
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(readText(victim), "the sysop's own file\n");
  EXPECT_FALSE(fs::exists(tree.root() / "NOT-THERE")) << "nothing created through a link";
  EXPECT_EQ(fs::symlink_status(work).type(), before.type()) << "the planted name is left alone";

  const fs::path message = tree.netmailDir() / "2.MSG";
  ASSERT_TRUE(fs::exists(fs::symlink_status(message)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(message)));
  EXPECT_EQ(fs::hard_link_count(message), 1U);
  const std::string text = readText(message);
  EXPECT_NE(text.find("Remote ID: 555 1234"), std::string::npos);
  EXPECT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"2.MSG", "PAGELET.TMP"}))
      << "no per-run work file is left";
}

// The log is created where it is missing: not through a link planted at its
// name, which would write wherever the link points.
TEST(PlantedMailerLog, DanglingLinkIsRefusedAndNothingIsMadeWhereItPoints) {
  FrontDoorTree tree;
  const fs::path log = tree.fdDir() / "FD.LOG";
  fs::remove(log);
  fs::create_symlink(tree.root() / "NOT-THERE", log);
  const RunResult result = tree.run({"/L"});
  EXPECT_EQ(result.exitCode, 5) << result.output << result.errors;
  EXPECT_TRUE(result.output.ends_with("Runtime error 5 (Access denied) on C:\\FD\\FD.LOG\n"))
      << result.output;
  EXPECT_FALSE(fs::exists(tree.root() / "NOT-THERE")) << "nothing created through the link";
  EXPECT_TRUE(fs::is_symlink(log)) << "the planted name is left alone";
}

INSTANTIATE_TEST_SUITE_P(AtTheWorkFileName, PlantedWorkFile, ::testing::ValuesIn(planted),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagelet::test
