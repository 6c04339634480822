/*
 * Records how far a fax log has been announced and which outputs of the fax in progress are made,
 * so that a later run can finish what a dead one left. The constructor opens the ledger beside the
 * inbound history, and finishUnfinished() completes old entries. useFaxLog() or useTakenLog() then
 * copies one entry into current_, which the later calls change and store. A fax passes through
 * begin(), made() after an output, and end(), which moves the position behind it. In a dry run or
 * a status run the changes stay in memory.
 */
#include "app/fax_ledger.h"

#include <optional>
#include <vector>

#include "dos/console.h"
#include "dos/diagnostics.h"
#include "dos/file_search.h"
#include "faxlog/fax_line.h"
#include "faxlog/fax_log.h"
#include "mailer/inbound_history.h"
#include "mailer/last_call.h"
#include "mailer/mailer_log.h"
#include "mailer/setup_record.h"
#include "netmail/cover_message.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

// A log is known by where it lies on the host, so that two tasks naming one
// log through different drives keep one position.
std::string keyOf(const std::string& faxLogPath) {
  // Where the platform gives no host path, the DOS path itself is the key.
  const std::string host = platform::hostPath(faxLogPath);
  return host.empty() ? faxLogPath : host;
}

// deleteFaxLog sets no bit, so a fax noted by begin() never waits for the erase; a log taken aside
// is followed through the entry's takenLog instead.
std::uint8_t askedOutputs(const OptionSettings& options) {
  std::uint8_t wantedBits = 0;
  const auto ask = [&wantedBits](bool wanted, LedgerOutput output) {
    if (wanted) {
      wantedBits |= bitOf(output);
    }
  };
  ask(options.addToInboundHistory, LedgerOutput::history);
  ask(options.addToMailerLog, LedgerOutput::mailerLog);
  ask(options.writeNetmail, LedgerOutput::message);
  ask(options.updateLastCall, LedgerOutput::lastCall);
  return wantedBits;
}

// The position moves on to `line`, the one before it kept among the known.
void advance(LogPosition& position, const std::string& line, std::uint64_t end) {
  // Fingerprints run from newest to oldest. With the position at line B and A's fingerprint known,
  // moving to C leaves B, A as fingerprints; beyond ledgerFingerprintsMax the oldest drop out. An
  // unseeded position has no line before it, so nothing is added.
  if (position.seeded) {
    position.fingerprints.insert(position.fingerprints.begin(), lineFingerprint(position.line));
    if (position.fingerprints.size() > ledgerFingerprintsMax) {
      position.fingerprints.resize(ledgerFingerprintsMax);
    }
  }
  position.seeded = true;
  position.line = line;
  position.offset = end;
}

bool pending(const FaxInFlight& fax, LedgerOutput output) {
  return (fax.asked & bitOf(output)) != 0 && (fax.done & bitOf(output)) == 0;
}

}  // namespace

std::string faxNameOf(std::string_view line) {
  const FaxRecord fax = parseFaxLine(line);
  return diagnostics::quoted(cut(fax.line, 11) + " " + trimBlanks(fax.faxFile));
}

std::string lackingText(const FaxInFlight& fax) {
  static constexpr std::pair<LedgerOutput, const char*> names[] = {
      {LedgerOutput::history, "the history record"}, {LedgerOutput::mailerLog, "the log entry"},
      {LedgerOutput::message, "the message"},        {LedgerOutput::faxLogErased, "the erase"},
      {LedgerOutput::lastCall, "the last call"},
  };
  std::string text;
  for (const auto& [output, name] : names) {
    if (pending(fax, output)) {
      // The comma goes in only before a second name: a fax lacking two outputs reads "the history
      // record, the message".
      text += text.empty() ? "" : ", ";
      text += name;
    }
  }
  return text;
}

namespace {

// The outputs a dead run did not mark, each made only where the file shows
// it is not there: the mark may be missing for an output that was made just
// before the run died.
void makeHistoryRecord(const FaxInFlight& fax) {
  HistoryRecord record;
  record.bytes = fax.historyRecord;
  platform::File history;
  (void)readLastHistoryRecord(history, fax.historyPath);
  // If the dead run appended the record but died before marking it, the record is found here and
  // not appended twice. The opened file passes from the reading to this check and on to the
  // append.
  if (historyTailHolds(history, fax.historyPath, record)) {
    ioCheck(history.close(), fax.historyPath);
    return;
  }
  appendHistoryRecord(history, fax.historyPath, record);
}

void makeLogEntry(const FaxInFlight& fax) {
  // Whether the log exists is asked now, not taken from the entry, since it may have been created
  // or removed after the dead run noted its path.
  const MailerLogTarget target{fax.mailerLogPath,
                               platform::entryKind(fax.mailerLogPath) == platform::EntryKind::file};
  if (target.exists && mailerLogTailHolds(fax.mailerLogPath, fax.mailerLogEntry)) {
    return;
  }
  platform::File log;
  writeMailerLogEntry(fax.mailerLogEntry, target, log);
}

// A work file that is gone was filed: its rename is the filing. One still
// there is written whole again and filed, dated and numbered as the dead
// run would have.
void makeMessage(const FaxInFlight& fax, const FaxRecord& record) {
  if (platform::entryKind(fax.workFilePath) != platform::EntryKind::file) {
    return;
  }
  std::optional<WorkFile> work = WorkFile::takeOver(fax.workFilePath);
  if (!work) {
    return;  // a live run holds that name: it is that run's own
  }
  // SETUP.FD as this run's writer finds it: through FD.
  const SetupRecord setup = readSetupForCoverMessage();
  // Directory, date and MSGID value come from the ledger entry, but the rest of the setup is read
  // afresh, so a setting changed since then shows in the message.
  writeCoverMessage(composeCoverMessage(record, setup, fax.messageDate, fax.msgidValue),
                    fax.netmailDir, *work);
}

// Erased only while the log's newest fax is this one: a log with a newer
// fax in it is the next fax's run's to handle.
void eraseFaxLog(const FaxInFlight& fax) {
  // The whole line is compared. Where no newest fax line is found, the log stays.
  const std::optional<std::string> newest = newestFaxLineQuietly(fax.faxLogPath);
  if (newest && *newest == fax.line) {
    ioCheck(platform::eraseFile(fax.faxLogPath), fax.faxLogPath);
    ioCheck(platform::syncDirectoryOf(fax.faxLogPath), fax.faxLogPath);  // before the done mark
  }
}

// Rewritten only where no newer call is in it.
void makeLastCall(const FaxInFlight& fax, const FaxRecord& record) {
  HistoryRecord history;
  history.bytes = fax.historyRecord;
  // The year is that of the dead run's start, not of today, so a call of December that is finished
  // in January keeps its year.
  const LastCallFields fields = lastCallFields(history, record, fax.startDate.year);
  platform::File file;
  const LastCallRecord current = readLastCallRecord(file, fax.lastCallPath);
  // Only a strictly later call keeps the file as it is. With 500 in the file and 400 here nothing
  // is written; with 400 in both the same call is written again, which also repairs a write cut
  // short.
  if (lastCallTime(current) > fields.callTime) {
    ioCheck(file.close(), fax.lastCallPath);
    return;
  }
  writeLastCallRecord(file, fax.lastCallPath, fields);
}

}  // namespace

std::string ledgerPathFor(const std::string& historyPath) {
  return std::string(directoryPartOf(historyPath)) + std::string(ledgerFileName);
}

FaxLedger::FaxLedger(const RunValues& run, const std::string& historyPath)
    : path_(ledgerPathFor(historyPath)), writable_(!run.options.dryRun && !run.options.status) {
  // A failed open does not end the run here, except for a newer format: the code is kept in
  // openFailure_ for requireOpen(), and until then the readers of entries answer as if the ledger
  // were empty.
  LedgerFile::Report report;
  int result = 0;
  if (writable_) {
    result = file_.openForWriting(path_, report);
  } else {
    result = file_.openForReading(path_, report);
    if (result == platform::dosError::fileNotFound) {
      // A first run makes it: the dry run checks that it can.
      result = platform::probeNewFile(path_);
    } else if (result == ledgerResult::damaged) {
      diagnostics::line(diagnostics::fileName(path_) +
                        " is damaged: a real run keeps it aside and starts it afresh");
      result = 0;
    }
  }
  // This has to come before the general test, which would keep the code as an ordinary open
  // failure.
  if (result == ledgerResult::newerFormat) {
    diagnostics::line(diagnostics::fileName(path_) + " is of format " +
                      std::to_string(report.newerFormat) +
                      ", newer than this program knows: nothing was written, and the fax log "
                      "still holds the faxes");
    endRun(exitLedgerTooNew);
  }
  if (result != 0) {
    openFailure_ = result;
    return;
  }
  if (!report.movedAsideTo.empty()) {
    diagnostics::line(diagnostics::fileName(path_) + " was damaged: kept as " +
                      diagnostics::fileName(report.movedAsideTo) +
                      "; the ledger starts afresh, as on a first run");
  }
  if (report.locksUnsupported) {
    diagnostics::line(diagnostics::fileName(path_) +
                      " lies where the file system takes no locks: runs at the same moment are "
                      "not kept apart");
  }
}

void FaxLedger::requireOpen() const {
  ioCheck(openFailure_, path_);
}

// current_ is a copy, and clearing unsaved_ drops moves of the entry before it that were not
// stored: call save() before changing logs.
void FaxLedger::useFaxLog(const std::string& faxLogPath) {
  current_ = entryFor(keyOf(faxLogPath));
  unsaved_ = false;
}

// Pairs of ledger key and path of the taken log. They are copies, so they stay valid while later
// stores change the entries.
std::vector<std::pair<std::string, std::string>> FaxLedger::takenLogs() const {
  std::vector<std::pair<std::string, std::string>> taken;
  if (openFailure_ == 0) {
    for (const LedgerEntry* entry : file_.liveEntries()) {
      if (!entry->takenLog.empty()) {
        taken.emplace_back(entry->faxLog, entry->takenLog);
      }
    }
  }
  return taken;
}

std::vector<LedgerEntry> FaxLedger::entries() const {
  return openFailure_ == 0 ? file_.entries() : std::vector<LedgerEntry>{};
}

void FaxLedger::useTakenLog(const std::string& key) {
  // The key comes from takenLogs() and is used as it is, without another keyOf().
  current_ = entryFor(key);
  unsaved_ = false;
}

KnownPlace FaxLedger::knownPlace() const {
  const LogPosition& position = current_.position;
  return KnownPlace{position.seeded, position.offset, position.line, position.fingerprints};
}

void FaxLedger::placeAt(const NewLines& found) {
  // The stored position was found again in the log, so it already describes this place.
  if (found.from == ResumedAt::position) {
    return;
  }
  LogPosition& position = current_.position;
  // Tested before `seeded` is set below, so seedOffset keeps the place of the first look and later
  // replacements leave it alone.
  if (!position.seeded) {
    position.seedOffset = found.after;
  }
  position.seeded = true;
  position.offset = found.after;
  position.line = found.lineBefore;
  position.fingerprints = found.fingerprintsBefore;
  if (position.fingerprints.size() > ledgerFingerprintsMax) {
    position.fingerprints.resize(ledgerFingerprintsMax);
  }
  store(current_);
}

// Changes memory only, so a row of skipped lines costs one write, made by save() or by the next
// store. A run that dies before then leaves the old position, and the lines are looked at again.
void FaxLedger::passOver(const LogLine& line) {
  advance(current_.position, line.text, line.end);
  unsaved_ = true;
}

void FaxLedger::save() {
  if (unsaved_) {
    store(current_);
  }
}

void FaxLedger::noteTaken(const std::string& takenPath) {
  // Stored at once, so that a later run finds the renamed log through takenLogs() if this one
  // dies.
  current_.takenLog = takenPath;
  store(current_);
}

void FaxLedger::clearTaken(bool erased) {
  current_.takenLog.clear();
  if (erased) {
    // The next log starts at offset 0 with no line before it. A position at line X, offset 900,
    // becomes an empty line at 0, with X's fingerprint kept as the newest.
    advance(current_.position, std::string(), 0);
  }
  store(current_);
}

FaxLedger::~FaxLedger() {
  (void)file_.close();
}

LedgerEntry FaxLedger::entryFor(const std::string& faxLog) const {
  if (const LedgerEntry* found = file_.entryOf(faxLog)) {
    return *found;
  }
  LedgerEntry entry;
  entry.faxLog = faxLog;
  return entry;
}

void FaxLedger::store(const LedgerEntry& entry) {
  // Cleared even when nothing is written, since current_ is then all the state a dry run has.
  unsaved_ = false;
  if (!writable_) {
    return;  // a dry run follows the position in memory only
  }
  const int result = file_.store(entry);
  if (result == ledgerResult::entryTooLarge) {
    diagnostics::line("the fax's paths do not fit a record of " + diagnostics::fileName(path_));
    ioStop(platform::dosError::accessDenied, path_);
  }
  ioCheck(result, path_);
}

// Call it before useFaxLog() or useTakenLog(): it stores copies of its own, and a current_ loaded
// earlier would still hold the unfinished fax and could write it back. A dry run only reports and
// returns 0.
int FaxLedger::finishUnfinished() {
  int finished = 0;
  if (openFailure_ != 0) {
    return finished;
  }
  // Copies of the unfinished entries alone, taken before any store changes
  // the records they are seen in.
  std::vector<LedgerEntry> unfinished;
  for (const LedgerEntry* entry : file_.liveEntries()) {
    if (entry->inFlight) {
      unfinished.push_back(*entry);
    }
  }
  for (LedgerEntry& entry : unfinished) {
    FaxInFlight& fax = *entry.inFlight;
    const FaxRecord record = parseFaxLine(fax.line);
    if (!writable_) {
      console::line("Unfinished: the fax " + faxNameOf(fax.line) + " lacks " + lackingText(fax) +
                    ": the real run makes that first");
      continue;
    }
    // Make, mark, store, in this order: a mark stored first would lose the output if the run died
    // in between. If history is marked and the log entry and message are not, only those two are
    // made, with a store after either.
    const auto make = [&](LedgerOutput output, const auto& maker) {
      if (pending(fax, output)) {
        maker();
        fax.done |= bitOf(output);
        store(entry);
      }
    };
    make(LedgerOutput::history, [&] { makeHistoryRecord(fax); });
    make(LedgerOutput::mailerLog, [&] { makeLogEntry(fax); });
    make(LedgerOutput::message, [&] { makeMessage(fax, record); });
    make(LedgerOutput::faxLogErased, [&] { eraseFaxLog(fax); });
    make(LedgerOutput::lastCall, [&] { makeLastCall(fax, record); });
    // The new position and the cleared fax go out in a single store, so no stored entry has one
    // without the other.
    advance(entry.position, fax.line, fax.lineEnd);
    entry.inFlight.reset();
    store(entry);
    console::line("Finished Fax inbound call " + cut(record.line, 11) + " " +
                  trimBlanks(record.faxFile) + " that an earlier run left unfinished.");
    ++finished;
  }
  return finished;
}

// Call it before the first output is made: what is stored here is all a later run has to finish
// the fax from, including the record's bytes and the text of the log entry.
void FaxLedger::begin(const RunValues& run, const LocatedFiles& files, const LogLine& line,
                      const Announcement& announcement, const OutputPlan& plan) {
  FaxInFlight fax;
  fax.line = line.text;
  fax.lineEnd = line.end;
  fax.startDate = run.startDate;
  fax.taskSuffix = run.taskSuffix;
  fax.asked = askedOutputs(run.options);
  fax.historyPath = files.historyPath;
  fax.lastCallPath = files.lastCallPath;
  fax.faxLogPath = plan.faxLogToErase;
  fax.historyRecord = announcement.history.bytes;
  fax.mailerLogEntry = announcement.mailerLogEntry;
  if (plan.mailerLog) {
    fax.mailerLogPath = plan.mailerLog->path;
  }
  // The work file must have its name by now, since finding that file gone is how a later run knows
  // the message was filed.
  if (announcement.message && plan.setup && plan.workFile) {
    fax.netmailDir = plan.setup->netmailDir();
    fax.workFilePath = plan.workFile->path();
    fax.msgidValue = announcement.message->msgidValue;
    fax.messageDate = announcement.message->date;
  }
  current_.inFlight = fax;
  store(current_);
}

// Needs a begin() before it, and is called only once the output is in its file; a later run does
// not look at a marked output again.
void FaxLedger::made(LedgerOutput output) {
  current_.inFlight->done |= bitOf(output);
  store(current_);
}

void FaxLedger::end() {
  // The line is read from inFlight, so the position has to move before the reset.
  advance(current_.position, current_.inFlight->line, current_.inFlight->lineEnd);
  current_.inFlight.reset();
  store(current_);
}

}  // namespace pagelet
