#include "app/process_fax.h"

#include <string>

#include "app/dry_run_report.h"
#include "app/preflight.h"
#include "dos/console.h"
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

// The log is found again the way it was found for reading, so the one that
// was read is the one deleted.
void deleteFaxLog(const OptionSettings& options) {
  const std::string path = faxLogToErase(options);
  checkFaxLogErasable(path);
  ioCheck(platform::eraseFile(path), path);
}

// A dry run reads a history file it has not created as the one record of
// zero bytes the creation would give it.
std::optional<HistoryRecord> lastHistoryRecord(const RunValues& run, const LocatedFiles& files,
                                               platform::File& history) {
  if (run.options.dryRun && files.historyCreated) {
    return HistoryRecord{};
  }
  return readLastHistoryRecord(history, files.historyPath);
}

}  // namespace

void processFax(const RunValues& run, const LocatedFiles& files, ToneFunction tone,
                RunProgress& progress) {
  const OptionSettings& options = run.options;
  const HistoryRecord fresh = buildHistoryRecord(files.fax, run.startDate.year, run.taskSuffix);
  // Read on every run, so an unreadable history file stops every run; the
  // opening is kept for the record's append.
  platform::File history;
  const auto last = lastHistoryRecord(run, files, history);
  const bool duplicate = !options.skipDuplicateCheck && last && isDuplicate(fresh, *last);
  if (history.isOpen() && (duplicate || options.dryRun || !options.addToInboundHistory)) {
    ioCheck(history.close(), files.historyPath);
  }
  if (options.dryRun) {
    reportFilesAndVerdict(run, files, last, duplicate);
  }
  if (duplicate) {
    console::line("Error \xCD\xCD\x10 Last entry in FrontDoor inbound history is a duplicate!");
    endRun(exitDuplicate);
  }
  OutputPlan plan = checkOutputs(run, files);
  if (options.dryRun) {
    reportOutputs(run, files, fresh, plan);
    return;
  }

  console::line("Added Fax inbound call from BGFax Log \xCD\xCD\x10 FrontDoor inbound history.");
  if (options.beepWhenDone) {
    beep(tone);
  }
  progress.begin(options);
  if (options.addToInboundHistory) {
    appendHistoryRecord(history, files.historyPath, fresh);
    progress.made(Output::history);
  }
  if (options.addToMailerLog) {
    writeMailerLogEntry(files.fax, *plan.mailerLog, plan.mailerLogFile);
    progress.made(Output::mailerLog);
  }
  if (options.writeNetmail) {
    writeCoverMessage(files.fax, groupThousands(files.fax.sizeText), *plan.setup, *plan.workFile,
                      *plan.msgidSerial);
    progress.made(Output::message);
  }
  if (options.deleteFaxLog) {
    deleteFaxLog(options);
    progress.made(Output::faxLogErased);
  }
  if (options.updateLastCall) {
    writeLastCallRecord(plan.lastCallFile, files.lastCallPath, fresh, files.fax,
                        run.startDate.year);
    progress.made(Output::lastCall);
  }
}

}  // namespace pagelet
