// The run-wide values: set once at start-up by the run sequence, read by the
// steps that follow it.
#pragma once

#include <string>

#include "support/start_date.h"

namespace pagelet {

// Filled only by the command line; every flag false and the list empty at start.
struct OptionSettings {
  bool addToInboundHistory = false;  // /I
  bool addToMailerLog = false;       // /L
  bool updateLastCall = false;       // /C
  bool writeNetmail = false;         // /M
  bool beepWhenDone = false;         // /B
  bool deleteFaxLog = false;         // /D
  bool skipDuplicateCheck = false;   // /\ (not on the help screen)
  std::string faxLogDirList;         // /F: directories separated by ';'
  // --dry-run: the run up to its first write, then what it would write
  // instead of writing it.
  bool dryRun = false;
  // --status: what waits in the fax log and the ledger; nothing is changed.
  bool status = false;
};

struct RunValues {
  StartDate startDate;
  std::string taskSuffix;  // TASK cut to two characters; empty on a single-line system
  OptionSettings options;
};

}  // namespace pagelet
