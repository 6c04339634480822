#include "app/process_fax.h"

#include <string>

#include "dos/console.h"
#include "dos/file_search.h"
#include "files/fax_log_search.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"
#include "mailer/mailer_log.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {

void beep(ToneFunction tone) {
  tone(800, 150);
  tone(600, 100);
}

namespace {

// The log is found again the way it was found for reading, so the one that
// was read is the one deleted. The open checks that it may be changed at all
// (a read-only log stops the run here, before anything is erased).
void deleteFaxLog(const OptionSettings& options) {
  const std::string path = expandPath(findFaxLog(options.faxLogDirList));
  platform::File log;
  ioCheck(log.open(path, platform::OpenMode::readWrite), path);
  ioCheck(log.close(), path);
  ioCheck(platform::eraseFile(path), path);
}

}  // namespace

void processFax(const RunValues& run, const LocatedFiles& files, ToneFunction tone) {
  const OptionSettings& options = run.options;
  const HistoryRecord fresh = buildHistoryRecord(files.fax, run.startDate.year, run.taskSuffix);
  // Read on every run, so an unreadable history file stops every run.
  const auto last = readLastHistoryRecord(files.historyPath);
  if (!options.skipDuplicateCheck && last && isDuplicate(fresh, *last)) {
    console::line("Error \xCD\xCD\x10 Last entry in FrontDoor inbound history is a duplicate!");
    endRun(exitDuplicate);
  }
  console::line("Added Fax inbound call from BGFax Log \xCD\xCD\x10 FrontDoor inbound history.");
  if (options.beepWhenDone) {
    beep(tone);
  }
  if (options.addToInboundHistory) {
    appendHistoryRecord(files.historyPath, fresh);
  }
  if (options.addToMailerLog) {
    writeMailerLogEntry(files.fax, files.setupPath);
  }
  if (options.writeNetmail) {
    writeCoverMessage(files.fax, groupThousands(files.fax.sizeText));
  }
  if (options.deleteFaxLog) {
    deleteFaxLog(options);
  }
  if (options.updateLastCall) {
    writeLastCallRecord(files.lastCallPath, fresh, files.fax, run.startDate.year);
  }
}

}  // namespace pagelet
