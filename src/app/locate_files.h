// The locator, start-up's one pass over the files: FrontDoor's record files, the fax log
// and SETUP.FD; missing record files are created.
#pragma once

#include <string>
#include <string_view>

#include "app/run_values.h"
#include "support/fax_record.h"

namespace pagelet {

struct LocatedFiles {
  std::string faxLogPath;  // in full, as it was read
  std::string lastCallPath;
  std::string historyPath;
  std::string setupPath;
  // Missing, so created at start-up (or, in a dry run, to be created).
  bool lastCallCreated = false;
  bool historyCreated = false;
  // False where the log was found nowhere and a log taken aside by an
  // earlier run is to be finished first: the run ends quietly once it is.
  bool faxLogFound = true;
  // A dry run only: the log is missing or holds no fax, and the fax shown is
  // an example, so that every output is still checked and shown.
  bool exampleFax = false;
};

// The fax a dry run shows when the log holds none: one received at the start
// of the run's day.
FaxRecord exampleFax(const StartDate& startDate);

// The first step: where the last-call and history files are, or are to be
// created (nothing is created yet).
LocatedFiles locateRecordFiles(const RunValues& run);

// What the run has to finish before it reads the log.
struct EarlierWork {
  bool finishedFax = false;  // it finished a fax a dead run left in flight
  bool takenLogs = false;    // a log an earlier run took aside waits to be finished
};

// Where the fax log is. Where the run finished a dead run's fax (and no
// taken log waits), a log that is gone or holds no fax ends the run with 0,
// quietly; one found nowhere is explained on standard error.
void locateFaxLog(const RunValues& run, LocatedFiles& files, EarlierWork earlier);

// Once the log was read: SETUP.FD (1 where it is not found), and the missing
// record files created.
void locateSetupAndCreate(const RunValues& run, LocatedFiles& files);

// Every step. Either returns with every path settled, or ends the run (1:
// SETUP.FD not found or a file that cannot be created). A dry run creates no
// file: it only makes sure that a missing one could be created.
LocatedFiles locateFiles(const RunValues& run);

}  // namespace pagelet
