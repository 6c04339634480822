// The run's record in the ledger: the fax it announces is noted, with what
// the run will make of it, before the first write, and marked output by
// output, so that a run that dies part way is finished by the next run,
// whatever starts it. The ledger's lock is held from its reading to the last
// mark: one run at a time decides and writes for a FrontDoor directory.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/announcement.h"
#include "app/locate_files.h"
#include "app/preflight.h"
#include "app/run_values.h"
#include "faxlog/new_lines.h"
#include "ledger/ledger_entry.h"
#include "ledger/ledger_file.h"

namespace pagelet {

// PAGELET.LDG in the directory of the history files.
std::string ledgerPathFor(const std::string& historyPath);

// "'10-15 09:23 FAX0010.FAX'": a fax as a sysop finds it in the log.
std::string faxNameOf(std::string_view line);

// "the message, the last call": what a fax in flight still lacks.
std::string lackingText(const FaxInFlight& fax);

class FaxLedger {
 public:
  // Opens the ledger and takes its lock; a dry run and --status only read it. Ends the
  // run before anything is written where the ledger is of a newer format
  // (exit 11). One that cannot be opened or made is left to requireOpen, so
  // that what the locator reports (SETUP.FD missing, the fax log) comes first.
  FaxLedger(const RunValues& run, const std::string& historyPath);

  // The I/O stop for a ledger that could not be opened, before the first
  // check of the fax's outputs.
  void requireOpen() const;
  ~FaxLedger();
  FaxLedger(const FaxLedger&) = delete;
  FaxLedger& operator=(const FaxLedger&) = delete;

  // Makes exactly what each fax a dead run left in flight lacks, with that
  // run's plan and start date, checking by content where a mark may be
  // missing; a line on standard output for each. The number finished. A dry
  // run only says what it would finish.
  int finishUnfinished();

  // The log this run reads: its entry is the one the calls below change.
  void useFaxLog(const std::string& faxLogPath);
  // The logs that a run erasing them took aside and has not finished (its
  // key and the taken file's path); useTakenLog makes one the log read.
  std::vector<std::pair<std::string, std::string>> takenLogs() const;
  void useTakenLog(const std::string& key);
  // Every log's entry, as stored.
  std::vector<LedgerEntry> entries() const;

  // What the runs before knew of the log in use.
  KnownPlace knownPlace() const;
  // Where the new lines begin, where it was found anew (a first run, a log
  // erased, rotated or edited): stored at once, before any output, so that a
  // run that cannot announce the first fax still leaves the place before it.
  void placeAt(const NewLines& found);
  // A line passed over: no fax, or a fax announced before. Stored with the
  // next fax's notes, or by save.
  void passOver(const LogLine& line);
  void save();

  // The log in use is being taken aside to `takenPath` (noted durably before
  // the rename), or is no longer: where it was erased, the next log of that
  // name is a new one, all of whose lines are new.
  void noteTaken(const std::string& takenPath);
  const std::string& takenLog() const { return current_.takenLog; }
  void clearTaken(bool erased);

  // Notes the fax of `line` and the outputs it gets, durably, before the
  // first write.
  void begin(const RunValues& run, const LocatedFiles& files, const LogLine& line,
             const Announcement& announcement, const OutputPlan& plan);
  // After each output is on the disk.
  void made(LedgerOutput output);
  // Every output made: the fax is no longer in flight.
  void end();

 private:
  void store(const LedgerEntry& entry);
  LedgerEntry entryFor(const std::string& faxLog) const;

  LedgerFile file_;
  std::string path_;
  bool writable_ = false;
  int openFailure_ = 0;
  LedgerEntry current_;
  bool unsaved_ = false;
};

}  // namespace pagelet
