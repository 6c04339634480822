#include "app/process_fax.h"

#include <string>

#include "app/announcement.h"
#include "app/dry_run_report.h"
#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/preflight.h"
#include "dos/console.h"
#include "dos/diagnostics.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"
#include "mailer/mailer_log.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {

void beep(ToneFunction tone) {
  tone(800, 150);
  tone(600, 100);
}

namespace {

// Batch files and units read the exit code; the line is the one sysops know.
[[noreturn]] void refuseDuplicate() {
  console::line("Error \xCD\xCD\x10 Last entry in FrontDoor inbound history is a duplicate!");
  endRun(exitDuplicate);
}

// The log is found again the way it was found for reading, so the one that
// was read is the one deleted.
void deleteFaxLog(const OptionSettings& options) {
  const std::string path = faxLogToErase(options);
  checkFaxLogErasable(path);
  ioCheck(platform::eraseFile(path), path);
  ioCheck(platform::syncDirectoryOf(path), path);  // before the done mark
}

// A dry run reads a history file it has not created as the one record of
// zero bytes the creation would give it.
std::optional<HistoryRecord> lastHistoryRecord(const RunValues& run, const LocatedFiles& files,
                                               platform::File& history) {
  if (run.options.dryRun && files.historyCreated) {
    return HistoryRecord{};
  }
  return readLastHistoryRecord(
      history, files.historyPath,
      run.options.dryRun ? platform::OpenMode::readAsIfWriting : platform::OpenMode::readWrite);
}

}  // namespace

void processFax(const RunValues& run, const LocatedFiles& files, FaxLedger& ledger, int finished,
                ToneFunction tone, RunProgress& progress) {
  const OptionSettings& options = run.options;
  // The record's task is the one the file names give: "SET TASK=2 " is task 2.
  const HistoryRecord fresh =
      buildHistoryRecord(files.fax, run.startDate.year, taskInFileName(run.taskSuffix));
  // Read on every run, so an unreadable history file stops every run; the
  // opening is kept for the record's append.
  platform::File history;
  const auto last = lastHistoryRecord(run, files, history);
  // "/\\" announces the newest line again on purpose, but never beside
  // a fax this run finished.
  const bool again = options.skipDuplicateCheck && finished == 0;
  // Announced before: the newest history record, or the newest line the
  // ledger saw announced from this log.
  const bool seenBefore = (last && isDuplicate(fresh, *last)) || ledger.announced(files.fax.line);
  const bool duplicate = !again && seenBefore;
  if (history.isOpen() && (duplicate || options.dryRun || !options.addToInboundHistory)) {
    ioCheck(history.close(), files.historyPath);
  }
  if (options.dryRun) {
    reportFilesAndVerdict(run, files, last, duplicate);
  }
  // A dry run checks and shows every output past the verdict too, then ends
  // as the real run would.
  if (duplicate && !options.dryRun) {
    if (finished > 0) {
      return;  // the run made what was left: nothing else is new
    }
    refuseDuplicate();
  }
  OutputPlan plan = checkOutputs(run, files);
  const Announcement announcement = composeAnnouncement(run, files.fax, fresh, plan);
  if (options.dryRun) {
    reportOutputs(run, files, announcement, plan);
    if (files.exampleFax) {
      console::line("The real run would end here, with exit code 4: the log holds no fax.");
      endRun(exitNoFax);
    }
    if (duplicate) {
      refuseDuplicate();
    }
    return;
  }

  // Said once the checks held, as the fax is then announced.
  if (again && seenBefore) {
    diagnostics::line("/\\ announces the newest line of the fax log again, on purpose");
  }
  // Noted before the first write, so that whatever stops the run from here
  // on, the next run makes the rest.
  ledger.begin(run, files, announcement, plan);
  if (plan.workFile) {
    plan.workFile->keepOnFailure();
  }
  // Batch files and units read the exit code; sysops read this line.
  console::line("Added Fax inbound call from BGFax Log \xCD\xCD\x10 FrontDoor inbound history.");
  if (options.beepWhenDone) {
    beep(tone);
  }
  progress.begin(options);
  const auto made = [&](Output output, LedgerOutput mark) {
    progress.made(output);
    ledger.made(mark);
  };
  if (options.addToInboundHistory) {
    appendHistoryRecord(history, files.historyPath, announcement.history);
    made(Output::history, LedgerOutput::history);
  }
  if (options.addToMailerLog) {
    writeMailerLogEntry(announcement.mailerLogEntry, *plan.mailerLog, plan.mailerLogFile);
    made(Output::mailerLog, LedgerOutput::mailerLog);
  }
  if (options.writeNetmail) {
    writeCoverMessage(*announcement.message, netmailDirectory(*plan.setup), *plan.workFile);
    made(Output::message, LedgerOutput::message);
  }
  if (options.deleteFaxLog) {
    deleteFaxLog(options);
    made(Output::faxLogErased, LedgerOutput::faxLogErased);
  }
  if (options.updateLastCall) {
    writeLastCallRecord(plan.lastCallFile, files.lastCallPath, announcement.lastCall);
    made(Output::lastCall, LedgerOutput::lastCall);
  }
  ledger.end();
}

}  // namespace pagelet
