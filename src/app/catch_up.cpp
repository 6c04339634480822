#include "app/catch_up.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/preflight.h"
#include "dos/console.h"
#include "dos/diagnostics.h"
#include "faxlog/fax_line.h"
#include "faxlog/fax_log.h"
#include "faxlog/new_lines.h"
#include "mailer/inbound_history.h"
#include "platform/platform.h"
#include "support/exit_codes.h"
#include "support/run_stop.h"
#include "support/text.h"

namespace pagelet {
namespace {

// How many names a run tries for the log it takes aside.
constexpr std::uint32_t takeAttempts = 16;

// "PL" and six hex digits, ".LOG", in the log's own directory: a name no
// work file or other program takes, that the fax receiver never writes to.
std::string takenName(const std::string& faxLogPath, std::uint32_t value) {
  const std::string name = platform::perRunName(value);
  return std::string(directoryPartOf(faxLogPath)) + name.substr(0, name.find('.')) + ".LOG";
}

// The log's newest fax line as a line of the log; none where it holds none.
std::optional<LogLine> newestFaxOf(const std::string& path) {
  const NewestFaxLine newest = readNewestFaxLine(path);
  if (!newest.line) {
    return std::nullopt;
  }
  LogLine line;
  line.text = *newest.line;
  line.end = newest.end;
  return line;
}

}  // namespace

std::vector<const LogLine*> faxesToAnnounce(const NewLines& found,
                                            const AnnouncedBefore& announcedBefore) {
  std::vector<const LogLine*> faxes;
  for (const LogLine& line : found.lines) {
    if (faxLineFault(line.text) == LineFault::none && !announcedBefore(line.text)) {
      faxes.push_back(&line);
    }
  }
  return faxes;
}

CatchUp::CatchUp(const RunValues& run, LocatedFiles& files, FaxLedger& ledger, EarlierWork earlier,
                 ToneFunction tone, RunProgress& progress)
    : run_(run),
      options_(run.options),
      files_(files),
      ledger_(ledger),
      earlier_(earlier),
      tone_(tone),
      progress_(progress),
      // "/\" announces the newest line again on purpose, but never beside a
      // fax this run finished.
      again_(run.options.skipDuplicateCheck && !earlier.finishedFax) {}

bool CatchUp::announcedBefore(std::string_view line) const {
  return holdsFax(history_, historyRecordOf(run_, line));
}

std::optional<NewLines> CatchUp::read(const std::string& path, bool report) {
  return readNewLines(
      path, ledger_.knownPlace(), [this](std::string_view line) { return announcedBefore(line); },
      left(), report);
}

bool CatchUp::holdsNewFax(const NewLines& found) const {
  return std::any_of(found.lines.begin(), found.lines.end(), [this](const LogLine& line) {
    return faxLineFault(line.text) == LineFault::none && (again_ || !announcedBefore(line.text));
  });
}

void CatchUp::announceLines(const NewLines& found) {
  for (const LogLine& line : found.lines) {
    if (faxLineFault(line.text) != LineFault::none) {
      ledger_.passOver(line);
      continue;
    }
    std::string onPurpose;
    if (announcedBefore(line.text)) {
      if (!again_) {
        ledger_.passOver(line);  // the history holds it: announced before
        continue;
      }
      onPurpose = "/\\ announces the fax " + faxNameOf(line.text) + " again, on purpose";
    }
    history_.push_back(
        announceFax(run_, files_, line, historyFile_, ledger_, tone_, progress_, onPurpose));
    ++announced_;
  }
  ledger_.save();
}

// The log is renamed to a name of this run's own in its directory: the fax
// receiver starts a new one for the next fax, and nothing it writes lands in
// a log that is to be erased. Noted in the ledger first, so that a run that
// dies after the rename leaves the log to the next. Empty where the system
// refuses the rename at this moment (the log open in another program).
std::string CatchUp::takeAside(const std::string& path) {
  // A log that may not be erased stops the run here, before the first write;
  // one another program holds open (Windows) is only refused at this moment.
  int code = platform::probeErase(path);
  if (code == 0) {
    code = renameAside(path);
    if (code == 0) {
      return ledger_.takenLog();
    }
  }
  if (code != platform::dosError::sharingViolation) {
    ioStop(code, path);
  }
  diagnostics::line("cannot take " + diagnostics::fileName(path) +
                    " aside to erase it: " + diagnostics::reason(code, path) +
                    "; it stays, and its faxes are announced where it is");
  return {};
}

// The rename itself, under a name of this run's own; 0, or the code of the
// failure, with the ledger's note taken back.
int CatchUp::renameAside(const std::string& path) {
  int code = 0;
  const std::uint32_t seed = platform::msgidValue();
  for (std::uint32_t attempt = 0; attempt < takeAttempts; ++attempt) {
    std::string taken = takenName(path, seed + (attempt << 20U));
    ledger_.noteTaken(taken);
    code = platform::renameNoReplace(path, taken);
    if (code == 0) {
      ioCheck(platform::syncDirectoryOf(taken), taken);
      return 0;
    }
    if (code != platform::dosError::fileExists) {
      break;
    }
  }
  ledger_.clearTaken(false);
  return code;
}

// Every fax of a taken log announced, then the log erased. One that holds
// more than a run announces, or a line still being written, waits for the
// next run, which finishes it first.
bool CatchUp::announceTaken(const std::string& taken, bool warnSkipped) {
  const std::optional<NewLines> found = read(taken, false);
  if (!found) {
    ledger_.clearTaken(false);  // erased already, or never renamed
    return false;
  }
  ledger_.placeAt(*found);
  if (warnSkipped) {
    warnSkippedLines(found->skipped, taken);
  }
  announceLines(*found);
  if (found->faxesWaiting > 0 || found->unendedLine) {
    warnWaiting(taken, found->faxesWaiting);
    return false;
  }
  ioCheck(platform::eraseFile(taken), taken);
  ioCheck(platform::syncDirectoryOf(taken), taken);  // before the ledger forgets it
  ledger_.clearTaken(true);
  erasedAny_ = true;
  return true;
}

void CatchUp::finishTakenLogs() {
  for (const auto& [key, taken] : ledger_.takenLogs()) {
    if (options_.dryRun) {
      console::line("Unfinished: the fax log taken aside as " + diagnostics::quoted(taken) +
                    ": the real run announces its faxes and erases it first");
      continue;
    }
    ledger_.useTakenLog(key);
    if (announceTaken(taken, true)) {
      console::line("Erased the fax log " + diagnostics::quoted(taken) +
                    " that an earlier run took aside.");
    }
  }
}

void CatchUp::warnWaiting(const std::string& path, std::size_t waiting) const {
  if (waiting == 0) {
    diagnostics::line(diagnostics::fileName(path) +
                      " ends in a line still being written: the next run announces it");
    return;
  }
  diagnostics::line(std::to_string(waiting) + " more faxes wait in " + diagnostics::fileName(path) +
                    ": a run announces " + std::to_string(faxesPerRun) +
                    " at most, and the next run goes on after them");
}

void CatchUp::reportExample() {
  LogLine example;
  example.text = exampleFax(run_.startDate).line;
  reportFax(run_, files_, example, history_, false);
  console::line("The real run would end here, with exit code 4: the log holds no fax.");
  endRun(exitNoFax);
}

void CatchUp::reportDryRun(const NewLines& found) {
  const std::vector<const LogLine*> faxes =
      faxesToAnnounce(found, [this](std::string_view line) { return announcedBefore(line); });
  if (faxes.empty()) {
    // Every new line is a fax the history holds: shown as the refused one.
    for (const LogLine& line : found.lines) {
      if (faxLineFault(line.text) == LineFault::none) {
        reportFax(run_, files_, line, history_, !again_);
        break;
      }
    }
    if (!again_) {
      refuseDuplicate();
    }
    endRun(exitDone);
  }
  reportFax(run_, files_, *faxes.front(), history_, false);
  if (faxes.size() > 1) {
    console::line("Then " + std::to_string(faxes.size() - 1) +
                  " more faxes of the log, oldest first, each announced the same way:");
    for (std::size_t i = 1; i < faxes.size(); ++i) {
      console::line("    " + faxNameOf(faxes[i]->text));
    }
  }
  if (found.faxesWaiting > 0) {
    console::line(std::to_string(found.faxesWaiting) +
                  " more faxes wait past the most a run announces: the next run takes them");
  }
  endRun(exitDone);
}

void CatchUp::firstLook(bool& noFax) {
  // Read on every run, so an unreadable history file stops every run; one
  // yet to be created holds no fax.
  if (!files_.historyCreated) {
    history_ = readHistoryTail(
        historyFile_, files_.historyPath,
        options_.dryRun ? platform::OpenMode::readAsIfWriting : platform::OpenMode::readWrite,
        faxesPerRun);
    // Kept open only for a record this run appends.
    if (options_.dryRun || !options_.addToInboundHistory) {
      ioCheck(historyFile_.close(), files_.historyPath);
    }
  }
  if (!files_.faxLogFound) {
    return;  // a log taken aside comes first; this one is not there again yet
  }
  ledger_.useFaxLog(files_.faxLogPath);
  first_ = read(files_.faxLogPath, !earlier_.takenLogs);
  if (first_) {
    warnSkippedLines(first_->skipped, files_.faxLogPath);
  }
  const bool noFaxLine = first_ && !first_->anyFax;
  if (noFaxLine) {
    if (first_->unendedLine) {
      warnWaiting(files_.faxLogPath, 0);
    }
    // Announcing an empty or blank log would make a phantom fax.
    diagnostics::line("no fax to announce: " + diagnostics::fileName(files_.faxLogPath) +
                      " holds no fax line");
  }
  if ((first_ && !noFaxLine) || earlier_.takenLogs) {
    return;
  }
  first_.reset();
  if (!options_.dryRun) {
    endRun(exitNoFax);
  }
  // A dry run still checks and shows every output, with an example fax.
  noFax = true;
  files_.exampleFax = true;
}

void CatchUp::announceAll() {
  if (files_.exampleFax) {
    reportExample();
  }
  finishTakenLogs();
  if (!files_.faxLogFound) {
    return;
  }
  const std::string& path = files_.faxLogPath;
  ledger_.useFaxLog(path);
  std::size_t waiting = 0;
  bool unended = false;
  for (bool first = true;; first = false) {
    // The first look stands, its lines warned about, where no taken log
    // moved the place since.
    const bool firstLookStands = first && first_ && !earlier_.takenLogs;
    std::optional<NewLines> found = firstLookStands ? std::move(first_) : read(path, false);
    if (!found) {
      break;  // gone meanwhile: taken aside, or erased by another run
    }
    // A log started anew with one fax is the ordinary case; more that no
    // earlier run knew are worth a word.
    if (found->from == ResumedAt::nothingKnown && found->faxes > 1) {
      diagnostics::line("no line of " + diagnostics::fileName(path) +
                        " is one an earlier run announced: every fax in it is taken as new");
    }
    ledger_.placeAt(*found);  // a dry run's ledger stores nothing
    if (!firstLookStands) {
      warnSkippedLines(found->skipped, path);
    }
    waiting = found->faxesWaiting;
    unended = found->unendedLine;
    if (found->faxes == 0) {
      break;
    }
    if (options_.dryRun) {
      reportDryRun(*found);
    }
    // A log of faxes announced before is no new fax: it stays, as the
    // duplicate it is.
    const std::string taken =
        options_.deleteFaxLog && holdsNewFax(*found) ? takeAside(path) : std::string();
    if (taken.empty()) {
      announceLines(*found);
    } else {
      announceTaken(taken, false);
    }
    if (left() == 0) {
      // Counted, not announced: the next run's.
      const std::optional<NewLines> rest = read(path, false);
      waiting = rest ? rest->faxesWaiting : waiting;
      break;
    }
  }
  ledger_.save();
  if (waiting > 0 || unended) {
    warnWaiting(path, waiting);
  }
  if (madeAnything()) {
    return;
  }
  if (again_ && !options_.dryRun) {
    announceNewestAgain();
    return;
  }
  if (options_.dryRun) {
    // Nothing new: the newest fax is shown as the one a real run refuses.
    if (const std::optional<LogLine> newest = newestFaxOf(path)) {
      reportFax(run_, files_, *newest, history_, !again_);
    }
  }
  if (!again_) {
    refuseDuplicate();
  }
}

void CatchUp::announceNewestAgain() {
  const std::optional<LogLine> newest = newestFaxOf(files_.faxLogPath);
  if (!newest) {
    endRun(exitNoFax);
  }
  announceFax(run_, files_, *newest, historyFile_, ledger_, tone_, progress_,
              "/\\ announces the newest line of the fax log again, on purpose");
  if (options_.deleteFaxLog) {
    const std::string taken = takeAside(files_.faxLogPath);
    if (!taken.empty()) {
      announceTaken(taken, false);
    }
  }
}

}  // namespace pagelet
