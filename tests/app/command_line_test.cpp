/*
 * Feeds parameter lists to parseCommandLine and compares the settings it returns with expected
 * ones, case by case. The cases fix how letters, dashes and slashes are read, what is ignored, and
 * which of two repeated options counts. Each run starts from fresh settings, so no case depends on
 * the one before it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace pagelet {
namespace {

// Options that let the run go on; the stopping ones are covered end to end.
TEST(ParseCommandLine, FlagsAndFaxLogDirectories) {
  struct Case {
    std::vector<std::string> parameters;
    OptionSettings expected;
  };
  // Builds the expected settings from the defaults, so a case names just the fields that differ
  // and the rest must come back false or empty.
  auto with = [](auto set) {
    OptionSettings options;
    set(options);
    return options;
  };
  // In "/I/L" the text after the first letter is ignored, so the mailer log flag stays off. "fax"
  // has no switch character and is passed over. A later /F replaces an earlier one: "/Fa" then
  // "-fb" gives "b", and a bare "/F" empties the list.
  const std::vector<Case> cases = {
      {{"/i", "/L", "-c"}, with([](OptionSettings& o) {
         o.addToInboundHistory = o.addToMailerLog = o.updateLastCall = true;
       })},
      {{"/I/L"}, with([](OptionSettings& o) { o.addToInboundHistory = true; })},
      {{"--Dry-Run", "/I"},
       with([](OptionSettings& o) { o.addToInboundHistory = o.dryRun = true; })},
      // A long option in a DOS or a single-dash spelling is no /D.
      {{"/dry-run", "/I"},
       with([](OptionSettings& o) { o.addToInboundHistory = o.dryRun = true; })},
      {{"-DRY-RUN"}, with([](OptionSettings& o) { o.dryRun = true; })},
      {{"fax", "/I"}, with([](OptionSettings& o) { o.addToInboundHistory = true; })},
      {{"/m", "-B", "/d", "/\\"}, with([](OptionSettings& o) {
         o.writeNetmail = o.beepWhenDone = o.deleteFaxLog = o.skipDuplicateCheck = true;
       })},
      {{"/I", "/Fc:\\fax"}, with([](OptionSettings& o) {
         o.addToInboundHistory = true;
         o.faxLogDirList = "c:\\fax";
       })},
      {{"/Fc:\\fax;d:\\Fax", "/I"}, with([](OptionSettings& o) {
         o.addToInboundHistory = true;
         o.faxLogDirList = "c:\\fax;d:\\Fax";
       })},
      {{"/Fa", "-fb"}, with([](OptionSettings& o) { o.faxLogDirList = "b"; })},
      {{"/Fa", "/F"}, with([](OptionSettings& o) { o.faxLogDirList = ""; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.front());
    const OptionSettings got = parseCommandLine(c.parameters, "");
    // Compared field by field, since OptionSettings has no equality operator; a new option needs
    // its own line here to be checked.
    EXPECT_EQ(got.addToInboundHistory, c.expected.addToInboundHistory);
    EXPECT_EQ(got.addToMailerLog, c.expected.addToMailerLog);
    EXPECT_EQ(got.updateLastCall, c.expected.updateLastCall);
    EXPECT_EQ(got.writeNetmail, c.expected.writeNetmail);
    EXPECT_EQ(got.beepWhenDone, c.expected.beepWhenDone);
    EXPECT_EQ(got.deleteFaxLog, c.expected.deleteFaxLog);
    EXPECT_EQ(got.skipDuplicateCheck, c.expected.skipDuplicateCheck);
    EXPECT_EQ(got.faxLogDirList, c.expected.faxLogDirList);
    EXPECT_EQ(got.dryRun, c.expected.dryRun);
  }
}

}  // namespace
}  // namespace pagelet
