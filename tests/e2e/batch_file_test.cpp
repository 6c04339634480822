// The README's batch lines, as written there, run by cmd under Wine with the
// exe at the path they name: each outcome reaches its own label.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "e2e/frontdoor_tree.h"

namespace pagelet::test {
namespace {

namespace fs = std::filesystem;

// The bat blocks of README.md, in order.
std::vector<std::string> readmeBatchBlocks() {
  std::ifstream readme(fs::path(PAGELET_SOURCE_DIR) / "README.md");
  std::vector<std::string> blocks;
  std::string line;
  bool inBlock = false;
  while (std::getline(readme, line)) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock && line == "```bat";
      if (inBlock) {
        blocks.emplace_back();
      }
      continue;
    }
    if (inBlock) {
      blocks.back() += line + "\r\n";
    }
  }
  return blocks;
}

// Where the README's lines fall through or jump to, each says its name.
const std::string labels =
    "ECHO branch: announced\r\nGOTO END\r\n"
    ":NOTRUN\r\nECHO branch: NOTRUN\r\nGOTO END\r\n"
    ":BREAK\r\nECHO branch: BREAK\r\nGOTO END\r\n"
    ":FAILED\r\nECHO branch: FAILED\r\nGOTO END\r\n"
    ":SEEN\r\nECHO branch: SEEN\r\nGOTO END\r\n"
    ":BADLINE\r\nECHO branch: BADLINE\r\nGOTO END\r\n"
    ":NOFAX\r\nECHO branch: NOFAX\r\nGOTO END\r\n"
    ":END\r\n";

class BatchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onWindows()) {
      GTEST_SKIP() << "cmd and its batch files are Windows's";
    }
    blocks = readmeBatchBlocks();
    ASSERT_GE(blocks.size(), 2U) << "the ladder and the drive mapping";
  }

  // Runs the batch file in the current directory with cmd, on a clock of its own.
  RunResult runBatch(RunOptions options, const std::string& batch) {
    writeFile(tree.workDir() / "FAXCALL.BAT", batch);
    options.windowsProgram = "cmd";
    options.args = {"/c", "FAXCALL.BAT"};
    options.frozenClock.clear();
    options.env.erase("FD");  // the batch lines set it
    return runPagelet(options);
  }

  // The rest of the line that begins with `word`: what an ECHO of the batch
  // printed (cmd shows each command too, after its prompt, never at a line's start).
  static std::string echoed(const RunResult& result, const std::string& word) {
    const std::size_t at = result.output.find("\n" + word);
    if (at == std::string::npos) {
      return "none";
    }
    const std::size_t from = at + 1 + word.size();
    std::string text = result.output.substr(from, result.output.find('\n', from) - from);
    text.erase(text.find_last_not_of(' ') + 1);  // Wine's ECHO ends with a blank
    return text;
  }
  static std::string branch(const RunResult& result) { return echoed(result, "branch: "); }

  FrontDoorTree tree;
  std::vector<std::string> blocks;
};

TEST_F(BatchFile, EachOutcomeReachesItsLabel) {
  fs::copy_file(programUnderTest(), tree.fdDir() / "PAGELET.EXE");
  const std::string batch = blocks[0] + labels;
  const RunOptions options = tree.options({});
  const std::string faxLog = readText(tree.faxLog());

  RunResult result = runBatch(options, batch);
  EXPECT_EQ(branch(result), "announced") << result.output << result.errors;
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 204U) << "no TASK: FrontDoor's own file";
  EXPECT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"2.MSG"}));

  result = runBatch(options, batch);
  EXPECT_EQ(branch(result), "SEEN") << result.output << result.errors;

  fs::remove(tree.faxLog());
  result = runBatch(options, batch);
  EXPECT_EQ(branch(result), "NOFAX") << result.output << result.errors;

  writeFile(tree.faxLog(), faxLog);
  fs::rename(tree.fdDir() / "SETUP.FD", tree.fdDir() / "SETUP.OLD");
  result = runBatch(options, batch);
  EXPECT_EQ(branch(result), "FAILED") << result.output << result.errors;
  fs::rename(tree.fdDir() / "SETUP.OLD", tree.fdDir() / "SETUP.FD");

  // A TASK that would lead the file names elsewhere: nothing is done.
  result = runBatch(tree.options({}, "1/"), batch);
  EXPECT_EQ(branch(result), "BADLINE") << result.output << result.errors;

  // cmd's own 9009 is no Ctrl-Break.
  fs::remove(tree.fdDir() / "PAGELET.EXE");
  result = runBatch(options, batch);
  EXPECT_EQ(branch(result), "NOTRUN") << result.output << result.errors;
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 204U);
}

// FrontDoor in DOSBox on Windows: its C: is D:\DOSBOX\C, the exe in D:\PAGELET.
TEST_F(BatchFile, DriveMappingOfADosEmulator) {
  fs::create_directories(tree.root() / "DOSBOX");
  fs::create_directory_symlink(tree.driveC(), tree.root() / "DOSBOX" / "C");
  fs::create_directories(tree.root() / "PAGELET");
  fs::copy_file(programUnderTest(), tree.root() / "PAGELET" / "PAGELET.EXE");
  RunOptions options = tree.options({});
  options.env.erase("PAGELET_DRIVE_C");  // C: is the host's own
  options.env["PAGELET_DRIVE_D"] = tree.root().string();
  options.env.erase("PATH");

  const RunResult result = runBatch(options, blocks[1] + "ECHO exit %ERRORLEVEL%\r\n");
  EXPECT_EQ(echoed(result, "exit "), "0") << result.output << result.errors;
  EXPECT_EQ(fs::file_size(tree.fdDir() / "INBOUND.HIS"), 204U);
  EXPECT_NE(readText(tree.fdDir() / "FD.LOG").find("FAX: Size 123,456 bytes"), std::string::npos);
  EXPECT_EQ(sortedNames(tree.netmailDir()), (std::vector<std::string>{"2.MSG"}));
  EXPECT_EQ(fs::file_size(tree.fdDir() / "LASTCALL.FD"), 224U);
}

// The last foreground and background colours that the raw output of a
// terminal sets before `text` (ANSI codes: 93 yellow, 44 blue).
std::pair<int, int> coloursBefore(const std::string& raw, const std::string& text) {
  const std::string before = raw.substr(0, raw.find(text));
  int foreground = 0;
  int background = 0;
  std::size_t at = 0;
  while ((at = before.find("\x1b[", at)) != std::string::npos) {
    std::size_t end = at + 2;
    while (end < before.size() && (before[end] < '@' || before[end] > '~')) {
      ++end;
    }
    if (end < before.size() && before[end] == 'm') {
      std::stringstream parameters(before.substr(at + 2, end - at - 2));
      std::string code;
      while (std::getline(parameters, code, ';')) {
        const int value = code.empty() ? 0 : std::stoi(code);
        if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
          foreground = value;
        } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
          background = value;
        } else if (value == 0) {
          foreground = background = 0;
        }
      }
    }
    at = end;
  }
  return {foreground, background};
}

// A console in the sysop's colours (COLOR 1E, yellow on blue) has them
// again once the run is over, though the program ends in light grey.
TEST_F(BatchFile, ConsoleColoursComeBackAfterTheRun) {
  fs::copy_file(programUnderTest(), tree.fdDir() / "PAGELET.EXE");
  RunOptions options = tree.options({});
  options.terminal = true;  // Wine gives the batch a console, shown as ANSI colours
  const RunResult result =
      runBatch(options, "@ECHO OFF\r\nCOLOR 1E\r\nECHO BEFORE\r\n" +
                            std::string("C:\\FD\\PAGELET.EXE /V\r\n") + "ECHO AFTER\r\n");
  ASSERT_NE(result.output.find("AFTER"), std::string::npos) << result.output;
  EXPECT_EQ(coloursBefore(result.output, "BEFORE"), std::make_pair(93, 44)) << result.output;
  EXPECT_EQ(coloursBefore(result.output, "FrontDoor's history"), std::make_pair(96, 40))
      << "the program's own colours meanwhile: " << result.output;
  EXPECT_EQ(coloursBefore(result.output, "AFTER"), std::make_pair(93, 44)) << result.output;
}

// /D where another program holds the log open (cmd, here, as pagelet's
// standard input): Windows refuses the rename, so the log stays where it is,
// a line on standard error says so, and its fax is announced all the same.
TEST_F(BatchFile, EraseOfALogHeldOpenLeavesItAndSaysSo) {
  fs::copy_file(programUnderTest(), tree.fdDir() / "PAGELET.EXE");
  const std::string log = readText(tree.faxLog());
  const RunResult held = runBatch(tree.options({}),
                                  "@ECHO OFF\r\nSET FD=C:\\FD\r\n"
                                  "C:\\FD\\PAGELET.EXE /I /D < C:\\BGFAX\\FAXIN.LOG\r\n"
                                  "ECHO exit: %ERRORLEVEL%\r\n");
  EXPECT_EQ(echoed(held, "exit: "), "0") << held.output << held.errors;
  EXPECT_NE(held.errors.find("aside to erase it: "), std::string::npos) << held.errors;
  EXPECT_NE(held.errors.find("it stays, and its faxes are announced where it is"),
            std::string::npos)
      << held.errors;
  EXPECT_EQ(readText(tree.faxLog()), log);
  EXPECT_EQ(readBytes(tree.fdDir() / "INBOUND.HIS").size(), 204U);
  // Let go, the next run takes the log and erases it: nothing new is in it.
  const RunResult free = runBatch(tree.options({}),
                                  "@ECHO OFF\r\nSET FD=C:\\FD\r\n"
                                  "C:\\FD\\PAGELET.EXE /I /D\r\n"
                                  "ECHO exit: %ERRORLEVEL%\r\n");
  EXPECT_EQ(echoed(free, "exit: "), "10") << free.output << free.errors;
  EXPECT_TRUE(fs::exists(tree.faxLog())) << "a log of faxes announced before stays";
}

}  // namespace
}  // namespace pagelet::test
