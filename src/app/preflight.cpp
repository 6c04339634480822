#include "app/preflight.h"

#include "dos/file_search.h"
#include "faxlog/fax_log_search.h"
#include "mailer/last_call.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/run_stop.h"

namespace pagelet {
namespace {

// The log's opening, its lock included, held for the entry's writer; a
// missing log is not created, only its directory asked.
void checkMailerLog(const MailerLogTarget& target, platform::File& file, bool dryRun) {
  if (target.exists) {
    openMailerLog(file, target, dryRun);
    return;
  }
  // SETUP.FD names no log: the opening the writer makes fails with the system's own code.
  if (target.path.empty()) {
    platform::File none;
    ioCheck(none.open(target.path, platform::OpenMode::read), target.path);
  }
  // What the search passed over as no file is what the creation would fail on.
  if (platform::entryKind(target.path) == platform::EntryKind::directory) {
    ioStop(platform::dosError::accessDenied, target.path);
  }
  ioCheck(platform::probeNewFile(target.path), target.path);
}

// A dry run only asks whether the work file could be made.
void checkNetmailDirectory(const std::string& netmailDir) {
  const std::string workPath = workFilePath(netmailDir);
  if (const int code = platform::probeNewFile(workPath); code != 0) {
    stopForWorkFile(code, workPath);
  }
}

}  // namespace

// Asked, never opened for writing: a path unit that watches the log for a
// close after writing would take that opening for a new fax.
void checkFaxLogErasable(const std::string& path) {
  ioCheck(platform::probeErase(path), path);
}

std::string faxLogToErase(const OptionSettings& options) {
  return expandPath(findFaxLog(options.faxLogDirList));
}

OutputPlan checkOutputs(const RunValues& run, const LocatedFiles& files) {
  const OptionSettings& options = run.options;
  OutputPlan plan;
  // A dry run opens nothing for writing: it looks as the writing would.
  const platform::OpenMode recordMode =
      options.dryRun ? platform::OpenMode::readAsIfWriting : platform::OpenMode::readWrite;
  // Read once, for the checks and the writes alike: as the log's check reads
  // it where there is one, else as the cover message finds it.
  if (options.addToMailerLog) {
    plan.setup = readSetupRecord(files.setupPath, recordMode);
    plan.mailerLog = findMailerLog(*plan.setup, files.setupPath);
  } else if (options.writeNetmail) {
    plan.setup = readSetupForCoverMessage(recordMode);
  }
  if (plan.mailerLog) {
    checkMailerLog(*plan.mailerLog, plan.mailerLogFile, options.dryRun);
  }
  if (options.writeNetmail) {
    // With no number left the message cannot be filed: said before the first write.
    const std::string netmailDir = netmailDirectory(*plan.setup);
    plan.message = nextMessage(netmailDir);
    if (plan.message.number == 0) {
      stopForNoNumberLeft(netmailDir, "nothing is written");
    }
    // A real run takes its work file now, so that every reason the system
    // may have to refuse it shows before the first write.
    const std::string serialPath = msgidSerialPath(files.setupPath);
    if (options.dryRun) {
      checkNetmailDirectory(netmailDir);
      checkMsgidSerialFile(serialPath);
    } else {
      plan.workFile.emplace(netmailDir);
      plan.msgidSerial.emplace(serialPath);
    }
    // The real run numbers its message again once the message is written.
  }
  // A real run takes the log aside before its first fax, checked then.
  if (options.deleteFaxLog && options.dryRun) {
    plan.faxLogToErase = faxLogToErase(options);
    checkFaxLogErasable(plan.faxLogToErase);
  }
  // A last-call file a dry run has not created holds the zero record it would get.
  if (options.updateLastCall && !(options.dryRun && files.lastCallCreated)) {
    (void)readLastCallRecord(plan.lastCallFile, files.lastCallPath, recordMode);
  }
  // A dry run writes nothing through what the checks opened.
  if (options.dryRun) {
    if (plan.mailerLogFile.isOpen()) {
      ioCheck(plan.mailerLogFile.close(), plan.mailerLog->path);
    }
    if (plan.lastCallFile.isOpen()) {
      ioCheck(plan.lastCallFile.close(), files.lastCallPath);
    }
  }
  return plan;
}

}  // namespace pagelet
