#include "app/process_fax.h"

#include <string>

#include "app/announcement.h"
#include "app/dry_run_report.h"
#include "app/preflight.h"
#include "app/task_suffix.h"
#include "dos/console.h"
#include "dos/diagnostics.h"
#include "faxlog/fax_line.h"
#include "mailer/last_call.h"
#include "mailer/mailer_log.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"

namespace pagelet {

void beep(ToneFunction tone) {
  tone(800, 150);
  tone(600, 100);
}

// Batch files and units read the exit code; the line is the one sysops know.
void refuseDuplicate() {
  console::line("Error \xCD\xCD\x10 Last entry in FrontDoor inbound history is a duplicate!");
  endRun(exitDuplicate);
}

HistoryRecord historyRecordOf(const RunValues& run, std::string_view line) {
  // The record's task is the one the file names give: "SET TASK=2 " is task 2.
  return buildHistoryRecord(parseFaxLine(line), run.startDate.year, taskInFileName(run.taskSuffix));
}

HistoryRecord announceFax(const RunValues& run, const LocatedFiles& files, const LogLine& line,
                          platform::File& history, FaxLedger& ledger, ToneFunction tone,
                          RunProgress& progress, std::string_view onPurpose) {
  const OptionSettings& options = run.options;
  const FaxRecord fax = parseFaxLine(line.text);
  const HistoryRecord fresh = historyRecordOf(run, line.text);
  // Opened before the checks, as the append's own opening.
  if (options.addToInboundHistory && !history.isOpen()) {
    (void)readLastHistoryRecord(history, files.historyPath);
  }
  OutputPlan plan = checkOutputs(run, files);
  const Announcement announcement = composeAnnouncement(run, fax, fresh, plan);
  if (!onPurpose.empty()) {
    diagnostics::line(onPurpose);
  }
  // Noted before the first write, so that whatever stops the run from here
  // on, the next run makes the rest.
  ledger.begin(run, files, line, announcement, plan);
  if (plan.workFile) {
    plan.workFile->keepOnFailure();
  }
  // Batch files and units read the exit code; sysops read this line.
  console::line("Added Fax inbound call from BGFax Log \xCD\xCD\x10 FrontDoor inbound history.");
  if (options.beepWhenDone) {
    beep(tone);
  }
  // The log's erase is the log's, once all its faxes are announced.
  OptionSettings perFax = options;
  perFax.deleteFaxLog = false;
  progress.begin(perFax);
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
    writeCoverMessage(*announcement.message, netmailDirectory(*plan.setup), *plan.workFile,
                      &plan.message);
    made(Output::message, LedgerOutput::message);
  }
  if (options.updateLastCall) {
    writeLastCallRecord(plan.lastCallFile, files.lastCallPath, announcement.lastCall);
    made(Output::lastCall, LedgerOutput::lastCall);
  }
  ledger.end();
  progress.end();
  return fresh;
}

void reportFax(const RunValues& run, const LocatedFiles& files, const LogLine& line,
               const std::vector<HistoryRecord>& history, bool duplicate) {
  const FaxRecord fax = parseFaxLine(line.text);
  const HistoryRecord fresh = historyRecordOf(run, line.text);
  reportFilesAndVerdict(run, files, fax, !history.empty() && !files.historyCreated, duplicate);
  // A dry run checks and shows every output past the verdict too.
  OutputPlan plan = checkOutputs(run, files);
  const Announcement announcement = composeAnnouncement(run, fax, fresh, plan);
  reportOutputs(run, files, announcement, plan);
}

}  // namespace pagelet
