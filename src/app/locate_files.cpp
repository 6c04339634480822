#include "app/locate_files.h"

#include <cstdint>
#include <vector>

#include "app/task_suffix.h"
#include "dos/diagnostics.h"
#include "dos/file_search.h"
#include "dos/stop_report.h"
#include "faxlog/fax_line.h"
#include "faxlog/fax_log.h"
#include "faxlog/fax_log_search.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"
#include "mailer/setup_record.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

struct RecordFile {
  std::string path;
  bool create = false;
};

// Found through FD, or else to be created in the directory FD names. The
// whole value of FD is one directory here, although the search reads a list.
RecordFile locateRecordFile(const std::string& name) {
  const FoundFile found = findInEnvDirs(name, std::string(frontDoorEnv));
  if (found.found) {
    return {found.path, false};
  }
  return {directoryPrefix(platform::environment(std::string(frontDoorEnv))) + name, true};
}

// The screen's line gives no reason; standard error's gives the failure's.
[[noreturn]] void stopForRecordFile(int code, const std::string& path) {
  StopReport report;
  report.screenChecked = true;
  report.screen = {"Unable to create file '" + path + "'"};
  report.diagnostic = failedOnFile("cannot create", path, code);
  stopRun(exitMailerFileMissing, report);
}

// A new record file holds one record of zero bytes. It appears whole or not
// at all, so no run ever finds it empty or half made, and it never replaces
// a file: one that another run of this line created meanwhile (or that the
// search could not see for a moment) already holds records, and is used.
// A dry run only asks whether it could be created.
void createRecordFile(const std::string& path, std::size_t recordSize, bool dryRun) {
  if (dryRun) {
    if (const int code = platform::probeNewFile(path); code != 0) {
      stopForRecordFile(code, path);
    }
    return;
  }
  const std::vector<std::uint8_t> record(recordSize, 0);
  const int code = platform::createWholeFile(path, record);
  if (code == 0) {
    // The name survives a crash before the ledger marks a record in it.
    ioCheck(platform::syncDirectoryOf(path), path);
    return;
  }
  if (code == platform::dosError::fileExists &&
      platform::entryKind(path) == platform::EntryKind::file) {
    return;
  }
  stopForRecordFile(code, path);
}

// Standard output says only "File not found": say where the log was looked for.
void explainFaxLogFoundNowhere(std::string_view faxLogDirList) {
  const std::string pathList = platform::environment("PATH");
  const std::string onPath = "PATH (" + diagnostics::quoted(pathList) + ")";
  // The /F places are named only where the command line gave some.
  const std::string places = faxLogDirList.empty()
                                 ? " or on " + onPath
                                 : ", on " + onPath + " or in the /F directories (" +
                                       diagnostics::quoted(faxLogDirList) + ")";
  diagnostics::line(std::string(faxLogName) + " not found in the current directory (" +
                    diagnostics::quoted(platform::currentDirectory()) + ")" + places +
                    triedOnMappedDrives(faxLogName, faxLogDirList, dirListSeparator) +
                    diagnostics::unmappedDrivesIn(pathList, platform::pathListSeparator()) +
                    diagnostics::unmappedDrivesIn(faxLogDirList, dirListSeparator));
}

}  // namespace

FaxRecord exampleFax(const StartDate& startDate) {
  // In the receiver's columns, as the log would hold it.
  // Columns 1-17 the date, time and duration; then size, speed, file,
  // remote ID, pages and status.
  const std::string line = twoDigits(startDate.month) + "-" + twoDigits(startDate.day) +
                           " 00:00 01:00" + "   12345" + " 14400" + " FAX0001.FAX" + "  " +
                           "EXAMPLE FAX         " + "   1" + "  PASSED  ";
  return parseFaxLine(line);
}

LocatedFiles locateRecordFiles(const RunValues& run) {
  LocatedFiles files;
  const RecordFile lastCall = locateRecordFile(lastCallFileName(run.taskSuffix));
  const RecordFile history = locateRecordFile(historyFileName(run.taskSuffix));
  files.lastCallPath = lastCall.path;
  files.historyPath = history.path;
  files.lastCallCreated = lastCall.create;
  files.historyCreated = history.create;
  return files;
}

void locateFaxLog(const RunValues& run, LocatedFiles& files, EarlierWork earlier) {
  const std::string faxLogPath = findFaxLog(run.options.faxLogDirList);
  // A run that finished what a dead run left has made something: a log that
  // is gone (erased by that fax's /D) or holds no fax leaves nothing to add.
  if (earlier.finishedFax && !earlier.takenLogs && !run.options.dryRun &&
      (faxLogPath.empty() || !newestFaxLineQuietly(expandPath(faxLogPath)))) {
    endRun(exitDone);
  }
  // Found nowhere, the log's path is the current directory itself, whose
  // opening fails and ends the run with the open-failure message.
  if (faxLogPath.empty()) {
    if (earlier.takenLogs) {
      files.faxLogFound = false;
    } else {
      explainFaxLogFoundNowhere(run.options.faxLogDirList);
    }
  }
  files.faxLogPath = expandPath(faxLogPath);
}

void locateSetupAndCreate(const RunValues& run, LocatedFiles& files) {
  files.setupPath = findSetupFile();

  // Created whether or not the options that write to them were given; the
  // last-call file first, so the history file is not created when it fails.
  if (files.lastCallCreated) {
    createRecordFile(files.lastCallPath, lastCallRecordSize, run.options.dryRun);
  }
  if (files.historyCreated) {
    createRecordFile(files.historyPath, historyRecordSize, run.options.dryRun);
  }
}

LocatedFiles locateFiles(const RunValues& run) {
  LocatedFiles files = locateRecordFiles(run);
  locateFaxLog(run, files, EarlierWork{});
  locateSetupAndCreate(run, files);
  return files;
}

}  // namespace pagelet
