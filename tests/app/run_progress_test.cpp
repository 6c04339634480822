/*
 * Checks the sentence RunProgress gives for a run that stops part way. The options passed to begin
 * settle which outputs are due, each call of made marks one as finished, and unfinishedText names
 * those left, or gives nothing when none is.
 */
#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagelet {
namespace {

// The cases the fault tests cannot place well: what is left after the
// erase, and the erase alone. No command is given: the ledger holds the rest.
TEST(RunProgress, NamesWhatIsLeftForTheNextRun) {
  struct Case {
    const char* name;
    OptionSettings options;
    std::vector<Output> made;
    std::string expected;
  };
  OptionSettings erasing;
  erasing.addToInboundHistory = erasing.addToMailerLog = erasing.deleteFaxLog =
      erasing.updateLastCall = true;
  // With no other output chosen, the text must name the erase alone and say that the fax is not
  // announced yet.
  OptionSettings onlyErase;
  onlyErase.deleteFaxLog = true;
  const std::string nextRun = " (the same command again, or the next fax's run)";
  const std::vector<Case> cases = {
      {"erase and last call left",
       erasing,
       {Output::history, Output::mailerLog},
       "the fax is in the inbound history and the log; the next run makes the erase of the fax "
       "log and the last call" +
           nextRun},
      {"the last call left after the erase",
       erasing,
       {Output::history, Output::mailerLog, Output::faxLogErased},
       "the fax is in the inbound history and the log and the fax log is erased; the next run "
       "makes the last call" +
           nextRun},
      {"only the erase left",
       onlyErase,
       {},
       "the fax is not announced yet; the next run makes the erase of the fax log" + nextRun},
      {"everything made",
       erasing,
       {Output::history, Output::mailerLog, Output::faxLogErased, Output::lastCall},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so outputs marked in one case do not count in the next.
    RunProgress progress;
    EXPECT_EQ(progress.unfinishedText(), "") << "nothing is said before the outputs begin";
    // Must come before the calls of made; until then the text is empty, as the check above shows.
    progress.begin(c.options);
    for (const Output output : c.made) {
      progress.made(output);
    }
    EXPECT_EQ(progress.unfinishedText(), c.expected);
  }
}

}  // namespace
}  // namespace pagelet
