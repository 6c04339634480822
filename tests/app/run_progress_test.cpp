#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagelet {
namespace {

// The cases the fault tests cannot place well: what is left after the
// erase, and a /F list that a shell would split.
TEST(RunProgress, NamesWhatIsLeftAndTheCommandForIt) {
  struct Case {
    const char* name;
    OptionSettings options;
    std::vector<Output> made;
    std::string expected;
  };
  OptionSettings erasing;
  erasing.addToInboundHistory = erasing.addToMailerLog = erasing.deleteFaxLog =
      erasing.updateLastCall = true;
  OptionSettings spaced;
  spaced.addToMailerLog = spaced.skipDuplicateCheck = true;
  spaced.faxLogDirList = "C:\\BG FAX";
  OptionSettings onlyErase;
  onlyErase.deleteFaxLog = true;
  const std::vector<Case> cases = {
      {"erase and last call left",
       erasing,
       {Output::history, Output::mailerLog},
       "the fax is in the inbound history and the log; to add the last call and erase the fax "
       "log, run: pagelet /\\ /D /C"},
      {"only the erase left",
       onlyErase,
       {},
       "the fax is not announced yet; to erase the fax log, run: pagelet /D"},
      {"a /F list with a blank",
       spaced,
       {},
       "the fax is not announced yet; to add the log entry, run: pagelet /\\ /L \"/FC:\\BG FAX\""},
      {"everything made",
       erasing,
       {Output::history, Output::mailerLog, Output::faxLogErased, Output::lastCall},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunProgress progress;
    EXPECT_EQ(progress.unfinishedText(), "") << "nothing is said before the outputs begin";
    progress.begin(c.options);
    for (const Output output : c.made) {
      progress.made(output);
    }
    EXPECT_EQ(progress.unfinishedText(), c.expected);
  }
}

}  // namespace
}  // namespace pagelet
