/*
 * Prints what is unfinished or waiting, and turns that into the exit code. showStatus goes through
 * the ledger's entries first, then locates the fax log, names it to the ledger and asks where the
 * runs went on from. waitingFaxes reads on from that place and drops what the inbound history
 * holds already; it hands back the names to list and, through `more`, the count beyond them.
 */
#include "app/status_report.h"

#include <string>
#include <vector>

#include "app/catch_up.h"
#include "app/fax_ledger.h"
#include "app/locate_files.h"
#include "app/process_fax.h"
#include "dos/console.h"
#include "dos/diagnostics.h"
#include "faxlog/fax_line.h"
#include "faxlog/new_lines.h"
#include "mailer/inbound_history.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

// "after the line '10-15 09:23 FAX0010.FAX' (byte 1234)".
std::string placeText(const KnownPlace& known) {
  if (known.line.empty()) {
    return "at the start of a new log (the last was erased)";
  }
  // A line that is no fax line has no fax name to give, so its first 40 characters stand for it,
  // quoted because they come straight from the log.
  const std::string which = faxLineFault(known.line) == LineFault::none
                                ? "the fax " + faxNameOf(known.line)
                                : "the line " + diagnostics::quoted(cut(known.line, 40));
  return "after " + which + ", which ends at byte " + std::to_string(known.offset);
}

// The faxes of the log that the next run would announce; none where it
// cannot be read.
std::vector<std::string> waitingFaxes(const RunValues& run, const LocatedFiles& files,
                                      const KnownPlace& known, std::size_t& more) {
  std::vector<HistoryRecord> history;
  // With historyCreated set the file is not opened: the records stay empty, and no line counts as
  // announced.
  if (!files.historyCreated) {
    platform::File file;
    history = readHistoryTail(file, files.historyPath, platform::OpenMode::read);
    ioCheck(file.close(), files.historyPath);
  }
  // One test serves both the reading and the choice below, so the two agree on which faxes are
  // done.
  const auto announced = [&](std::string_view line) {
    return holdsFax(history, historyRecordOf(run, line));
  };
  const std::optional<NewLines> found =
      readNewLines(files.faxLogPath, known, announced, faxesPerRun, true);
  std::vector<std::string> faxes;
  // `more` is left as the caller set it, which is 0 in showStatus.
  if (!found) {
    return faxes;
  }
  warnSkippedLines(found->skipped, files.faxLogPath);
  for (const LogLine* line : faxesToAnnounce(*found, announced)) {
    faxes.push_back(faxNameOf(line->text));
  }
  more = found->faxesWaiting;
  if (found->unendedLine) {
    console::line("  its last line is still being written: the run after it announces it");
  }
  return faxes;
}

}  // namespace

// Unlike the real run it never calls finishUnfinished: the ledger's entries are only told.
int showStatus(const RunValues& run) {
  LocatedFiles files = locateRecordFiles(run);
  FaxLedger ledger(run, files.historyPath);
  console::line("Status: what waits to be announced; nothing is written, created or erased.");
  bool unfinished = false;
  for (const LedgerEntry& entry : ledger.entries()) {
    if (entry.inFlight) {
      console::line("Unfinished: the fax " + faxNameOf(entry.inFlight->line) + " lacks " +
                    lackingText(*entry.inFlight) + ": the next run makes that first");
      unfinished = true;
    }
    // The path alone is not enough: a taken log that is gone from the disk left nothing to finish.
    // An entry can give this line and the one above.
    if (!entry.takenLog.empty() &&
        platform::entryKind(entry.takenLog) != platform::EntryKind::none) {
      console::line("Unfinished: the fax log taken aside as " +
                    diagnostics::quoted(entry.takenLog) +
                    ": the next run announces its faxes and erases it");
      unfinished = true;
    }
  }
  // The order counts: the log's path must be found before the ledger is told of it, and
  // knownPlace, which takes no path, is asked last.
  locateFaxLog(run, files, EarlierWork{});
  ledger.useFaxLog(files.faxLogPath);
  const KnownPlace known = ledger.knownPlace();
  console::line("Fax log " + diagnostics::fileName(files.faxLogPath) + ":");
  console::line(known.seeded ? "  the runs went on " + placeText(known)
                             : "  no run has read it yet: the first goes on after the newest fax "
                               "the inbound history holds, else announces the newest fax "
                               "alone; the lines before are from before installation");
  std::size_t more = 0;
  const std::vector<std::string> faxes = waitingFaxes(run, files, known, more);
  if (faxes.empty()) {
    console::line("  no fax waits");
  } else {
    // The total takes in the faxes not listed: 3 names and a `more` of 2 read "5 faxes wait".
    console::line("  " + std::to_string(faxes.size() + more) + " faxes wait, oldest first:");
    for (const std::string& fax : faxes) {
      console::line("    " + fax);
    }
    if (more > 0) {
      console::line("    and " + std::to_string(more) + " more, for the runs after the next");
    }
  }
  // Unfinished work alone is enough for exitFaxesWait, even where no fax waits in the log.
  return faxes.empty() && !unfinished ? exitDone : exitFaxesWait;
}

}  // namespace pagelet
