// The ledger file: the program's own record file beside the mailer's history
// files, one for all tasks, never read by the mailer. One record per fax log,
// each written so that a store torn at any byte keeps the state before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger_entry.h"
#include "platform/platform.h"

namespace pagelet {

inline constexpr std::string_view ledgerFileName = "PAGELET.LDG";

// The longest a run waits for another run's hold on the ledger: longer than
// the history's thirty seconds, since the holder writes every output of a
// fax meanwhile.
inline constexpr unsigned ledgerLockWaitSeconds = 120;

// What the ledger calls return besides 0 and the DOS codes (all of which are
// below 256).
namespace ledgerResult {
// The file is in a format newer than this program knows; nothing was written.
inline constexpr int newerFormat = 0x100;
// The entry does not fit a record's slot, or a field is past its maximum.
inline constexpr int entryTooLarge = 0x101;
// For reading: the file is torn or garbage (a run that writes moves it aside).
inline constexpr int damaged = 0x102;
}  // namespace ledgerResult

class LedgerFile {
 public:
  struct Report {
    std::string movedAsideTo;       // where a damaged ledger's bytes were kept
    bool locksUnsupported = false;  // the file system took no lock: nothing is held
    std::uint16_t newerFormat = 0;  // the file's format, when it is newer than ours
  };

  // Opens the ledger at `path` for a run that will write, creating it when
  // missing, and takes its lock (a wait of ledgerLockWaitSeconds at most;
  // a Ctrl-Break ends it, and the run). What stands at the name must be a
  // plain file of its own: a link is refused with accessDenied. A torn or
  // garbage file is kept aside under PAGELET.BAD (PAGELET.BA1 .. BA9 when
  // taken) and the ledger starts afresh: report.movedAsideTo. One of a newer
  // format gives ledgerResult::newerFormat, report.newerFormat set, nothing
  // written. Returns 0, a DOS code or a ledgerResult.
  int openForWriting(const std::string& path, Report& report);

  // Opens an existing ledger to read it only: no lock, nothing created or
  // written. fileNotFound (or pathNotFound) where there is none yet;
  // ledgerResult::damaged or ledgerResult::newerFormat for what a run that
  // writes would move aside or stop at.
  int openForReading(const std::string& path, Report& report);

  std::optional<LedgerEntry> find(std::string_view faxLog) const;
  std::vector<LedgerEntry> entries() const;
  // The same, seen in place rather than copied: valid until the next store
  // or the close.
  const LedgerEntry* entryOf(std::string_view faxLog) const;
  std::vector<const LedgerEntry*> liveEntries() const;

  // Stores the entry under its key durably (the slot written, the file
  // synced); 0, a DOS code or ledgerResult::entryTooLarge. After a failure
  // the file gives the state before it. Only after openForWriting.
  int store(const LedgerEntry& entry);

  // Releases the lock and closes the file.
  int close();

 private:
  struct Record {
    LedgerEntry entry;
    std::uint64_t sequence = 0;  // of the slot that holds the state; 0: no valid slot
    int slot = -1;               // 0 or 1; -1: no valid slot
    bool live = false;           // false: a free record, for the next new key
  };
  // Takes the records of a file's content: 0, or ledgerResult::damaged or
  // newerFormat for content that holds none this program may read.
  int takeRecords(std::span<const std::uint8_t> content, Report& report);
  // Keeps a damaged ledger's bytes aside and makes the file a fresh ledger.
  int startAfresh(std::span<const std::uint8_t> damaged, Report& report);

  platform::File file_;
  std::string path_;
  bool writable_ = false;
  std::vector<Record> records_;
  // The slot each store packs its entry into: one buffer for the run.
  std::vector<std::uint8_t> slot_;
};

}  // namespace pagelet
