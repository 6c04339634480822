// The banner, the help screen and the options, as a sysop sees them.
#include <gtest/gtest.h>

#include "common/terminal_screen.h"
#include "e2e/failure_table.h"
#include "e2e/frontdoor_tree.h"
#include "support/concat.h"

namespace pagelet::test {
namespace {

const std::string invalidWarning = "pagelet: '/X' is no option: nothing was announced\n";

class CommandLine : public ::testing::Test {
 protected:
  FrontDoorTree tree;
};

TEST_F(CommandLine, EmptyCommandLineShowsBannerAndHelp) {
  const RunResult result = tree.run({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, banner() + helpScreen());
  // Nothing was located or created.
  EXPECT_FALSE(std::filesystem::exists(tree.fdDir() / "LASTCALL.FD"));
}

// Help and the version end the run with 0; an invalid option with 9, which
// no other outcome gives, also where help was asked for as well.
TEST_F(CommandLine, StoppingOptionsEndTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string task;
    int exitCode;
    std::string expected;
  };
  const std::string invalidX = "Invalid parameter: /X\n\n";
  const std::vector<Case> cases = {
      {{"/V", "/I"}, "", 0, banner()},
      {{"-v"}, "", 0, banner()},
      {{"/H"}, "", 0, banner() + helpScreen()},
      {{"/Help"}, "", 0, banner() + helpScreen()},
      {{"-h"}, "", 0, banner() + helpScreen()},
      {{"/?"}, "", 0, banner() + helpScreen()},
      {{"/H"}, "3", 0, banner() + helpScreen("3")},
      {{"/H"}, "123", 0, banner() + helpScreen("12")},
      {{"/H", "/h"}, "", 0, banner() + helpScreen() + helpScreen()},
      {{"/I", "/X", "/L"}, "", 9, banner() + invalidX + helpScreen()},
      {{"/X", "/Y"},
       "",
       9,
       banner() + invalidX + helpScreen() + "Invalid parameter: /Y\n\n" + helpScreen()},
      {{"-xyz"}, "", 9, banner() + "Invalid parameter: -xyz\n\n" + helpScreen()},
      {{"/1"}, "", 9, banner() + "Invalid parameter: /1\n\n" + helpScreen()},
      {{"/"}, "", 9, banner() + "Invalid parameter: /\n\n" + helpScreen()},
      {{"/?", "/X"}, "", 9, banner() + helpScreen() + invalidX + helpScreen()},
      {{"/X", "/V"}, "", 9, banner() + invalidX + helpScreen()},
      // The long options in every spelling, in any case.
      {{"--help"}, "", 0, banner() + helpScreen()},
      {{"--HELP"}, "4", 0, banner() + helpScreen("4")},
      {{"-Help"}, "", 0, banner() + helpScreen()},
      {{"/HELP"}, "", 0, banner() + helpScreen()},
      {{"--version"}, "", 0, banner()},
      {{"--Version", "/I"}, "", 0, banner()},
      {{"-VERSION"}, "", 0, banner()},
      {{"/version"}, "", 0, banner()},
      {{"--helpme"}, "", 9, banner() + "Invalid parameter: --helpme\n\n" + helpScreen()},
      {{"--"}, "", 9, banner() + "Invalid parameter: --\n\n" + helpScreen()},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) {
      shown += arg + " ";
    }
    SCOPED_TRACE(shown + "TASK=" + c.task);
    const RunResult result = tree.run(c.args, c.task);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, c.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(tree.fdDir() / "LASTCALL.FD"));
}

// A long option is never read as its first letter: /dry-run is no /D, which
// would announce the fax and erase the log. Each spelling is a dry run that
// changes nothing, with no warning that it was cut.
TEST_F(CommandLine, DryRunInEverySpellingChangesNothing) {
  const TreeSnapshot before = snapshotOf(tree.root());
  for (const std::string spelling : {"/dry-run", "-DRY-RUN", "--Dry-Run", "/Dry-run"}) {
    SCOPED_TRACE(spelling);
    const RunResult result = tree.run({"/I", "/L", "/M", "/D", "/C", spelling});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(result.output.starts_with(banner() + "Dry run: ")) << result.output;
    EXPECT_EQ(result.output.find(added), std::string::npos) << result.output;
    EXPECT_EQ(result.errors.find("is read as"), std::string::npos) << result.errors;
    EXPECT_EQ(snapshotOf(tree.root()), before);
  }
}

TEST_F(CommandLine, RawCodePageBytesWithoutUtf8Locale) {
  RunOptions options = tree.options({"/V"});
  options.locale = concat("C");
  const RunResult result = runPagelet(options);
  if (onWindows()) {
    // Windows writes a pipe in UTF-8 whatever the locale of the caller.
    EXPECT_EQ(result.output, banner());
    return;
  }
  EXPECT_EQ(result.output,
            "\nPagelet+ " PAGELET_VERSION
            "GA (Oct 15th); BGFax FaxLog \xCD\xCD\x10 FrontDoor inbound History\n"
            "Announces received faxes in FrontDoor's history, log, last call and netmail\n\n");
}

// Under a terminal the colours are ANSI sequences: yellow title with the
// line cleared, light cyan second line, then normal light grey.
TEST_F(CommandLine, ColoursOnATerminal) {
  RunOptions options = tree.options({"/X"});
  options.terminal = true;
  const RunResult result = runPagelet(options);
  EXPECT_EQ(result.exitCode, 9);
  if (onWindows()) {
    // On a console the colours are attributes of the screen's cells, which
    // Wine's console redraws: the same text, the same colours in turn.
    const std::string text = banner() + "Invalid parameter: /X\n\n" + helpScreen() + invalidWarning;
    EXPECT_EQ(screenText(result.output), text) << result.output;
    EXPECT_EQ(foregroundColours(result.output), (std::vector<int>{93, 96, 0, 91, 0}))
        << result.output;
    options.env["NO_COLOR"] = "1";
    const RunResult plain = runPagelet(options);
    EXPECT_EQ(screenText(plain.output), text) << plain.output;
    EXPECT_TRUE(foregroundColours(plain.output).empty()) << plain.output;
    return;
  }
  const std::string expected =
      "\n\x1b[0;93m\x1b[KPagelet+ " PAGELET_VERSION "GA (Oct 15th); BGFax FaxLog " + utf8Arrow +
      " FrontDoor inbound History\x1b[0;96m\n"
      "Announces received faxes in FrontDoor's history, log, last call and netmail\n\n"
      "\x1b[0mInvalid parameter: \x1b[0;91m/X\n\n\x1b[0m" +
      helpScreen() + invalidWarning;
  EXPECT_EQ(result.output, expected);

  options.env["NO_COLOR"] = "1";
  EXPECT_EQ(runPagelet(options).output,
            banner() + "Invalid parameter: /X\n\n" + helpScreen() + invalidWarning);
}

// Standard error names every word that does less than it seems to; the
// screen and the exit code stay as they were.
TEST_F(CommandLine, WordsThatDoLessThanTheySeemAreNamed) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;  // after the banner
    std::string errors;
  };
  const std::string cutILMC =
      "pagelet: '/I/L/M/C' is read as /I: give each option as a word of its own\n";
  const std::vector<Case> cases = {
      {{"/I/L/M/C"}, 0, added, cutILMC},
      {{"/ILMC"},
       0,
       added,
       "pagelet: '/ILMC' is read as /I: give each option as a word of its own\n"},
      {{"-bd", "/I"},
       0,
       added,
       "pagelet: '-bd' is read as /B: give each option as a word of its own\n"},
      {{"fax", "/I"}, 0, added, "pagelet: 'fax' is skipped: an option starts with / or -\n"},
      {{"", "/I"}, 0, added, "pagelet: '' is skipped: an option starts with / or -\n"},
      // A terminal sequence in a word stays an escape on standard error.
      {{"fax\x1b[2J", "/I"},
       0,
       added,
       "pagelet: 'fax\\x1b[2J' is skipped: an option starts with / or -\n"},
      {{"/X", "/I"}, 9, "Invalid parameter: /X\n\n" + helpScreen(), invalidWarning},
      {{"/I", "-xyz", "/q"},
       9,
       "Invalid parameter: -xyz\n\n" + helpScreen() + "Invalid parameter: /q\n\n" + helpScreen(),
       "pagelet: '-xyz' is no option: nothing was announced\n"
       "pagelet: '/q' is no option: nothing was announced\n"},
      // Words that do what they say: /F reads on, /Help is help.
      {{"/I", "/FC:\\BGFAX"}, 0, added, ""},
      {{"/Help"}, 0, helpScreen(), ""},
      {{"/I", "/L", "/M", "/C"}, 0, added, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) {
      shown += "'" + arg + "' ";
    }
    SCOPED_TRACE(shown);
    const RunResult result = runPagelet(tree.options(c.args));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, banner() + c.output);
    EXPECT_EQ(result.errors, c.errors);
    // A second run of the same fax is refused; the history is reset for the next case.
    std::filesystem::remove(tree.fdDir() / "INBOUND.HIS");
    std::filesystem::remove(tree.fdDir() / "FD.LOG");
    std::filesystem::remove(tree.fdDir() / "PAGELET.LDG");
  }
}

// Options that need processing go on to file location; the fax is processed.
TEST_F(CommandLine, ProcessingOptionsGoOn) {
  const RunResult result = tree.run({"fax", "/i", "/L", "-c", "/I/L"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, banner() + added);
}

}  // namespace
}  // namespace pagelet::test
