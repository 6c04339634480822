#include "app/run.h"

#include <string>
#include <string_view>

#include "app/banner.h"
#include "app/catch_up.h"
#include "app/command_line.h"
#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/run_progress.h"
#include "app/run_values.h"
#include "app/status_report.h"
#include "app/task_suffix.h"
#include "dos/console.h"
#include "dos/diagnostics.h"
#include "dos/dos_error_text.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

StartDate readStartDate() {
  const platform::DateTime now = platform::localNow();
  return StartDate{now.year, now.month, now.day, now.dayOfWeek};
}

// "Runtime error 5 (Access denied) on C:\FD\INBOUND.HIS"
std::string ioStopReport(const RunEnded& stop) {
  const std::string_view words = errorTextForCode(stop.exitCode());
  std::string report = "Runtime error " + std::to_string(stop.exitCode());
  if (!words.empty()) {
    report += " (" + std::string(words) + ")";
  }
  return report + " on " + stop.file();
}

// `noFax` is set for a dry run whose log holds no fax: whatever its checks
// find, it ends as the real run would, with 4.
void runSequence(const std::vector<std::string>& parameters, RunProgress& progress, bool& noFax) {
  clearErrorText();
  RunValues run;
  run.startDate = readStartDate();
  run.taskSuffix = readTaskSuffix();
  diagnostics::warnAboutDriveMappings();
  printBanner();
  refuseUnsafeTaskSuffix(run.taskSuffix);
  run.options = parseCommandLine(parameters, run.taskSuffix);
  if (run.options.status) {
    endRun(showStatus(run));
  }
  LocatedFiles files = locateRecordFiles(run);
  // Held from here to the run's last mark: one run at a time decides and
  // writes for this FrontDoor directory, and a dead run's fax comes first.
  FaxLedger ledger(run, files.historyPath);
  EarlierWork earlier;
  earlier.finishedFax = ledger.finishUnfinished() > 0;
  // A taken log that is gone left nothing to finish.
  for (const auto& taken : ledger.takenLogs()) {
    earlier.takenLogs =
        earlier.takenLogs || platform::entryKind(taken.second) != platform::EntryKind::none;
  }
  locateFaxLog(run, files, earlier);
  CatchUp catchUp(run, files, ledger, earlier, platform::tone, progress);
  catchUp.firstLook(noFax);
  locateSetupAndCreate(run, files);
  ledger.requireOpen();
  catchUp.announceAll();
}

}  // namespace

int runProgram(const std::vector<std::string>& parameters) {
  platform::initialize();
  // One listing of each directory the run searches, for the whole run.
  const platform::RunListings listings;
  RunProgress progress;
  bool noFax = false;
  try {
    runSequence(parameters, progress, noFax);
  } catch (const RunEnded& ended) {
    if (ended.isIoStop()) {
      try {
        console::lineIgnoringFailure(ioStopReport(ended));
        diagnostics::explainFullDisk(ended.exitCode(), ended.file());
        diagnostics::explainDriveMapping(ended.exitCode(), ended.file());
      } catch (const RunEnded&) {
        // Ctrl-Break while reporting: the I/O stop's own code still stands.
      }
    }
    progress.explainIfUnfinished();
    return noFax && ended.exitCode() != exitCtrlBreak ? exitNoFax : ended.exitCode();
  }
  return exitDone;
}

}  // namespace pagelet
